// The Xtream live fill: after a source sync, the sync worker loads and merges the source's whole
// live catalogue in one job; when that fails or brings nothing, the live categories load one by
// one, two at a time (one while the user works). The fill runs quietly and pays one revision
// bump at its end. A source removed during the fill stops it; rows that land after the removal
// are deleted again.

#include "library/live/live_theme.h"

#include "base/log_hook.h"
#include "foundation/async/promise.h"
#include "foundation/async/ui_yield.h"
#include "foundation/background/interactive_work_gate.h"
#include "foundation/network/network_errors.h"
#include "ingest/xtream/xtream_client.h"
#include "l10n/app_localizations.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/sources/source_sync_outcome.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/sync/source_sync_handle.h"
#include "library/vod/vod_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"

#include <QElapsedTimer>

#include <algorithm>
#include <exception>
#include <vector>

namespace zelv {

namespace {

// The log lines show flags as words, and QString has no conversion from bool that gives them.
QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// The worker takes its maps in a stable order.
OrderedMap<QString> orderedOf(const QHash<QString, QString>& map) {
    // QHash iterates in an unspecified order that can differ between runs, so the keys are sorted
    // first. Two equal maps thus always give the same sequence: keys "b", "a" go in as "a", "b".
    QStringList keys = map.keys();
    keys.sort();
    OrderedMap<QString> out;
    for (const QString& k : keys)
        out.insert(k, map.value(k));
    return out;
}

// The library's hold on the fill's worker job: dispose and removal cancel it.
class LiveSyncHandle final : public SourceSyncHandle {
public:
    // Shares ownership of the client with the coroutine that awaits the job. A cancel that comes
    // through the library therefore reaches a living object, even when that coroutine has already
    // let go of its own pointer.
    explicit LiveSyncHandle(std::shared_ptr<SyncClient> client) : m_client(std::move(client)) {}
    void cancel() override { m_client->cancel(); }

private:
    std::shared_ptr<SyncClient> m_client;
};

} // namespace

// What one run of the fill counts, and the category loads it has in flight.
struct LiveTheme::PrefetchRun {
    // Kept as its own copy, because the loads report progress under this id after the source
    // object they came from may have changed.
    QString sourceId;
    // Goes up by one when a category load ends, and is set to cats in one step after a successful
    // whole-catalogue merge. Skipped categories do not count here.
    int filled = 0;
    // Categories that needed no load: already marked for the current generation, or with rows in
    // the database that are not stale.
    int skipped = 0;
    int cats = 0;
    // Set when the category loop breaks off early. endLivePrefetch turns it into an entry of the
    // paused list, and the closing notification is left out.
    bool paused = false;
    // Loads started and not yet ended. It is raised by fillLiveCategories and lowered by
    // runPrefetchLoad; the run may not end before it is back at 0.
    int inFlight = 0;
    std::vector<Promise<>> waiters; // woken when a load completes
    // Taken from the library at the start, so that the loads can tell whether the library is still
    // there without touching it.
    LivenessToken alive;

