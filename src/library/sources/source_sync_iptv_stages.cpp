// The Xtream and Stalker stages of the source sync. Both fetch in process and hand the apply step
// no items: the Xtream live channels come later through the background live fill, the on-demand
// titles of both through the on-demand follow-on. The Stalker stage writes its channels itself.

#include "library/sources/source_sync_theme.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "ingest/stalker/stalker_client.h"
#include "ingest/xtream/xtream_client.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/live/live_categories.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/sync_reasons.h"
#include "models/iptv/xtream_url.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"

#include <QElapsedTimer>

namespace zelv {

namespace {

// Without a trace registered for the source this does nothing, so the stages can mark their steps
// unconditionally.
void traceMark(const QString& sourceId, const QString& step, const QString& detail = {}) {
    if (const std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(sourceId)) trace->mark(step, detail);
}

// Absent, empty and whitespace-only all count as blank, so a stored guide URL of "  " still leads
// to the server lookup.
bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

} // namespace

std::shared_ptr<XtreamClient> SourceSyncTheme::xtreamClient() const {
    return m_lib.clients().xtream;
}

std::shared_ptr<StalkerClient> SourceSyncTheme::stalkerClient() {
    return m_lib.clients().stalker;
}

// Swaps one source's categories for its fresh ones: the other sources' entries keep their order
// and the fresh ones go last. For source A, current [A1, B1, A2] with fresh [A3] gives [B1, A3].
// An empty fresh list therefore removes all of the source's categories.
QList<IptvCategory> SourceSyncTheme::mergeSourceCategories(const QList<IptvCategory>& current,
                                                           const QString& sourceId,
                                                           const QList<IptvCategory>& fresh) {
    QList<IptvCategory> merged;
    merged.reserve(current.size() + fresh.size());
    for (const IptvCategory& c : current) {
        // Categories without an owner can't be told apart from this source's stale ones.
        if (!c.sourceId() || *c.sourceId() == sourceId) continue;
        merged.append(c);
    }
    merged.append(fresh);
    return merged;
}

// What the Xtream stage's steps share.
struct SourceSyncTheme::XtreamStage {
    // Filled by fetchXtreamCatalog; the guide and category steps read from it.
    XtreamSyncResult sync{};
    // Trimmed; empty leaves the working copy's server as it is.
    QString resolvedServer{};
    std::optional<QString> epgUrl{};
    // The known or freshly counted channels, 0 included; refreshXtreamLive passes it to the
    // staleness check.
    int64_t count = 0;
};

// Runs the steps in order over one shared run and stage. A step that returns false means the
// library went away or the source was removed, and the whole stage then yields nullopt instead of
// a result. Run and stage are shared pointers taken by value, so they outlive every suspension.
QCoro::Task<std::optional<SourceSyncStageResult>>
SourceSyncTheme::syncXtreamStage(std::shared_ptr<SourceSyncRun> run) {
    const QString id = run->sourceId;
    auto stage = std::make_shared<XtreamStage>();
    if (!co_await fetchXtreamCatalog(run, stage)) co_return std::nullopt;
    if (!co_await resolveXtreamStageEpgUrl(run, stage)) co_return std::nullopt;
    if (!co_await saveXtreamCategories(run, stage)) co_return std::nullopt;
    // Has to come before refreshXtreamLive, which hands the working copy to the live prefetch;
    // otherwise the prefetch would get the old server address.
    takeResolvedXtreamServer(*run, *stage);
    if (!co_await countXtreamChannels(run, stage)) co_return std::nullopt;
    if (!co_await refreshXtreamLive(run, stage)) co_return std::nullopt;

    traceMark(id, QStringLiteral("syncCatalog-apply-done"));
    SourceSyncStageResult result;
    result.vodCount = -1;
    result.epgUrl = stage->epgUrl;
    result.liveDbMs = 0;
    co_return result;
}

// Fetches the catalogue into the stage, and shows the status before the request and again with the
// live category count after it.
QCoro::Task<bool> SourceSyncTheme::fetchXtreamCatalog(std::shared_ptr<SourceSyncRun> run,
                                                      std::shared_ptr<XtreamStage> stage) {
    // Taken before the first suspension. After each resume it is tested ahead of isDisposed(),
    // because m_lib is only a reference and may be gone by then.
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->sourceId;
    run->phase = QStringLiteral("connecting");
    m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncLiveCategories());
    m_lib.notifyListeners();

