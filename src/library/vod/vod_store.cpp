// The on-demand store's writes and switch. Every sync write first checks that its source still
// exists, and checks again once written: a source removed while the rows were on their way has
// them deleted again, so a removal never finds its rows back. The hydrate is in
// vod_hydrate.cpp.

#include "library/vod/vod_store.h"

#include "base/log_hook.h"
#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/network/network_errors.h"
#include "ingest/plans/vod_ingest_plan.h"
#include "l10n/app_localizations.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/sources/source_sync_outcome.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/vod/vod_catalog_db.h"

namespace zelv {

namespace {

constexpr int64_t kVodProgressStepMs = 750;
constexpr int64_t kVodCountRefreshMs = 2000;

// The in-memory cache can hold other kinds too, since rememberVodCacheItem takes whatever it is
// given. Each write to the side file or the database filters through this test first.
bool isOnDemand(const MediaItem& item) {
    return item.kind() == MediaKind::vod || item.kind() == MediaKind::series;
}

} // namespace

// The side file gets its folder from a callable holding a copy taken here, so asking for the
// folder never reaches back into the library.
VodStore::VodStore(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_sideFile([folder = lib.profileFolder()] { return folder; }) {
    connect(&lib.sources(), &SourcesTheme::sourceListRead, this, [this] {
        // The waiters are moved out before the first one completes: one that registers again while
        // the loop runs lands in the member list, not in the vector being walked.
        std::vector<Promise<>> ready = std::move(m_sourceListWaiters);
        m_sourceListWaiters.clear();
        for (Promise<>& p : ready)
            p.complete();
    });
}

VodStore::~VodStore() {
    // Waits for the source list still open when the store goes end now: their coroutines find
    // the library gone and stop, instead of waiting for good.
    std::vector<Promise<>> left = std::move(m_sourceListWaiters);
    m_sourceListWaiters.clear();
    for (Promise<>& p : left)
        p.complete();
}

QString VodStore::queueText() const {
    return QString::number(m_ctx.backgroundQueue.pendingCount());
}

// Swaps the whole cache but moves no revision. Data keyed on the revision still counts as current
// until touchVodCache or bumpVodRevisions runs.
void VodStore::setVodStreamCache(QHash<QString, MediaItem> cache) {
    m_vodStreamCache = std::move(cache);
    Q_EMIT vodChanged();
}

void VodStore::pruneVodStreamCache(const QSet<QString>& known) {
    QHash<QString, MediaItem> vod;
    for (auto it = m_vodStreamCache.cbegin(); it != m_vodStreamCache.cend(); ++it) {
        if (!it->sourceId() || known.contains(*it->sourceId())) vod.insert(it.key(), it.value());
    }
    // The copy is a subset of the cache, so equal sizes mean that nothing was dropped. In that
    // case the old hash stays and no signal goes out.
    if (vod.size() != m_vodStreamCache.size()) setVodStreamCache(std::move(vod));
}

void VodStore::dropVodStreamCacheOfSource(const QString& sourceId) {
    // Erasing gives back the next valid iterator, so the loop must not advance by itself after a
    // removal. An item without a source id equals no source id and stays.
    for (auto it = m_vodStreamCache.begin(); it != m_vodStreamCache.end();)
        it = it->sourceId() == sourceId ? m_vodStreamCache.erase(it) : std::next(it);
    Q_EMIT vodChanged();
}

bool VodStore::hasVodCacheFor(const QString& sourceId) const {
    // The set lookup answers most cheaply, but counts only while the database is on. Otherwise, or
    // when the set lacks the source, the items in memory are scanned one by one.
    if (m_useVodDb && m_vodDbSourceIds.contains(sourceId)) return true;
    for (const MediaItem& item : m_vodStreamCache)
        if (isOnDemand(item) && item.sourceId() == sourceId) return true;
    return false;
}

bool VodStore::parentalExcludeAdult() const {
    const std::shared_ptr<ParentalLockProvider>& lock = m_lib.sources().parentalLock;
    if (!lock) return false;
    // With hideSourceAdult on, a loaded lock with a PIN gives true while locked and false once
    // unlocked, and a loaded lock without a PIN gives false. Before loading, the PIN and the
    // session are not asked.
    return lock->loaded() ? lock->hasPin() && !lock->unlocked() && lock->hideSourceAdult()
                          : lock->hideSourceAdult();
}

// A replace passes rows > 0 here, so a source whose new plan is empty leaves the set.
void VodStore::noteVodDbSource(const QString& sourceId, bool hasRows) {
    if (hasRows)
        m_vodDbSourceIds.insert(sourceId);
    else
        m_vodDbSourceIds.remove(sourceId);
}

std::optional<QStringList>
VodStore::vodAllowedSourceIds(const std::optional<QSet<QString>>& sourceKeys) const {
    // Given keys are taken as they are: neither the enabled state nor the visibility of their
    // sources is checked. An empty set gives an empty list, which is not the same as no
    // restriction.
    if (sourceKeys) {
        // Sets have no order: sorted, so that the same keys give the same query.
        QStringList keys(sourceKeys->cbegin(), sourceKeys->cend());
        keys.sort();
        return keys;
    }
    const SourcesTheme& sources = m_lib.sources();
    QStringList ids;
    for (const IptvSource& s : sources.sources()) {
        // Only Xtream sources have the extra on-demand switch to pass; for the other types being
        // enabled is enough.
        const bool contributes = s.enabled() && (s.type() != IptvSourceType::xtream || s.vodEnabled());
        if (contributes && sources.isSourceVodContentVisible(s.id())) ids.append(s.id());
    }
    // An empty list lets no source through, while nullopt restricts nothing. Once the source list
    // is loaded, having no contributing source therefore gives the empty list.
    if (ids.isEmpty() && !sources.sourceListLoaded()) return std::nullopt;
    return ids;
}

void VodStore::touchVodCache() {
    // The revision moves before anything is dropped or signalled, so a listener that reads it
    // already sees the new number. Unlike bumpVodRevisions, this does not emit vodChanged.
    ++m_vodRevision;
    m_lib.vod().families().dropDerivedFromVodCache();
    Q_EMIT vodCacheTouched();
    Q_EMIT homeShelvesReset();
}

// With db false only the general revision moves and the database's own stays, as when
// undoWriteOfRemovedSource takes rows out again. Both signals go out either way.
void VodStore::bumpVodRevisions(bool db) {
    if (db) ++m_vodDbRevision;
    ++m_vodRevision;
    Q_EMIT homeShelvesReset();
    Q_EMIT vodChanged();
}

void VodStore::replaceVodCacheItem(const MediaItem& item) {
    // The old item is copied before the insert overwrites it, because the group index is handed
    // both versions. It stays empty when the id is new to the cache.
    std::optional<MediaItem> previous;
    if (const auto it = m_vodStreamCache.constFind(item.id()); it != m_vodStreamCache.constEnd())
        previous = *it;
    m_vodStreamCache.insert(item.id(), item);
    // What was derived from the cache stays, corrected for this one item: the revision stays.
    VodFamilies& families = m_lib.vod().families();
    // Only a haystack built for the current revision is patched. One built at revision 4 while the
    // cache is at 5 is out of date as a whole, and correcting one item would not make it current.
    if (families.vodSearchHay() && families.vodSearchHayRevision() == m_vodRevision)
        families.putVodSearchHay(item);
    m_lib.vod().groups().replaceIndexedItem(item, previous);
    // Written back by the write-behind flush (at the latest when the library is disposed).
    if (isOnDemand(item)) m_lib.scheduleSoftPersist(PersistTarget::vodCache);
}

// ---- the write-back ----

namespace {

// Folder and items are taken by value and so live in the coroutine's frame, as does a file object
// of its own. The write can go on after the store and its m_sideFile are gone.
QCoro::Task<> saveSideFileDetached(QString folder, QList<MediaItem> items) {
    VodStreamCacheFile file([folder] { return folder; });
    co_await file.saveVodCache(std::move(items));
}

} // namespace

// This is a plain function, not a coroutine: the loop has copied the items before a task is
// returned, and nothing here touches the store afterwards.
QCoro::Task<> VodStore::writeBackForFlush() {
    QList<MediaItem> items;
    for (const MediaItem& item : std::as_const(m_vodStreamCache))
        if (isOnDemand(item)) items.append(item);
    if (!m_useVodDb) return saveSideFileDetached(m_lib.profileFolder(), std::move(items));
    return m_ctx.vodDb.upsertItems(std::move(items));
}

QCoro::Task<> VodStore::persistVodCache() {
    if (!m_useVodDb) {
        QList<MediaItem> items;
        items.reserve(m_vodStreamCache.size());
        for (const MediaItem& item : std::as_const(m_vodStreamCache))
            if (isOnDemand(item)) items.append(item);
        // A side file that could not be read was kept aside; it may now be written.
        co_await m_sideFile.saveVodCache(std::move(items));
        co_return;
    }
    // The token is a local taken before the wait, so it can still be read when the store has gone
    // meanwhile. After each wait it must be tested before a member is touched; the other
    // coroutines here follow the same pattern.
    LivenessToken alive = m_ctx.liveness.token();
    co_await upsertMemoryIntoDb();
    if (!alive) co_return;
    // The number of items sent does not tell the new total, since an upsert may overwrite rows
    // that were already there. The database is asked again.
    co_await refreshVodDbCountCache();
}

// Only adds: the few items memory holds never replace a source's rows.
QCoro::Task<> VodStore::upsertMemoryIntoDb() {
    QList<MediaItem> items;
    QSet<QString> written;
    for (const MediaItem& item : std::as_const(m_vodStreamCache)) {
        if (!isOnDemand(item)) continue;
        items.append(item);
        // The ids are noted now because the items are moved away by the write. An item with a
        // missing or empty source id is noted as kUnknownSourceId, which the loop below leaves out
        // unless the source list knows such an id.
        written.insert(item.sourceId() && !item.sourceId()->isEmpty() ? *item.sourceId() : kUnknownSourceId);
    }
    if (items.isEmpty()) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    co_await m_ctx.vodDb.upsertItems(std::move(items));
    if (!alive) co_return;
    for (const QString& id : std::as_const(written))
        if (m_lib.sources().sourceById(id)) m_vodDbSourceIds.insert(id);
}

// ---- the switch, counts and sets ----

QCoro::Task<> VodStore::undoWriteOfRemovedSource(QString sourceId) {
    logI(u"source", u"drop rows written after removal source=" + sourceId + u" vod");
    // A delete that fails is only logged. The caller gets the same exception in both cases, so it
    // learns that the source is gone, not whether the rows are.
    try {
        co_await m_ctx.vodDb.deleteSource(sourceId);
        m_vodDbSourceIds.remove(sourceId);
        bumpVodRevisions(false);
    } catch (const std::exception& e) {
        logW(u"source", u"drop rows after removal failed source=" + sourceId + u": " + errorText(e));
    }
    throw SourceRemovedDuringSync();
}

QCoro::Task<> VodStore::refreshVodDbCountCache() {
    // Without the database the count mirrors memory, and the group names go because they describe
    // database rows only.
    if (!m_useVodDb) {
        m_vodDbCount = m_vodStreamCache.size();
        m_vodDbMovieGroups.clear();
        m_vodDbSeriesGroups.clear();
        co_return;
    }
    LivenessToken alive = m_ctx.liveness.token();
    try {
        const int64_t count = co_await m_ctx.vodDb.countItems();
        if (!alive) co_return;
        m_vodDbCount = count;
    } catch (const std::exception&) {
        // An exception also arrives after a wait, so the store may be gone here as well.
        if (!alive) co_return;
        // A failed count never reaches the caller: the size of memory stands in until a later
        // count succeeds.
        m_vodDbCount = m_vodStreamCache.size();
    }
}

QCoro::Task<> VodStore::recountVodDb() {
    if (!m_useVodDb) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    // Unlike refreshVodDbCountCache, a failure here passes to the caller. The old count then
    // stays, and nothing is stored as the cached one.
    const int64_t count = co_await m_ctx.vodDb.countItems();
    if (!alive) co_return;
    m_vodDbCount = count;
    co_await m_ctx.vodDb.storeCachedItemCount(count);
}

QCoro::Task<> VodStore::dropRemovedSourceRows(QString sourceId) {
    // The rows are deleted whether or not the switch is on, and only the bookkeeping below depends
    // on it. A refused delete throws before the source leaves the set.
    co_await m_ctx.vodDb.deleteSource(sourceId);
    if (!m_useVodDb) co_return;
    m_vodDbSourceIds.remove(sourceId);
    co_await refreshVodDbCountCache();
}

QCoro::Task<> VodStore::enableVodDb(QString reason) {
    // Already switched on, the call still opens the idle gate, so a delayed hydrate does not wait
    // on.
    if (m_useVodDb) {
        openIdleGate();
        co_return;
    }
    LivenessToken alive = m_ctx.liveness.token();
    try {
        co_await m_ctx.vodDb.ensureOpen();
    } catch (const std::exception& e) {
        // A database that does not open leaves the switch off and throws nothing. Callers have to
        // look at m_useVodDb afterwards, as applyVodPlan and takeImportedVodToSqlite do.
        logW(u"vod", u"db enable failed reason=" + reason + u": " + errorText(e));
        co_return;
    }
    // Several callers can wait for the open at once. The first to resume makes the switch, and the
    // others find m_useVodDb set and leave, so the memory upsert below runs once.
    if (!alive || m_lib.isDisposed() || m_useVodDb) co_return;
    m_useVodDb = true;
    m_vodHydrated = true;
    ++m_vodDbRevision;
    openIdleGate();
    Q_EMIT vodChanged();
    m_ctx.notifier.notifyListenersIgnoringGate();
    // What memory held before the switch joins the rows; nothing of the database goes.
    bool upserted = false;
    try {
        co_await upsertMemoryIntoDb();
        upserted = true;
    } catch (const std::exception& e) {
        if (alive) logW(u"vod", u"db enable upsert of memory failed reason=" + reason + u": " + errorText(e));
    }
    if (!alive) co_return;
    bool counted = false;
    try {
        std::optional<int64_t> cached;
        // The stored count is trusted only when memory added nothing: it was empty, or its upsert
        // failed. With three items written, cached stays empty, and the rows are counted and the
        // new total stored.
        if (!upserted || m_vodStreamCache.isEmpty()) cached = co_await m_ctx.vodDb.cachedItemCount();
        if (!alive) co_return;
        if (cached) {
            m_vodDbCount = *cached;
        } else {
            co_await refreshVodDbCountCache();
            co_await m_ctx.vodDb.storeCachedItemCount(m_vodDbCount);
        }
        counted = true;
    } catch (const std::exception&) {
    }
    if (!alive) co_return;
    // Reached when reading or storing the cached count failed. This count catches its own database
    // errors, so the switch is still completed.
    if (!counted) co_await refreshVodDbCountCache();
    // This comes last because it replaces the whole set. The memory upsert adds any listed source,
    // even a disabled one, and the rebuild takes those out again.
    co_await refreshVodDbSourceIds();
    logI(u"vod", QStringLiteral("db enabled reason=%1 count=%2 rev=%3 fts=%4")
                     .arg(reason)
                     .arg(m_vodDbCount)
                     .arg(m_vodDbRevision)
                     .arg(m_ctx.vodDb.ftsAvailable() ? u"true" : u"false"));
}

QCoro::Task<> VodStore::refreshVodDbSourceIds() {
    if (!m_useVodDb) {
        m_vodDbSourceIds.clear();
        co_return;
    }
    QSet<QString> stored;
    try {
        stored = co_await m_ctx.vodDb.listSourceIds();
    } catch (const std::exception&) {
        // An unreadable list says nothing about which sources have rows, so clearing the set here
        // would wrongly hide them.
        co_return; // the set stays as it was
    }
    // The set is built from the source list, not from the stored ids, so rows under an unlisted id
    // never enter it. Rows of a disabled source stay in the database but are not reported.
    QSet<QString> ids;
    for (const IptvSource& s : m_lib.sources().sources()) {
        if (!stored.contains(s.id()) || !s.enabled()) continue;
        if (s.type() == IptvSourceType::xtream && !s.vodEnabled()) continue;
        ids.insert(s.id());
    }
    m_vodDbSourceIds = std::move(ids);
}

QCoro::Task<> VodStore::refreshVodDbGroupCache() {
    if (!m_useVodDb) {
        m_vodDbMovieGroups.clear();
        m_vodDbSeriesGroups.clear();
        ++m_vodDbGroupsRevision;
        co_return;
    }
    LivenessToken alive = m_ctx.liveness.token();
    try {
        // Rows of playlists and catalogues without a group take their source's name.
        QHash<QString, QString> names;
        for (const IptvSource& s : m_lib.sources().sources()) {
            if (!s.enabled() || s.type() == IptvSourceType::xmltv || s.type() == IptvSourceType::xtream ||
                s.type() == IptvSourceType::stalker)
                continue;
            const QString name = s.name().trimmed();
            if (!name.isEmpty()) names.insert(s.id(), name);
        }
        // The names must be filled in before the groups are listed, or rows without a group would
        // be missing under their source's name until the next refresh.
        if (!names.isEmpty()) co_await m_ctx.vodDb.fillEmptyGroups(std::move(names));
        if (!alive) co_return;
        // Read once for both lists, so that a lock changing between the two reads cannot filter
        // films and series differently.
        const bool excludeAdult = parentalExcludeAdult();
        QHash<QString, QSet<QString>> movies = co_await m_ctx.vodDb.listGroupsBySource(excludeAdult, false);
        if (!alive) co_return;
        m_vodDbMovieGroups = std::move(movies);
        QHash<QString, QSet<QString>> series = co_await m_ctx.vodDb.listGroupsBySource(excludeAdult, true);
        if (!alive) co_return;
        m_vodDbSeriesGroups = std::move(series);
    } catch (const std::exception&) {
        co_return; // what was read stays, the revision too
    }
    // Moves only after both lists were read. If the series read fails, the new film groups are
    // kept under the old revision.
    ++m_vodDbGroupsRevision;
}

// ---- the sync's writes ----

QCoro::Task<> VodStore::applyVodPlan(std::shared_ptr<VodIngestPlan> plan, bool replace, QString sourceId) {
    // An empty upsert has nothing to do, but an empty replace goes on: it is how a source that no
    // longer offers titles loses its old rows.
    if (!replace && plan->rows.isEmpty()) co_return;
    m_lib.sources().requireSourceForWrite(sourceId);
    // The library (and this store) may go while the database opens.
    LivenessToken alive = m_ctx.liveness.token();
    co_await enableVodDb(replace ? QStringLiteral("vod-ingest") : QStringLiteral("vod-upsert"));
    if (!alive || !m_useVodDb) co_return;
    // Asked a second time because the source can be removed while enableVodDb waits.
    m_lib.sources().requireSourceForWrite(sourceId);
    HistoryTheme& history = m_lib.history();
    // The lambda captures by reference, which holds only because it is awaited right here: the
    // plan, the token and the history stay in this coroutine's frame until it ends.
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
            // The two times sit behind shared pointers, so copies of this callback share one
            // throttle. The source id and the token are captured by value for the same reason: a
            // copy may outlive this block.
            auto onProgress = [this, &history, alive, sourceId, lastStep,
                               lastCounts](const VodReplaceProgress& p) {
                if (!alive || m_lib.isDisposed()) return;
                const int64_t now = m_ctx.clock.monotonicMicros() / 1000;
                // The first report passes because no time is noted yet, and the last one passes
                // through done. Reports at 0, 400 and 800 ms let 0 and 800 through, since 400 is
                // less than 750 after the first.
                if (!p.done && *lastStep && now - **lastStep < kVodProgressStepMs) return;
                *lastStep = now;
                bumpVodRevisions(true);
                if (m_lib.sources().sourceById(sourceId))
                    m_lib.setSourceSyncStatus(
                        sourceId, m_lib.uiL10n().sourceSyncSavingVod(QString::number(p.written) + u" / " +
                                                                     QString::number(p.total)));
                if (!p.done && (!*lastCounts || now - **lastCounts >= kVodCountRefreshMs)) {
                    *lastCounts = now;
                    // The callback cannot wait, so the count runs as a task of its own in the
                    // scope. The final report starts none, because applyVodPlan counts again after
                    // the write.
                    m_ctx.scope.start(refreshVodDbCountCache());
                }
                m_ctx.notifier.notifyListenersIgnoringGate();
                history.scheduleTrackerRelinkOnCatalogGrowth(u"vod-progress:" + sourceId);
            };
            co_await m_ctx.vodDb.replaceSourceVodPacked(plan->rows, sourceId, onProgress);
            if (!alive) co_return;
            // The undo always throws, so nothing below runs for a removed source: it is not noted
            // as having rows, and the counts and groups are not refreshed by this call.
            if (!m_lib.sources().sourceById(sourceId)) co_await undoWriteOfRemovedSource(sourceId);
            logI(u"vod", QStringLiteral("progressive replace done source=%1 rows=%2 elapsedMs=%3")
                             .arg(sourceId)
                             .arg(rows)
                             .arg(watch.elapsed()));
            noteVodDbSource(sourceId, rows > 0);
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
    if (!alive) co_return;
    // The catalogue lists a group from this cache: a source added while the program runs
    // brings its groups now, not at the next start.
    co_await refreshVodDbGroupCache();
    if (!alive) co_return;
    // Count and groups are fresh by now, so a screen that reads them on vodChanged does not get
    // the values from before the write.
    bumpVodRevisions(true);
    co_await m_lib.vod().onVodPlanApplied(plan, sourceId);
    if (!alive || m_lib.isDisposed()) co_return;
    m_ctx.notifier.notifyListenersIgnoringGate();
}

// Splits the items and writes only the on-demand ones. A count of -1 means the caller keeps the
// whole list, while 0 is a real result: a replace without on-demand items clears the source and
// hands everything else back as rest.
QCoro::Task<VodStore::ImportedVodTake> VodStore::takeImportedVodToSqlite(QList<MediaItem> items, bool replace,
                                                                         QString sourceId) {
    QList<MediaItem> onDemand;
    QList<MediaItem> rest;
    for (const MediaItem& item : std::as_const(items)) {
        if (isOnDemand(item))
            onDemand.append(item);
        else
            rest.append(item);
    }
    if (onDemand.isEmpty() && !replace) co_return ImportedVodTake{-1, std::move(items)};
    m_lib.sources().requireSourceForWrite(sourceId);
    LivenessToken alive = m_ctx.liveness.token();
    co_await enableVodDb(QStringLiteral("vod-ingest"));
    // The split copied the items, so the original list is still whole and can be handed back when
    // the database did not open.
    if (!alive || !m_useVodDb) co_return ImportedVodTake{-1, std::move(items)};
    auto plan =
        std::make_shared<VodIngestPlan>(co_await buildVodIngestPlanYielding(std::move(onDemand), sourceId));
    if (!alive) co_return ImportedVodTake{-1, std::move(items)};
    // Counted from the plan's rows, not from the items that went into it, as the plan is what gets
    // written.
    const int64_t count = plan->rows.size();
    co_await applyVodPlan(plan, replace, sourceId);
    co_return ImportedVodTake{count, std::move(rest)};
}

} // namespace zelv