    // The list is moved out before the first promise completes. Completing one can resume a
    // coroutine that registers a new waiter at once, which would otherwise change the list while
    // it is being walked.
    void wake() {
        std::vector<Promise<>> ready = std::move(waiters);
        waiters.clear();
        for (Promise<>& p : ready)
            p.complete();
    }
    // A wake says only that some load has ended, not that the wanted number is reached, so callers
    // ask for a new waiter in a loop and test inFlight each time.
    Promise<> waiter() {
        Promise<> p;
        waiters.push_back(p);
        return p;
    }
};

// Asked again at each step of the fill, because the answer can change while the fill waits.
bool LiveTheme::livePrefetchMayRun() const {
    return m_lib.allowIdleBackgroundWork();
}

// Takes the first enabled Xtream source that fits. A category without a source id, or with an
// empty one, fits any of them, so it goes to the first in list order; nullopt means there is
// nothing to load from.
std::optional<IptvSource> LiveTheme::xtreamSourceFor(const IptvCategory& category) const {
    for (const IptvSource& s : m_lib.sources().sources()) {
        if (s.type() != IptvSourceType::xtream || !s.enabled()) continue;
        if (category.sourceId() && !category.sourceId()->isEmpty() && *category.sourceId() != s.id())
            continue;
        return s;
    }
    return std::nullopt;
}

QCoro::Task<bool> LiveTheme::shouldNetworkRefreshLive(IptvSource source, int64_t channelCount) {
    // A source without channels needs the network in any case, so the database is not asked for
    // the age of its dump.
    if (channelCount <= 0) co_return true;
    co_return !(co_await m_ctx.liveDb.sourceLiveDumpIsFresh(source.id()));
}

// Makes the fill marks of the source invalid: the generation goes up by one and the old marks are
// dropped. Loads already running keep the number they started with, so their late marks do not
// count for the new generation.
void LiveTheme::startLiveCategoryGeneration(const QString& sourceId) {
    m_liveCategoryGeneration.insert(sourceId, liveCategoryGeneration(sourceId) + 1);
    // The separator belongs to the prefix. With sources "s1" and "s10", the prefix "s1|" clears
    // the keys of the first and leaves those of the second alone.
    const QString prefix = sourceId + u'|';
    m_liveCategoryLoadedGeneration.removeIf([&](auto it) { return it.key().startsWith(prefix); });
}

// Marks the categories under the current generation, so that fillLiveCategories and
// ensureLiveCategoryAvailable pass over them until startLiveCategoryGeneration moves on.
void LiveTheme::markLiveCategoriesFilled(const QString& sourceId, const QList<IptvCategory>& categories) {
    const int generation = liveCategoryGeneration(sourceId);
    for (const IptvCategory& c : categories)
        m_liveCategoryLoadedGeneration.insert(liveCategoryKey(sourceId, c.id()), generation);
}

namespace {
// A free coroutine with its arguments by value: the frame holds the store and the row, so the save
// can finish after the caller has returned.
QCoro::Task<> saveRow(std::shared_ptr<LibraryStore> store, IptvSource row) {
    co_await store->saveSourceRow(std::move(row));
}
} // namespace

void LiveTheme::storeSourceChannelCount(const QString& sourceId, int64_t count) {
    // The loop edits this copy of the list; screens see the new count only through setSources
    // below.
    QList<IptvSource> list = m_lib.sources().sources();
    for (IptvSource& s : list) {
        if (s.id() != sourceId) continue;
        // An unchanged count ends here, so that repeated category loads neither replace the source
        // list nor write the row again.
        if (s.channelCount() == count) return;
        IptvSource::Changes c;
        c.channelCount = count;
        const IptvSource row = s.copyWith(c);
        s = row;
        m_lib.sources().setSources(list);
        std::shared_ptr<LibraryStore> store = m_lib.storePtr();
        // Only this row: the stored list may hold rows a profile sync brought meanwhile.
        m_ctx.scope.start(saveRow(store, row), [sourceId](std::exception_ptr e) {
            logW(u"live", u"save channel count failed source=" + sourceId + u": " + errorText(e));
        });
        return;
    }
    // A source removed meanwhile has no record to take the count.
}

// Called after rows went in, so that readers such as LivePages turn to the database from now on.
void LiveTheme::noteLiveRowsWritten(const QString& sourceId) {
    m_hasLiveDb = true;
    noteLiveDbSource(sourceId, true);
}

// ---- the prefetch ----

void LiveTheme::prefetchXtreamLiveCategories(const IptvSource& source) {
    // A disposed scope takes no new work, so the fill is not even created.
    if (m_ctx.scope.isDisposed()) return;
    const QString id = source.id();
    m_ctx.scope.start(runXtreamLivePrefetch(source), [id](std::exception_ptr e) {
        logW(u"tv", u"prefetch live categories failed source=" + id + u": " + errorText(e));
    });
}

// Claims the source, waits for the home screen to settle, tries the whole-catalogue merge, falls
// back to single categories, and closes the run through endLivePrefetch. The source comes by value
// because the list it was taken from can change during the waits.
QCoro::Task<> LiveTheme::runXtreamLivePrefetch(IptvSource source) {
    if (source.type() != IptvSourceType::xtream || m_lib.isDisposed()) co_return;
    const QString id = source.id();
    // The set does two jobs: it keeps a second fill of the same source out, and taking an id from
    // it is the signal for the running fill to stop. There is no suspension between the test and
    // the insert, so two calls cannot both get through.
    QSet<QString>& running = m_lib.liveCategoryPrefetchIds();
    if (running.contains(id)) co_return;
    running.insert(id);
    // A fill that starts is no longer waiting to be resumed.
    m_lib.pausedLiveCategoryPrefetchIds().removeAll(id);
    Q_EMIT livePrefetchStarted(id, source.channelCount());
    m_lib.markFirstCatalogSyncIfNeeded(source);
    m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncFillingLiveChannels());