    // The local shared pointer keeps the client alive while the request is pending, even if the
    // library lets go of its own.
    const std::shared_ptr<XtreamClient> client = xtreamClient();
    stage->sync = co_await client->syncCatalog(run->working);
    traceMark(id, QStringLiteral("syncCatalog-apply-start"));
    if (!alive || m_lib.isDisposed()) co_return false;
    m_lib.setSourceSyncStatus(
        id, m_lib.uiL10n().sourceSyncLiveCategoriesCount(QString::number(stage->sync.live.size())));
    // Yields so that the count just set can be painted. This is another suspension, hence the
    // second liveness check.
    co_await pumpUi(QStringLiteral("sync-cats-painted"));
    if (!alive || m_lib.isDisposed()) co_return false;

    stage->resolvedServer = stage->sync.resolvedServerUrl.trimmed();
    co_return true;
}

// The guide URL. The one the server announces carries the account in its query; the record
// keeps it without (it is saved in plain preferences), and the guide load puts it back.
QCoro::Task<bool> SourceSyncTheme::resolveXtreamStageEpgUrl(std::shared_ptr<SourceSyncRun> run,
                                                            std::shared_ptr<XtreamStage> stage) {
    LivenessToken alive = m_lib.livenessToken();
    std::optional<QString>& epgUrl = stage->epgUrl;
    // A source with an epgSourceId keeps its own URL exactly as recorded, even when there is none,
    // and no lookup is made.
    if (run->working.epgSourceId()) {
        epgUrl = run->working.epgUrl();
    } else if (!isBlank(run->working.epgUrl())) {
        epgUrl = run->working.epgUrl()->trimmed();
    } else {
        // The lookup needs the resolved server, but run->working gets it only later, so a
        // temporary copy carries it here.
        IptvSource::Changes at;
        at.serverUrl = stage->resolvedServer;
        // A blank announced URL becomes nullopt, so the resolver sees "no fallback" rather than an
        // empty address.
        const std::optional<QString> fallback = stage->sync.epgUrl.trimmed().isEmpty()
                                                    ? std::nullopt
                                                    : std::optional<QString>(stage->sync.epgUrl);
        epgUrl = co_await m_lib.epg().resolveXtreamEpgUrl(run->working.copyWith(at), fallback);
        if (!alive || m_lib.isDisposed()) co_return false;
        if (epgUrl) epgUrl = stripXtreamCredentials(*epgUrl);
    }
    traceMark(run->sourceId, QStringLiteral("syncCatalog-epg-done"));
    co_return true;
}

QCoro::Task<bool> SourceSyncTheme::saveXtreamCategories(std::shared_ptr<SourceSyncRun> run,
                                                        std::shared_ptr<XtreamStage> stage) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->sourceId;
    // A source removed during the fetch gets nothing written for it.
    if (!m_lib.sources().sourceById(id)) {
        logI(u"source", u"xtream stage: source removed during fetch id=" + id);
        co_return false;
    }
    QList<IptvCategory> fresh = stage->sync.live;
    // With on-demand off, fresh holds live categories only. Since the merge drops everything the
    // source had, its earlier film and series categories disappear as well.
    if (run->working.vodEnabled()) {
        fresh.append(stage->sync.vod);
        fresh.append(stage->sync.series);
    }
    QList<IptvCategory> merged = mergeSourceCategories(m_lib.live().categories().list(), id, fresh);
    // Equivalent lists skip the store write, the revision bump and the notification, so a sync
    // that changes no category causes no reload work.
    if (!LiveCategories::iptvCategoriesEquivalent(merged, m_lib.live().categories().list())) {
        // No suspension lies between reading the current list for the merge and setting the
        // result, so a concurrent sync of another source can't have its categories overwritten by
        // an outdated merge.
        m_lib.live().categories().setList(merged);
        traceMark(id, QStringLiteral("save-categories-start"));
        std::shared_ptr<LibraryStore> store = m_lib.storePtr();
        // Moves the list away, so it must follow setList, and merged can't be read afterwards.
        co_await store->saveCategories(std::move(merged));
        if (!alive || m_lib.isDisposed()) co_return false;
        co_await pumpUi(QStringLiteral("sync-save-categories"));
        if (!alive || m_lib.isDisposed()) co_return false;
        traceMark(id, QStringLiteral("save-categories-done"));
        m_lib.live().bumpLiveDbRevision();
        m_lib.notifyListenersAfterIdle();
    }
    co_return true;
}

