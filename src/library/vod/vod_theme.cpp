// The on-demand database's writes of a source sync and the state that follows its content. Every
// write first checks that its source still exists, and checks again once written: a source
// removed while the rows were on their way has them deleted again, so a removal never finds its
// rows back.

#include "library/vod/vod_theme.h"

#include "base/log_hook.h"
#include "foundation/async/task_scope.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/network/network_errors.h"
#include "ingest/plans/vod_ingest_plan.h"
#include "l10n/app_localizations.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/core/not_built.h"
#include "library/history/history_theme.h"
#include "library/sources/source_sync_outcome.h"
#include "library/sources/sources_theme.h"
#include "storage/vod/vod_catalog_db.h"

#include <QElapsedTimer>

namespace zelv {

namespace {

constexpr int64_t kVodProgressStepMs = 750;
constexpr int64_t kVodCountRefreshMs = 2000;

} // namespace

VodTheme::VodTheme(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

void VodTheme::setVodStreamCache(QHash<QString, MediaItem> cache) {
    m_vodStreamCache = std::move(cache);
    Q_EMIT vodChanged();
}

void VodTheme::pruneVodStreamCache(const QSet<QString>& known) {
    QHash<QString, MediaItem> vod;
    for (auto it = m_vodStreamCache.cbegin(); it != m_vodStreamCache.cend(); ++it) {
        if (!it->sourceId() || known.contains(*it->sourceId())) vod.insert(it.key(), it.value());
    }
    if (vod.size() != m_vodStreamCache.size()) setVodStreamCache(std::move(vod));
}

void VodTheme::dropVodStreamCacheOfSource(const QString& sourceId) {
    for (auto it = m_vodStreamCache.begin(); it != m_vodStreamCache.end();)
        it = it->sourceId() == sourceId ? m_vodStreamCache.erase(it) : std::next(it);
    Q_EMIT vodChanged();
}

void VodTheme::bumpVodRevisions(bool db) {
    if (db) ++m_vodDbRevision;
    ++m_vodRevision;
    Q_EMIT vodChanged();
}

QCoro::Task<> VodTheme::undoWriteOfRemovedSource(QString sourceId) {
    logI(u"source", u"drop rows written after removal source=" + sourceId + u" vod");
    try {
        co_await m_ctx.vodDb.deleteSource(sourceId);
        m_vodDbSourceIds.remove(sourceId);
        bumpVodRevisions(false);
    } catch (const std::exception& e) {
        logW(u"source", u"drop rows after removal failed source=" + sourceId + u": " + errorText(e));
    }
    throw SourceRemovedDuringSync();
}

QCoro::Task<> VodTheme::refreshVodDbCountCache() {
    if (!m_useVodDb) {
        m_vodDbCount = m_vodStreamCache.size();
        co_return;
    }
    try {
        m_vodDbCount = co_await m_ctx.vodDb.countItems();
    } catch (const std::exception&) {
        m_vodDbCount = m_vodStreamCache.size();
    }
}

QCoro::Task<> VodTheme::dropRemovedSourceRows(QString sourceId) {
    co_await m_ctx.vodDb.deleteSource(sourceId);
    if (!m_useVodDb) co_return;
    m_vodDbSourceIds.remove(sourceId);
    co_await refreshVodDbCountCache();
}

QCoro::Task<> VodTheme::enableVodDb(QString reason) {
    if (m_useVodDb) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    try {
        co_await m_ctx.vodDb.ensureOpen();
    } catch (const std::exception& e) {
        logW(u"vod", u"db enable failed reason=" + reason + u": " + errorText(e));
        co_return;
    }
    if (!alive || m_lib.isDisposed() || m_useVodDb) co_return;
    m_useVodDb = true;
    m_vodHydrated = true;
    ++m_vodDbRevision;
    Q_EMIT vodChanged();
    m_ctx.notifier.notifyListenersIgnoringGate();
    bool counted = false;
    try {
        if (std::optional<int64_t> cached = co_await m_ctx.vodDb.cachedItemCount()) {
            m_vodDbCount = *cached;
        } else {
            co_await refreshVodDbCountCache();
            co_await m_ctx.vodDb.storeCachedItemCount(m_vodDbCount);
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
                     .arg(m_ctx.vodDb.ftsAvailable() ? u"true" : u"false"));
}

QCoro::Task<> VodTheme::refreshVodDbSourceIds() {
    if (!m_useVodDb) {
        m_vodDbSourceIds.clear();
        co_return;
    }
    QSet<QString> stored;
    try {
        stored = co_await m_ctx.vodDb.listSourceIds();
    } catch (const std::exception&) {
        co_return; // the set stays as it was
    }
    QSet<QString> ids;
    for (const IptvSource& s : m_lib.sources().sources()) {
        if (!stored.contains(s.id()) || !s.enabled()) continue;
        if (s.type() == IptvSourceType::xtream && !s.vodEnabled()) continue;
        ids.insert(s.id());
    }
    m_vodDbSourceIds = std::move(ids);
}

QCoro::Task<> VodTheme::applyVodPlan(std::shared_ptr<VodIngestPlan> plan, bool replace, QString sourceId) {
    if (!replace && plan->rows.isEmpty()) co_return;
    m_lib.sources().requireSourceForWrite(sourceId);
    co_await enableVodDb(replace ? QStringLiteral("vod-ingest") : QStringLiteral("vod-upsert"));
    if (!m_useVodDb) co_return;
    m_lib.sources().requireSourceForWrite(sourceId);
    LivenessToken alive = m_ctx.liveness.token();
    HistoryTheme& history = m_lib.history();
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
            auto onProgress = [this, &history, alive, sourceId, lastStep,
                               lastCounts](const VodReplaceProgress& p) {
                if (!alive || m_lib.isDisposed()) return;
                const int64_t now = m_ctx.clock.monotonicMicros() / 1000;
                if (!p.done && *lastStep && now - **lastStep < kVodProgressStepMs) return;
                *lastStep = now;
                bumpVodRevisions(true);
                if (m_lib.sources().sourceById(sourceId))
                    m_lib.setSourceSyncStatus(
                        sourceId, m_lib.uiL10n().sourceSyncSavingVod(QString::number(p.written) + u" / " +
                                                                     QString::number(p.total)));
                if (!p.done && (!*lastCounts || now - **lastCounts >= kVodCountRefreshMs)) {
                    *lastCounts = now;
                    m_ctx.scope.start(refreshVodDbCountCache());
                }
                m_ctx.notifier.notifyListenersIgnoringGate();
                history.scheduleTrackerRelinkOnCatalogGrowth(u"vod-progress:" + sourceId);
            };
            co_await m_ctx.vodDb.replaceSourceVodPacked(plan->rows, sourceId, onProgress);
            if (!alive) co_return;
            if (!m_lib.sources().sourceById(sourceId)) co_await undoWriteOfRemovedSource(sourceId);
            logI(u"vod", QStringLiteral("progressive replace done source=%1 rows=%2 elapsedMs=%3")
                             .arg(sourceId)
                             .arg(rows)
                             .arg(watch.elapsed()));
            if (rows == 0)
                m_vodDbSourceIds.remove(sourceId);
            else
                m_vodDbSourceIds.insert(sourceId);
            history.scheduleTrackerRelinkOnCatalogGrowth(u"vod-replace:" + sourceId);
        } else {
            co_await m_ctx.vodDb.upsertItemsPacked(plan->rows);
            if (!alive) co_return;
            if (!m_lib.sources().sourceById(sourceId)) co_await undoWriteOfRemovedSource(sourceId);
            m_vodDbSourceIds.insert(sourceId);
            if (rows > 0) history.scheduleTrackerRelinkOnCatalogGrowth(u"vod-upsert:" + sourceId);
        }
    });
    if (!alive || m_lib.isDisposed()) co_return;
    co_await refreshVodDbCountCache();
    bumpVodRevisions(true);
    onVodPlanApplied(sourceId);
    m_ctx.notifier.notifyListenersIgnoringGate();
}