    LivenessToken alive = m_lib.livenessToken();
    co_await m_lib.waitUntilHomeRevealSettled();
    // The token is tested first. When it has expired, the library itself may be gone, and the
    // short circuit keeps isDisposed from being called on it.
    if (!alive || m_lib.isDisposed()) co_return;
    co_await m_ctx.timers.sleep(kPrefetchSettleDelay);
    if (!alive || m_lib.isDisposed()) co_return;

    // The id was taken out during the waits, as stopSourceWork does. Nothing has been loaded yet,
    // so only the status line has to go.
    if (!m_lib.liveCategoryPrefetchIds().contains(id)) {
        m_lib.clearSourceSyncStatusIfIdle(id);
        co_return;
    }
    if (!livePrefetchMayRun()) {
        // The id must leave the running set here, or the guard at the top would turn away the
        // later attempt that resumes this source.
        m_lib.liveCategoryPrefetchIds().remove(id);
        if (!m_lib.pausedLiveCategoryPrefetchIds().contains(id))
            m_lib.pausedLiveCategoryPrefetchIds().append(id);
        m_lib.clearSourceSyncStatusIfIdle(id);
        logI(u"tv", u"prefetch live categories pause before start source=" + id + u" shell=" +
                        boolText(m_lib.desktopShellActive()) + u" fg=" + boolText(m_lib.appForeground()));
        co_return;
    }

    // Started after the waits, so the logged time covers the loading only.
    QElapsedTimer watch;
    watch.start();
    // Shared, because the category loads run as tasks of their own in the scope and each needs the
    // counters even if this coroutine has already returned.
    auto run = std::make_shared<PrefetchRun>();
    run->sourceId = id;
    run->alive = alive;
    // A copy of the matching categories, since the library's list may be replaced while the fill
    // waits.
    QList<IptvCategory> work;
    for (const IptvCategory& c : std::as_const(m_lib.live().categories().list()))
        if (c.kind() == IptvCategoryKind::live && c.sourceId() == id) work.append(c);
    run->cats = int(work.size());

    // The error is kept and thrown at the very end. Loads in flight must finish and
    // endLivePrefetch must run first, and a catch block cannot co_await.
    std::exception_ptr failure;
    {
        // Screens rebuild once, at the end.
        LibraryCore::QuietScope quiet(m_lib);
        try {
            if (co_await tryMergeXtreamLiveDump(source, work)) {
                if (!alive) co_return;
                // The merge brought all categories at once, so the run reports them all as filled,
                // for example 42 of 42.
                run->filled = run->cats;
            } else {
                if (!alive) co_return;
                co_await fillLiveCategories(source, work, run);
            }
        } catch (const SourceRemovedDuringSync&) {
            // The removal ends the fill; nothing of it is an error.
            logI(u"tv", u"prefetch live categories stop: source removed source=" + id);
            run->paused = false;
        } catch (...) {
            failure = std::current_exception();
            run->paused = false;
        }
        if (!alive || m_lib.isDisposed()) co_return;
        // Loads still in flight after an error finish before the run ends.
        while (run->inFlight > 0) {
            co_await run->waiter();
            if (!alive || m_lib.isDisposed()) co_return;
        }
    }
    // Comes after the quiet scope has closed and after the last load has ended, so the revision
    // bump covers the rows of all loads.
    endLivePrefetch(id, *run);
    const QString ms = QString::number(watch.elapsed());
    logI(u"tv", u"prefetch live categories in " + ms + u"ms source=" + id + u" filled=" +
                    QString::number(run->filled) + u" skipped=" + QString::number(run->skipped) + u" cats=" +
                    QString::number(run->cats) + u" paused=" + boolText(run->paused));
    logI(u"sync", u"phase=live-prefetch source=" + id + u" totalMs=" + ms + u" filled=" +
                      QString::number(run->filled) + u" skipped=" + QString::number(run->skipped) +
                      u" paused=" + boolText(run->paused));
    // A paused run says nothing to the screens here.
    if (!run->paused) m_lib.notifyListenersAfterIdle();
    // Reaches the error handler that prefetchXtreamLiveCategories gave to the scope, which logs
    // it.
    if (failure) std::rethrow_exception(failure);
}