// Changes only the server address, and only when the server announced a different, non-empty one;
// the rest of the working copy stays.
void SourceSyncTheme::takeResolvedXtreamServer(SourceSyncRun& run, const XtreamStage& stage) {
    if (!stage.resolvedServer.isEmpty() && run.working.serverUrl() != stage.resolvedServer) {
        IptvSource::Changes at;
        at.serverUrl = stage.resolvedServer;
        run.working = run.working.copyWith(at);
    }
}

// The channel count: a long count on a large database keeps frames coming.
QCoro::Task<bool> SourceSyncTheme::countXtreamChannels(std::shared_ptr<SourceSyncRun> run,
                                                       std::shared_ptr<XtreamStage> stage) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->sourceId;
    int64_t count = run->working.channelCount();
    // A count of 1 or more on the record is trusted as it is; only 0 or less costs a database
    // query.
    if (count < 1) {
        traceMark(id, QStringLiteral("count-channels-start"));
        // The callback can fire while this coroutine is suspended in the count, so it carries its
        // own copy of the token and checks it before touching m_lib.
        std::unique_ptr<LoopTimer> pump = m_lib.timers().newTimer([this, alive] {
            if (alive && !m_lib.isDisposed())
                m_lib.taskScope().start(pumpUi(QStringLiteral("count-channels")));
        });
        pump->start(std::chrono::milliseconds(50), true);
        try {
            // The timer is released on both ways out, success and exception; a failed count is
            // rethrown to the stage's caller.
            count = co_await m_lib.liveDb().countChannels(id);
        } catch (...) {
            pump.reset();
            throw;
        }
        pump.reset();
        if (!alive || m_lib.isDisposed()) co_return false;
        co_await pumpUi(QStringLiteral("sync-count-channels"));
        if (!alive || m_lib.isDisposed()) co_return false;
        traceMark(id, QStringLiteral("count-channels-done"), u"n=" + QString::number(count));
    } else {
        traceMark(id, QStringLiteral("count-channels-cached"), u"n=" + QString::number(count));
    }
    // A count of 0 isn't written to the record but still reaches the stage below, where the
    // refresh decision sees it.
    if (count >= 1) {
        IptvSource::Changes at;
        at.channelCount = count;
        run->working = run->working.copyWith(at);
    }
    stage->count = count;
    co_return true;
}