QCoro::Task<VodTheme::ImportedVodTake> VodTheme::takeImportedVodToSqlite(QList<MediaItem> items, bool replace,
                                                                         QString sourceId) {
    QList<MediaItem> onDemand;
    QList<MediaItem> rest;
    for (const MediaItem& item : std::as_const(items)) {
        if (item.kind() == MediaKind::vod || item.kind() == MediaKind::series)
            onDemand.append(item);
        else
            rest.append(item);
    }
    if (onDemand.isEmpty() && !replace) co_return ImportedVodTake{-1, std::move(items)};
    m_lib.sources().requireSourceForWrite(sourceId);
    co_await enableVodDb(QStringLiteral("vod-ingest"));
    if (!m_useVodDb) co_return ImportedVodTake{-1, std::move(items)};
    auto plan =
        std::make_shared<VodIngestPlan>(co_await buildVodIngestPlanYielding(std::move(onDemand), sourceId));
    const int64_t count = plan->rows.size();
    co_await applyVodPlan(plan, replace, sourceId);
    co_return ImportedVodTake{count, std::move(rest)};
}

// ---- not built yet ----

void VodTheme::notBuilt(const QString& member, const QStringList& args) {
    noteNotBuilt(u"vod", member);
    Q_EMIT notBuiltReached(member, args);
}