void LiveTheme::endLivePrefetch(const QString& sourceId, const PrefetchRun& run) {
    // The flag is raised by deferred loads in loadLiveCategoryBody. It belongs to the theme and
    // not to one source, so the first fill to end also publishes rows that another fill has
    // written by then.
    if (m_livePrefetchRevisionPending) {
        // Cleared before the bump, so the same rows are not published twice.
        m_livePrefetchRevisionPending = false;
        bumpLiveDbRevision();
        m_ctx.scope.start(reloadPinnedLiveChannels());
    }
    m_lib.liveCategoryPrefetchIds().remove(sourceId);
    QStringList& paused = m_lib.pausedLiveCategoryPrefetchIds();
    // A removed source is not resumed.
    if (run.paused && m_lib.sources().sourceById(sourceId)) {
        if (!paused.contains(sourceId)) paused.append(sourceId);
    } else {
        paused.removeAll(sourceId);
    }
    m_lib.clearSourceSyncStatusIfIdle(sourceId);
}

QCoro::Task<> LiveTheme::fillLiveCategories(IptvSource source, QList<IptvCategory> work,
                                            std::shared_ptr<PrefetchRun> run) {
    // A copy of the token, tested after each wait before any member is used again.
    LivenessToken alive = run->alive;
    const QString id = source.id();
    const QString cats = QString::number(run->cats);
    // With a single category a count such as "0 of 1" tells the user little, so the general text
    // set earlier stays.
    if (run->cats > 1)
        m_lib.setSourceSyncStatus(
            id, m_lib.uiL10n().sourceSyncFillingLiveChannelsProgress(QStringLiteral("0"), cats));
    QHash<QString, int64_t> counts;
    if (run->cats > 0) {
        // One query gives the row counts of all groups, which spares a query per category in the
        // loop. It is a snapshot from before the loop; loadLiveCategoryBody counts again for
        // background loads.
        counts = co_await m_ctx.liveDb.listingCountsByGroup(id);
        if (!alive) co_return;
    }
    // Two reasons to stop: the id was taken out of the running set, or idle background work is no
    // longer allowed.
    const auto stopped = [&] {
        return !m_lib.liveCategoryPrefetchIds().contains(id) || !livePrefetchMayRun();
    };
    for (const IptvCategory& category : work) {
        if (stopped()) {
            // Also set when the stop came from a removal. That does no harm to the paused list,
            // since endLivePrefetch enters only ids that are still in the source list.
            run->paused = true;
            break;
        }
        const QString key = liveCategoryKey(id, category.id());
        const int generation = liveCategoryGeneration(id);
        const auto filled = m_liveCategoryLoadedGeneration.constFind(key);
        // A mark from an older generation does not count: with the mark at 3 and the generation at
        // 4, the category is looked at again.
        if (filled != m_liveCategoryLoadedGeneration.constEnd() && *filled == generation) {
            ++run->skipped;
            continue;
        }
        // The database knows groups by name, not by category id. If "News" has 40 rows and
        // "Sports" none, "Sports" loads without a staleness query, while "News" loads only when it
        // is stale.
        if (counts.value(category.name()) > 0) {
            const bool stale = co_await m_ctx.liveDb.groupIsStale(category.name(), id);
            if (!alive) co_return;
            if (!stale) {
                m_liveCategoryLoadedGeneration.insert(key, generation);
                // Runs on its own in the scope, because the loop does not depend on the outcome.
                m_ctx.scope.start(m_ctx.liveDb.touchGroupFilledIfMissing(category.name(), id));
                ++run->skipped;
                continue;
            }
        }
        co_await m_lib.yieldToBrowse(QStringLiteral("live-prefetch"));
        if (!alive) co_return;
        // The yield can last long when the user is browsing, so the stop conditions are asked once
        // more before a request goes out.
        if (stopped()) {
            run->paused = true;
            break;
        }
        // Counted before the start, as the load may run to its end inside start and lower the
        // counter itself.
        ++run->inFlight;
        m_ctx.scope.start(runPrefetchLoad(category, run));
        // Two loads at a time; one while the user works.
        while (run->inFlight > 0 && (!m_ctx.workGate.isIdle() || run->inFlight >= kPrefetchParallelLoads)) {
            // With two loads in flight and an idle gate, one ending load lets the loop go on to
            // the next category. While the gate is busy, the loop waits until the counter is 0, so
            // the next load runs alone.
            co_await run->waiter();
            if (!alive) co_return;
        }
    }
    // After the last category or a break, the remaining loads are waited for; their rows and flags
    // belong to this run.
    while (run->inFlight > 0) {
        co_await run->waiter();
        if (!alive) co_return;
    }
}