QCoro::Task<bool> SourceSyncTheme::refreshXtreamLive(std::shared_ptr<SourceSyncRun> run,
                                                     std::shared_ptr<XtreamStage> stage) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->sourceId;
    const int64_t count = stage->count;
    // No live fill for a source removed while its categories were saved or its channels counted.
    if (!m_lib.sources().sourceById(id)) {
        logI(u"source", u"xtream stage: source removed before the live refresh id=" + id);
        co_return false;
    }
    // The live refresh: a manual sync always refreshes; otherwise only an empty or stale store.
    bool refresh = run->reason == kSyncReasonManual;
    if (!refresh) {
        // Asked only for syncs that aren't manual, with the count from the step before.
        refresh = co_await m_lib.live().shouldNetworkRefreshLive(run->working, count);
        if (!alive || m_lib.isDisposed()) co_return false;
    }
    if (!refresh) {
        // The shared list already contains this sync's categories. Comparing the optional owner
        // with the id also leaves out categories without an owner.
        QList<IptvCategory> live;
        for (const IptvCategory& c : std::as_const(m_lib.live().categories().list()))
            if (c.kind() == IptvCategoryKind::live && c.sourceId() == id) live.append(c);
        m_lib.live().markLiveCategoriesFilled(id, live);
        logI(u"tv",
             u"soft sync skip live dump \u2014 cache fresh source=" + id + u" n=" + QString::number(count));
        traceMark(id, QStringLiteral("live-skip-fresh"), u"n=" + QString::number(count) + u" soft=true");
    } else {
        // The generation starts before the prefetch. The prefetch isn't awaited, so the stage can
        // finish while channels are still arriving.
        m_lib.live().startLiveCategoryGeneration(id);
        m_lib.live().prefetchXtreamLiveCategories(run->working);
    }
    co_return true;
}

// Saves the categories first, then replaces the source's channels and waits for that write, so the
// count it records is the number of channels fetched.
QCoro::Task<std::optional<SourceSyncStageResult>>
SourceSyncTheme::syncStalkerStage(std::shared_ptr<SourceSyncRun> run) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->sourceId;
    run->phase = QStringLiteral("connecting");
    m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncLiveChannelsCategories());
    m_lib.notifyListeners();

    const std::shared_ptr<StalkerClient> client = stalkerClient();
    StalkerSyncResult sync = co_await client->syncCatalog(run->working);
    if (!alive || m_lib.isDisposed()) co_return std::nullopt;
    const std::optional<QString> epgUrl = run->working.epgUrl();

    if (!m_lib.sources().sourceById(id)) {
        logI(u"source", u"stalker stage: source removed during fetch id=" + id);
        co_return std::nullopt;
    }
    QList<IptvCategory> fresh = sync.liveCategories;
    fresh.append(sync.vodCategories);
    fresh.append(sync.seriesCategories);
    QList<IptvCategory> merged = mergeSourceCategories(m_lib.live().categories().list(), id, fresh);
    m_lib.live().categories().setList(merged);
    {
        std::shared_ptr<LibraryStore> store = m_lib.storePtr();
        co_await store->saveCategories(std::move(merged));
    }
    if (!alive || m_lib.isDisposed()) co_return std::nullopt;

    // Read now because the channel list is moved into the database write further down.
    const int64_t channels = sync.channels.size();
    m_lib.setSourceSyncStatus(
        id, m_lib.uiL10n().sourceSyncIndexingLiveCategories(QString::number(channels),
                                                            QString::number(sync.liveCategories.size())));
    if (run->blockUi) m_lib.notifyListeners();
    // A false result ends the stage here: the new categories are already saved, while the channel
    // rows haven't been replaced.
    if (!(co_await m_lib.yieldSoftSyncToShell(run->blockUi, run->idleGeneration, run->reason)))
        co_return std::nullopt;
    if (!alive || m_lib.isDisposed()) co_return std::nullopt;
    if (!m_lib.sources().sourceById(id)) {
        logI(u"source", u"stalker stage: source removed before the live write id=" + id);
        co_return std::nullopt;
    }

    // Started after the yield, so time spent waiting for the shell isn't counted as database time.
    QElapsedTimer watch;
    watch.start();
    co_await m_lib.live().replaceLiveSourceInDb(std::move(sync.channels), id);
    if (!alive || m_lib.isDisposed()) co_return std::nullopt;
    SourceSyncStageResult result;
    result.liveDbMs = watch.elapsed();
    // The record takes the new count only once the write has finished; a failed write leaves the
    // old one.
    IptvSource::Changes at;
    at.channelCount = channels;
    run->working = run->working.copyWith(at);
    m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncLiveCount(QString::number(channels)));

    result.vodCount = -1;
    result.epgUrl = epgUrl;
    co_return result;
}

} // namespace zelv
