// The source sync's writes into the live and on-demand databases, and the state that follows
// their content (the live switch, the on-demand switch, counts, revisions and source-id sets).
//
// Every write first checks that its source still exists, and checks again once written: a
// source removed while the rows were on their way has them deleted again, so a removal never
// finds its rows back.

#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/network/network_errors.h"
#include "ingest/plans/vod_ingest_plan.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "storage/live/live_channel_db.h"
#include "storage/vod/vod_catalog_db.h"

#include <QElapsedTimer>

namespace zelv {

namespace {

constexpr int64_t kVodProgressStepMs = 750;
constexpr int64_t kVodCountRefreshMs = 2000;

} // namespace

QString LibraryProvider::formatByteSize(int64_t bytes) {
    if (bytes < 1024) return QString::number(bytes) + u" B";
    if (bytes < 1048576) return QString::number(qRound64(double(bytes) / 1024.0)) + u" KB";
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + u" MB";
}

void LibraryProvider::requireSourceForWrite(const QString& sourceId) const {
    if (isDisposed() || !sourceById(sourceId)) throw SourceRemovedDuringSync();
}

QCoro::Task<> LibraryProvider::undoWriteOfRemovedSource(QString sourceId, bool live) {
    logI(u"source", u"drop rows written after removal source=" + sourceId + (live ? u" live" : u" vod"));
    try {
        if (live) {
            co_await m_liveDb->replaceSourceLive({}, {}, {}, sourceId);
            m_liveDbSourceIds.remove(sourceId);
            ++m_liveDbRevision;
        } else {
            co_await m_vodDb->deleteSource(sourceId);
            m_vodDbSourceIds.remove(sourceId);
            ++m_vodRevision;
        }
    } catch (const std::exception& e) {
        logW(u"source", u"drop rows after removal failed source=" + sourceId + u": " + errorText(e));
    }
    throw SourceRemovedDuringSync();
}

// ---- live ----

QCoro::Task<> LibraryProvider::replaceLiveSourceInDb(QList<MediaItem> channels, QString sourceId) {
    requireSourceForWrite(sourceId);
    QElapsedTimer watch;
    watch.start();
    const qsizetype count = channels.size();
    const bool written = co_await m_liveDb->replaceSourceLive(
        std::move(channels), syncHooks.epgDisplayNames ? syncHooks.epgDisplayNames() : LiveEpgDisplayNames{},
        syncHooks.preferredLiveQualities ? syncHooks.preferredLiveQualities() : LivePreferredQualities{},
        sourceId);
    co_await finishLiveSourceWrite(std::move(sourceId), written, count, watch,
                                   QStringLiteral("replaceSource"));
}

QCoro::Task<> LibraryProvider::replaceLiveSourceFromPacked(std::shared_ptr<LiveIngestPlan> plan,
                                                           QString sourceId) {
    requireSourceForWrite(sourceId);
    QElapsedTimer watch;
    watch.start();
    const qsizetype count = plan->channels.size();
    const bool written = co_await m_liveDb->replaceSourceLivePacked(
        plan->channels, syncHooks.epgDisplayNames ? syncHooks.epgDisplayNames() : LiveEpgDisplayNames{},
        syncHooks.preferredLiveQualities ? syncHooks.preferredLiveQualities() : LivePreferredQualities{},
        sourceId, *plan);
    co_await finishLiveSourceWrite(std::move(sourceId), written, count, watch,
                                   QStringLiteral("replaceSource packed"));
}

QCoro::Task<> LibraryProvider::finishLiveSourceWrite(QString sourceId, bool written, qsizetype count,
                                                     QElapsedTimer watch, QString what) {
    if (written && !sourceById(sourceId)) co_await undoWriteOfRemovedSource(sourceId, true);
    if (!written) {
        logI(u"live",
             QStringLiteral("%1 unchanged channels=%2 sourceId=%3").arg(what).arg(count).arg(sourceId));
        co_return;
    }
    m_hasLiveDb = true;
    if (count > 0)
        m_liveDbSourceIds.insert(sourceId);
    else
        m_liveDbSourceIds.remove(sourceId);
    ++m_liveDbRevision;
    if (reloadPinnedLiveChannels) co_await reloadPinnedLiveChannels();
    co_await yieldAfterIsolateChunk();
    logI(u"live", QStringLiteral("%1 in %2ms channels=%3 sourceId=%4")
                      .arg(what)
                      .arg(watch.elapsed())
                      .arg(count)
                      .arg(sourceId));
}

QCoro::Task<> LibraryProvider::refreshLiveDbSourceIds() {
    if (!m_hasLiveDb) {
        m_liveDbSourceIds.clear();
        co_return;
    }
    try {
        m_liveDbSourceIds = co_await m_liveDb->listSourceIds();
    } catch (const std::exception&) {
        // The set stays as it was.
    }
}

// ---- on demand ----

QCoro::Task<> LibraryProvider::refreshVodDbCountCache() {
    if (!m_useVodDb) {
        m_vodDbCount = m_vodStreamCache.size();
        co_return;
    }
    try {
        m_vodDbCount = co_await m_vodDb->countItems();
    } catch (const std::exception&) {
        m_vodDbCount = m_vodStreamCache.size();
    }
}

QCoro::Task<> LibraryProvider::enableVodDb(QString reason) {
    if (m_useVodDb) co_return;
    LivenessToken alive = m_liveness.token();
    try {
        co_await m_vodDb->ensureOpen();
    } catch (const std::exception& e) {
        logW(u"vod", u"db enable failed reason=" + reason + u": " + errorText(e));
        co_return;
    }
    if (!alive || isDisposed() || m_useVodDb) co_return;
    m_useVodDb = true;
    m_vodHydrated = true;
    ++m_vodDbRevision;
    notifyListenersIgnoringGate();
    bool counted = false;
    try {
        if (std::optional<int64_t> cached = co_await m_vodDb->cachedItemCount()) {
            m_vodDbCount = *cached;
        } else {
            co_await refreshVodDbCountCache();
            co_await m_vodDb->storeCachedItemCount(m_vodDbCount);
        }
        counted = true;
    } catch (const std::exception&) {
    }
    if (!counted) co_await refreshVodDbCountCache();
    co_await refreshVodDbSourceIds();
    logI(u"vod", QStringLiteral("db enabled reason=%1 count=%2 rev=%3 fts=%4")
                     .arg(reason)
                     .arg(m_vodDbCount)
                     .arg(m_vodDbRevision)
                     .arg(m_vodDb->ftsAvailable() ? u"true" : u"false"));
}

QCoro::Task<> LibraryProvider::refreshVodDbSourceIds() {
    if (!m_useVodDb) {
        m_vodDbSourceIds.clear();
        co_return;
    }
    QSet<QString> stored;
    try {
        stored = co_await m_vodDb->listSourceIds();
    } catch (const std::exception&) {
        co_return; // the set stays as it was
    }
    QSet<QString> ids;
    for (const IptvSource& s : std::as_const(m_sources)) {
        if (!stored.contains(s.id()) || !s.enabled()) continue;
        if (s.type() == IptvSourceType::xtream && !s.vodEnabled()) continue;
        ids.insert(s.id());
    }
    m_vodDbSourceIds = std::move(ids);
}

QCoro::Task<> LibraryProvider::applyVodPlan(std::shared_ptr<VodIngestPlan> plan, bool replace,
                                            QString sourceId) {
    if (!replace && plan->rows.isEmpty()) co_return;
    requireSourceForWrite(sourceId);
    co_await enableVodDb(replace ? QStringLiteral("vod-ingest") : QStringLiteral("vod-upsert"));
    if (!m_useVodDb) co_return;
    requireSourceForWrite(sourceId);
    LivenessToken alive = m_liveness.token();
    co_await UiStallWatchdog::span(QStringLiteral("vod-apply"), [&]() -> QCoro::Task<> {
        const qsizetype rows = plan->rows.size();
        if (replace) {
            logI(u"vod",
                 QStringLiteral("progressive replace start source=%1 rows=%2").arg(sourceId).arg(rows));
            QElapsedTimer watch;
            watch.start();
            // Progress reaches the screens at most every 750 ms; counts are re-read every 2 s.
            auto lastStep = std::make_shared<std::optional<int64_t>>();
            auto lastCounts = std::make_shared<std::optional<int64_t>>();
            auto onProgress = [this, alive, sourceId, lastStep, lastCounts](const VodReplaceProgress& p) {
                if (!alive || isDisposed()) return;
                const int64_t now = m_clock->monotonicMicros() / 1000;
                if (!p.done && *lastStep && now - **lastStep < kVodProgressStepMs) return;
                *lastStep = now;
                ++m_vodDbRevision;
                ++m_vodRevision;
                if (sourceById(sourceId))
                    setSourceSyncStatus(sourceId,
                                        uiL10n().sourceSyncSavingVod(QString::number(p.written) + u" / " +
                                                                     QString::number(p.total)));
                if (!p.done && (!*lastCounts || now - **lastCounts >= kVodCountRefreshMs)) {
                    *lastCounts = now;
                    m_scope.start(refreshVodDbCountCache());
                }
                notifyListenersIgnoringGate();
                if (syncHooks.scheduleTrackerRelinkOnCatalogGrowth)
                    syncHooks.scheduleTrackerRelinkOnCatalogGrowth(u"vod-progress:" + sourceId);
            };
            co_await m_vodDb->replaceSourceVodPacked(plan->rows, sourceId, onProgress);
            if (!alive) co_return;
            if (!sourceById(sourceId)) co_await undoWriteOfRemovedSource(sourceId, false);
            logI(u"vod", QStringLiteral("progressive replace done source=%1 rows=%2 elapsedMs=%3")
                             .arg(sourceId)
                             .arg(rows)
                             .arg(watch.elapsed()));
            if (rows == 0)
                m_vodDbSourceIds.remove(sourceId);
            else
                m_vodDbSourceIds.insert(sourceId);
            if (syncHooks.scheduleTrackerRelinkOnCatalogGrowth)
                syncHooks.scheduleTrackerRelinkOnCatalogGrowth(u"vod-replace:" + sourceId);
        } else {
            co_await m_vodDb->upsertItemsPacked(plan->rows);
            if (!alive) co_return;
            if (!sourceById(sourceId)) co_await undoWriteOfRemovedSource(sourceId, false);
            m_vodDbSourceIds.insert(sourceId);
            if (rows > 0 && syncHooks.scheduleTrackerRelinkOnCatalogGrowth)
                syncHooks.scheduleTrackerRelinkOnCatalogGrowth(u"vod-upsert:" + sourceId);
        }
    });
    if (!alive || isDisposed()) co_return;
    co_await refreshVodDbCountCache();
    ++m_vodDbRevision;
    ++m_vodRevision;
    if (syncHooks.onVodPlanApplied) syncHooks.onVodPlanApplied(sourceId);
    notifyListenersIgnoringGate();
}

QCoro::Task<LibraryProvider::ImportedVodTake>
LibraryProvider::takeImportedVodToSqlite(QList<MediaItem> items, bool replace, QString sourceId) {
    QList<MediaItem> onDemand;
    QList<MediaItem> rest;
    for (const MediaItem& item : std::as_const(items)) {
        if (item.kind() == MediaKind::vod || item.kind() == MediaKind::series)
            onDemand.append(item);
        else
            rest.append(item);
    }
    if (onDemand.isEmpty() && !replace) co_return ImportedVodTake{-1, std::move(items)};
    requireSourceForWrite(sourceId);
    co_await enableVodDb(QStringLiteral("vod-ingest"));
    if (!m_useVodDb) co_return ImportedVodTake{-1, std::move(items)};
    auto plan =
        std::make_shared<VodIngestPlan>(co_await buildVodIngestPlanYielding(std::move(onDemand), sourceId));
    const int64_t count = plan->rows.size();
    co_await applyVodPlan(plan, replace, sourceId);
    co_return ImportedVodTake{count, std::move(rest)};
}

} // namespace zelv