QCoro::Task<> LiveTheme::runPrefetchLoad(IptvCategory category, std::shared_ptr<PrefetchRun> run) {
    // An error must not skip the lines below: without the decrement and the wake,
    // fillLiveCategories would wait forever.
    try {
        co_await loadLiveCategory(category, true);
    } catch (const std::exception& e) {
        if (run->alive) logW(u"live", u"loadLiveCategory " + category.name() + u" failed: " + errorText(e));
    }
    // Needs no liveness test, because the run is held by this coroutine's own shared pointer.
    --run->inFlight;
    if (run->alive && !m_lib.isDisposed()) {
        ++run->filled;
        m_lib.setSourceSyncStatus(
            run->sourceId, m_lib.uiL10n().sourceSyncFillingLiveChannelsProgress(QString::number(run->filled),
                                                                                QString::number(run->cats)));
    }
    // Last, so that a resumed waiter finds the counters already up to date.
    run->wake();
}

// ---- the worker's whole-catalogue job ----

QCoro::Task<bool> LiveTheme::tryMergeXtreamLiveDump(IptvSource source, QList<IptvCategory> liveCategories) {
    // True means the whole catalogue is in place and the categories are marked. False sends the
    // caller to fillLiveCategories. A source removed while the job succeeded is reported by
    // SourceRemovedDuringSync, thrown outside both try blocks so that it reaches
    // runXtreamLivePrefetch.
    LivenessToken alive = m_lib.livenessToken();
    const QString id = source.id();
    m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncFillingLiveChannels());
    m_lib.vod().holdBackVodGroupIndex();

    SyncClientOptions options = m_lib.options().syncClient;
    // Only gaps are filled; values already set in the options win. The order matters, because the
    // engine's timers fall back to options.timers, which this line may have just set.
    if (!options.timers) options.timers = &m_ctx.timers;
    if (!options.engine.timers) options.engine.timers = options.timers;
    if (!options.engine.profileFolder) {
        options.engine.profileFolder = [folder = m_lib.profileFolder()](QString) -> QCoro::Task<QString> {
            co_return folder;
        };
    }
    auto client = std::make_shared<SyncClient>(std::move(options));
    const QString clientKey = liveSyncClientKey(id);
    // Attached before the job starts, so that stopSourceWork can cancel it under the same key from
    // its first moment on.
    m_lib.attachSyncClient(clientKey, std::make_shared<LiveSyncHandle>(client));

    SyncJobResult result;
    QString jobError;
    try {
        auto progress = [this, alive, id](const SyncEvent& e) {
            // An event may come in after the library is gone, and only a progress event with both
            // numbers can be shown as "n of total".
            if (!alive || e.t != u"progress" || !e.committed || !e.total) return;
            m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncFillingLiveChannelsProgress(
                                              QString::number(*e.committed), QString::number(*e.total)));
        };
        result = co_await client->runXtreamLive(source, m_ctx.profileId, orderedOf(epgDisplayNames()),
                                                liveCategories, orderedOf(preferredLiveQualities()),
                                                std::move(progress));
    } catch (const std::exception& e) {
        jobError = errorText(e);
        if (jobError.isEmpty()) jobError = QStringLiteral("sync job failed");
    }
    if (!alive) co_return false;
    if (!jobError.isEmpty()) {
        m_lib.detachSyncClient(clientKey);
        // A job cancelled by the removal may still have committed: nothing of it stays.
        if (!m_lib.sources().sourceById(id)) co_await undoWriteOfRemovedSource(id);
        logW(u"tv",
             u"live dump merge failed source=" + id + u"; falling back to per-group fill: " + jobError);
        // For a removed source the fallback does no loading: stopSourceWork has taken the id out,
        // and fillLiveCategories stops at its first category.
        co_return false;
    }
    if (!alive) co_return false;
    m_lib.detachSyncClient(clientKey);
    if (!m_lib.sources().sourceById(id)) {
        // Only a job that wrote has anything to take back.
        if (result.written) co_await undoWriteOfRemovedSource(id);
        throw SourceRemovedDuringSync();
    }
    // No rows at all is no reason to mark the categories as filled, so they are tried one by one.
    if (result.sqlCount == 0) co_return false;

    try {
        // A skipped job wrote nothing new. The time of the dump is renewed and the categories are
        // marked, but the count is not read again and no revision is bumped.
        if (result.skipped) {
            co_await m_ctx.liveDb.touchSourceLiveDumpAt(id);
            if (!alive) co_return false;
            markLiveCategoriesFilled(id, liveCategories);
            co_return true;
        }
        noteLiveRowsWritten(id);
        // Read from the database instead of taken from the job's result, so the source shows what
        // is really stored under its id.
        const int64_t count = co_await m_ctx.liveDb.countChannels(id);
        if (!alive) co_return false;
        storeSourceChannelCount(id, count);
        markLiveCategoriesFilled(id, liveCategories);
        if (result.written) {
            // The merge is a single write, so it bumps the revision directly and does not use the
            // pending flag of the category loads.
            bumpLiveDbRevision();
            m_ctx.scope.start(reloadPinnedLiveChannels());
        }
    } catch (const std::exception& e) {
        if (!alive) co_return false;
        logW(u"tv",
             u"live dump merge failed source=" + id + u"; falling back to per-group fill: " + errorText(e));
        co_return false;
    }
    logI(u"tv", u"live dump merge (oop) source=" + id + u" channels=" + QString::number(result.sqlCount) +
                    u" written=" + boolText(result.written) + u" skipped=" + boolText(result.skipped));
    co_return true;
}