QCoro::Task<> VodTheme::prefetchXtreamOnDemand(IptvSource source) {
    notBuilt(QStringLiteral("prefetchXtreamOnDemand"), {source.id()});
    co_return;
}

QCoro::Task<> VodTheme::prefetchStalkerOnDemand(IptvSource source) {
    notBuilt(QStringLiteral("prefetchStalkerOnDemand"), {source.id()});
    co_return;
}

void VodTheme::scheduleIdleVodWarm(const QString& reason) {
    notBuilt(QStringLiteral("scheduleIdleVodWarm"), {reason});
}

void VodTheme::clearVodGroupIndexAbort() {
    notBuilt(QStringLiteral("clearVodGroupIndexAbort"));
}

void VodTheme::onVodPlanApplied(const QString& sourceId) {
    notBuilt(QStringLiteral("onVodPlanApplied"), {sourceId});
}

bool VodTheme::vodVariantIndexBuilding() {
    notBuilt(QStringLiteral("vodVariantIndexBuilding"));
    return false;
}

bool VodTheme::hasVodVariantIndex() {
    notBuilt(QStringLiteral("hasVodVariantIndex"));
    return false;
}

void VodTheme::cancelVodVariantIndexResume() {
    notBuilt(QStringLiteral("cancelVodVariantIndexResume"));
}

void VodTheme::scheduleDeferredVodVariantIndexResume(const QString& reason,
                                                     std::optional<std::chrono::milliseconds> blurredFor) {
    notBuilt(QStringLiteral("scheduleDeferredVodVariantIndexResume"),
             {reason, blurredFor ? QString::number(blurredFor->count()) : QString()});
}

void VodTheme::runPostHydrateIndexes() {
    notBuilt(QStringLiteral("runPostHydrateIndexes"));
    m_postHydrateIndexesPending = false;
}

void VodTheme::scheduleHomeFamilyHydratePump() {
    notBuilt(QStringLiteral("scheduleHomeFamilyHydratePump"));
}

QCoro::Task<> VodTheme::maybeMigrateVodJsonToDb() {
    notBuilt(QStringLiteral("maybeMigrateVodJsonToDb"));
    co_return;
}

QCoro::Task<> VodTheme::pruneVodCacheToKnownSources() {
    notBuilt(QStringLiteral("pruneVodCacheToKnownSources"));
    co_return;
}

QCoro::Task<> VodTheme::refreshVodDbGroupCache() {
    notBuilt(QStringLiteral("refreshVodDbGroupCache"));
    co_return;
}

bool VodTheme::hasVodCacheFor(const QString& sourceId) {
    notBuilt(QStringLiteral("hasVodCacheFor"), {sourceId});
    return false;
}

void VodTheme::ensureRemoteRecommendations() {
    notBuilt(QStringLiteral("ensureRemoteRecommendations"));
}

int VodTheme::vodFamilySourceCount(const MediaItem& item) {
    // Asked per tile: no arguments are recorded.
    Q_UNUSED(item);
    notBuilt(QStringLiteral("vodFamilySourceCount"));
    return 1;
}

void VodTheme::clearVodCategoryItems() {
    notBuilt(QStringLiteral("clearVodCategoryItems"));
}

void VodTheme::stopSourceWork(const QString& sourceId) {
    notBuilt(QStringLiteral("stopSourceWork"), {sourceId});
}

} // namespace zelv