// ---- one category ----

QCoro::Task<> LiveTheme::loadLiveCategory(IptvCategory category, bool background) {
    // Keeps loads of the same category together. With none running, a new one starts; a background
    // call joins whatever runs; a user call joins a user load but overtakes a background one,
    // because that one may settle for rows already stored and may put off its revision bump.
    if (category.kind() != IptvCategoryKind::live) co_return;
    const std::optional<IptvSource> source = xtreamSourceFor(category);
    if (!source) co_return;
    LivenessToken alive = m_lib.livenessToken();
    const QString key = liveCategoryKey(source->id(), category.id());
    const auto running = m_liveCategoryLoads.constFind(key);
    const bool inFlight = running != m_liveCategoryLoads.constEnd();
    const bool overtake = inFlight && !background && !m_liveCategoryUserLoads.contains(key);
    if (inFlight && !overtake) {
        // A copy of the shared task, since the map entry is removed when the load ends, possibly
        // before this waiter resumes.
        const SharedTask<> task = running->task;
        co_await task;
        // A background caller only needed the load to be over. A user-facing one goes on to
        // publish the rows for its own screen.
        if (!alive || background) co_return;
        bumpLiveDbRevision();
        co_await reloadPinnedLiveChannels();
        if (!alive) co_return;
        m_lib.notifyListenersIgnoringGate();
        co_return;
    }
    // Tells this load apart from a later one under the same key, see awaitLiveCategoryLoad.
    const uint64_t seq = ++m_liveCategoryLoadSeq;
    // The Xtream client's requests carry no interactive context yet: inside the work gate they
    // would wait for the gate itself, so a user-facing load runs directly; the prefetch still
    // yields to it between categories.
    if (!background) m_liveCategoryUserLoads.insert(key);
    // An overtaken background load loses its map entry here but runs on. The user mark is set
    // before this call, because a QCoro task runs up to its first suspension as soon as it is
    // called.
    m_liveCategoryLoads.insert(key,
                               {SharedTask<>(loadLiveCategoryBody(*source, category, key, background)), seq});
    co_await awaitLiveCategoryLoad(key, seq, !background);
}

// Waits for the load and removes its bookkeeping, whether it ended well or with an error.
QCoro::Task<> LiveTheme::awaitLiveCategoryLoad(QString key, uint64_t seq, bool userFacing) {
    LivenessToken alive = m_lib.livenessToken();
    const SharedTask<> task = m_liveCategoryLoads.value(key).task;
    std::exception_ptr failure;
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (userFacing) m_liveCategoryUserLoads.remove(key);
    const auto it = m_liveCategoryLoads.constFind(key);
    // Only the load that owns the entry may remove it. If background load 7 was overtaken by user
    // load 8, the entry carries 8 when 7 ends and stays; 8 removes it later.
    if (it != m_liveCategoryLoads.constEnd() && it->seq == seq) m_liveCategoryLoads.remove(key);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> LiveTheme::loadLiveCategoryBody(IptvSource source, IptvCategory category, QString key,
                                              bool background) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = source.id();
    const QString group = category.name();
    QElapsedTimer watch;
    watch.start();
    // Taken before the first wait and used for the mark at the end. If a sync moves the generation
    // from 3 to 4 during the load, the mark says 3 and the category still counts as unfilled.
    const int generation = liveCategoryGeneration(id);
    try {
        // Another load may have filled the group since this one was planned, so a background load
        // asks the database again. A user-facing load goes to the network without asking.
        if (background) {
            const int64_t have = co_await m_ctx.liveDb.countListingsInGroup(group, id);
            if (!alive) co_return;
            if (have > 0) {
                const bool stale = co_await m_ctx.liveDb.groupIsStale(group, id);
                if (!alive) co_return;
                if (!stale) {
                    m_liveCategoryLoadedGeneration.insert(key, generation);
                    co_await m_ctx.liveDb.touchGroupFilledIfMissing(group, id);
                    co_return;
                }
            }
        }
        const std::shared_ptr<XtreamClient> client = m_lib.sync().xtreamClient();
        QList<LiveChannelRow> rows = co_await client->loadCategoryLivePacked(source, category);
        if (!alive) co_return;
        // Read now, because the rows are moved into the upsert below and the log still needs their
        // number.
        const qsizetype n = rows.size();
        QElapsedTimer dbWatch;
        dbWatch.start();
        const LiveGroupUpsertResult answer = co_await m_ctx.liveDb.upsertSourceGroupLivePacked(
            std::move(rows), epgDisplayNames(), group, preferredLiveQualities(), id);
        if (!alive) co_return;
        const QString dbMs = QString::number(dbWatch.elapsed());
        // The category counts as filled even when the upsert kept the stored rows, since the
        // server has been asked in this generation.
        m_liveCategoryLoadedGeneration.insert(key, generation);
        if (answer != LiveGroupUpsertResult::written) {
            logI(u"tv", u"live category keep cache in " + QString::number(watch.elapsed()) + u"ms group=" +
                            group + u" channels=" + QString::number(n) + u" dbMs=" + dbMs + u" prefetch=" +
                            boolText(background) + u" reason=" + toName(answer));
            co_return;
        }
        // A source removed while its rows were on their way has them deleted again.
        if (!m_lib.sources().sourceById(id)) co_await undoWriteOfRemovedSource(id);
        noteLiveRowsWritten(id);
        // Only a load inside a running fill may put off the bump, for endLivePrefetch will pay it.
        // A background load started by ensureLiveCategoryAvailable with no fill running has nobody
        // to do that and publishes at once.
        const bool deferred = background && m_lib.liveCategoryPrefetchIds().contains(id);
        if (deferred) {
            m_livePrefetchRevisionPending = true;
        } else {
            bumpLiveDbRevision();
            co_await reloadPinnedLiveChannels();
            if (!alive) co_return;
        }
        const int64_t count = co_await m_ctx.liveDb.countChannels(id);
        if (!alive) co_return;
        storeSourceChannelCount(id, count);
        logI(u"tv", u"live category upsert in " + QString::number(watch.elapsed()) + u"ms group=" + group +
                        u" channels=" + QString::number(n) + u" dbMs=" + dbMs + u" prefetch=" +
                        boolText(background));
        if (deferred) {
            // During the fill the quiet scope holds notifications back; a deferred load that runs
            // outside it may still announce its rows.
            if (!m_lib.uiQuiet()) m_lib.notifyListeners();
        } else {
            m_lib.notifyListenersIgnoringGate();
        }
    } catch (const std::exception& e) {
        if (!alive) co_return;
        // The error ends here, so those who wait for the task see a normal end. A load that failed
        // before its mark leaves the category unfilled, and the next call tries again.
        logW(u"live", u"loadLiveCategory " + group + u" failed: " + errorText(e));
    }
}

QCoro::Task<> LiveTheme::ensureLiveCategoryAvailable(IptvCategory category) {
    // Three outcomes: no rows stored, and the caller waits for the load; stale rows, and the
    // caller goes on with them while a background load renews them; fresh rows, and the category
    // is only marked.
    if (category.kind() != IptvCategoryKind::live || category.id().isEmpty()) co_return;
    const std::optional<IptvSource> source = xtreamSourceFor(category);
    if (!source) co_return;
    LivenessToken alive = m_lib.livenessToken();
    const QString id = source->id();
    const QString key = liveCategoryKey(id, category.id());
    const int generation = liveCategoryGeneration(id);
    const auto filled = m_liveCategoryLoadedGeneration.constFind(key);
    if (filled != m_liveCategoryLoadedGeneration.constEnd() && *filled == generation) co_return;
    const int64_t have = co_await m_ctx.liveDb.countListingsInGroup(category.name(), id);
    if (!alive) co_return;
    if (have < 1) {
        co_await loadLiveCategory(category, false);
        co_return;
    }
    const bool stale = co_await m_ctx.liveDb.groupIsStale(category.name(), id);
    if (!alive) co_return;
    if (stale) {
        m_ctx.scope.start(loadLiveCategory(category, true));
        co_return;
    }
    m_liveCategoryLoadedGeneration.insert(key, generation);
    m_ctx.scope.start(m_ctx.liveDb.touchGroupFilledIfMissing(category.name(), id));
}

// ---- live category rows ----

QCoro::Task<> LiveTheme::ensureXtreamLiveCategoryRows(QSet<QString> sourceIds) {
    // One load at a time: a second caller waits for the running one and also receives its error.
    if (m_xtreamLiveCategoryRowsLoad) {
        const SharedTask<> running = *m_xtreamLiveCategoryRowsLoad;
        co_await running;
        co_return;
    }
    LivenessToken alive = m_lib.livenessToken();
    m_xtreamLiveCategoryRowsLoad.emplace(ensureXtreamLiveCategoryRowsBody(std::move(sourceIds)));
    // Holds the task beyond the reset below, which clears the member while other callers may still
    // be waiting on it.
    const SharedTask<> task = *m_xtreamLiveCategoryRowsLoad;
    std::exception_ptr failure;
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    // The member may be touched only while the library lives. It is cleared after an error too, so
    // that a later call can try again.
    if (alive) m_xtreamLiveCategoryRowsLoad.reset();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> LiveTheme::ensureXtreamLiveCategoryRowsBody(QSet<QString> sourceIds) {
    if (const std::shared_ptr<ParentalLockProvider>& lock = m_lib.sources().parentalLock;
        lock && !lock->loaded())
        co_return;
    LivenessToken alive = m_lib.livenessToken();
    // Blank ids are dropped. A filter that ends up empty means no restriction, so all enabled
    // Xtream sources are looked at.
    QSet<QString> filter;
    for (const QString& id : sourceIds)
        if (!id.trimmed().isEmpty()) filter.insert(id.trimmed());
    QList<IptvSource> candidates;
    for (const IptvSource& s : m_lib.sources().sources()) {
        if (s.type() != IptvSourceType::xtream || !s.enabled()) continue;
        if (!filter.isEmpty() && !filter.contains(s.id())) continue;
        const bool hasLive =
            std::any_of(m_lib.live().categories().list().cbegin(), m_lib.live().categories().list().cend(),
                        [&](const IptvCategory& c) {
                            return c.kind() == IptvCategoryKind::live && c.sourceId() == s.id();
                        });
        // Only sources without a single live category are asked; those that have some keep them
        // untouched. The candidates are copies, as the source list may change during the requests.
        if (!hasLive) candidates.append(s);
    }
    qsizetype total = 0;
    for (const IptvSource& source : candidates) {
        const QString id = source.id();
        // Inside the loop, so that one unreachable source does not keep the others from getting
        // their categories.
        try {
            const std::shared_ptr<XtreamClient> client = m_lib.sync().xtreamClient();
            // Directly, not in the work gate: see loadLiveCategory.
            const QList<IptvCategory> fetched =
                co_await client->getCategories(source, IptvCategoryKind::live);
            if (!alive) co_return;
            if (fetched.isEmpty()) {
                logW(u"tv", u"ensure live categories empty source=" + id);
                continue;
            }
            // Still a source of the list: a removal meanwhile gets no categories back.
            if (!m_lib.sources().sourceById(id)) continue;
            // Built from the list as it is after the request, not before, so changes made by
            // others meanwhile are kept. Old live categories of this source are left out, which
            // prevents duplicates.
            QList<IptvCategory> next;
            for (const IptvCategory& c : std::as_const(m_lib.live().categories().list()))
                if (!(c.kind() == IptvCategoryKind::live && c.sourceId() == id)) next.append(c);
            next.append(fetched);
            m_lib.live().categories().setList(std::move(next));
            logI(u"tv", u"ensure live categories source=" + id + u" n=" + QString::number(fetched.size()));
            total += fetched.size();
        } catch (const std::exception& e) {
            if (!alive) co_return;
            logW(u"live", u"ensure live categories source=" + id + u" failed: " + errorText(e));
        }
    }
    // Nothing was added, so nothing is saved and no screen is rebuilt.
    if (total == 0) co_return;
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveCategories(m_lib.live().categories().list());
    if (!alive) co_return;
    co_await pumpUi(QStringLiteral("ensure-live-categories"));
    if (!alive) co_return;
    m_lib.notifyListenersIgnoringGate();
}

// ---- removal ----

void LiveTheme::stopSourceWork(const QString& sourceId) {
    // The running fill sees its id gone at its next step; its worker job is killed now.
    m_lib.liveCategoryPrefetchIds().remove(sourceId);
    // A paused fill is forgotten as well, or the removed source could be picked up again when work
    // resumes.
    m_lib.pausedLiveCategoryPrefetchIds().removeAll(sourceId);
    m_lib.cancelSyncClient(liveSyncClientKey(sourceId));
}

} // namespace zelv
