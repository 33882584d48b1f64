// Categories, the category fetch, shelf samples, catalogue pages and the browse preferences.
// Everything runs on the event loop; the asynchronous reads await the hydrate and one database
// page, the in-memory ones never wait and bound their scans so that a screen build does not stall.

#include "library/vod/vod_browse.h"

#include "base/log_hook.h"
#include "foundation/async/async_semaphore.h"
#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/ui_yield.h"
#include "ingest/rules/vod_grouping.h"
#include "ingest/stalker/stalker_client.h"
#include "ingest/sync_worker/sync_scheduler.h"
#include "ingest/xtream/xtream_client.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/live/live_categories.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/sync_reasons.h"
#include "services/app_services/parental_lock_provider.h"
#include "services/downloads/download_manager.h"
#include "storage/stores/library_store.h"

#include <algorithm>
#include <functional>

namespace zelv {

namespace {

// Rows gathered for each wanted title, because variants of one title collapse into a single entry
// later and sorting needs more candidates than places.
constexpr int kMemoryCollectFactor = 32;
constexpr int kMaxPageRuns = 32;

// Folds one value into a running hash. The shifted seed makes the order count, so the same values
// mixed in another order give another stamp. The cast cuts the constant to the width of size_t.
size_t mix(size_t seed, size_t value) {
    return seed ^ (value + size_t(0x9e3779b97f4a7c15ULL) + (seed << 6) + (seed >> 2));
}

// Every kind other than series gives "vod", live included; ensureVodCategoryAvailable() turns live
// categories away before a fetch key is built from this.
QString kindName(IptvCategoryKind kind) {
    return kind == IptvCategoryKind::series ? QStringLiteral("series") : QStringLiteral("vod");
}

// Decides whether an item's group may become a category of this kind. Local and network files
// count as films, episodes do not, and nothing fits the live kind.
bool fitsKind(const MediaItem& item, IptvCategoryKind kind) {
    switch (kind) {
    case IptvCategoryKind::series:
        return item.kind() == MediaKind::series;
    case IptvCategoryKind::vod:
        return (item.kind() == MediaKind::vod || item.kind() == MediaKind::local ||
                item.kind() == MediaKind::network) &&
               !item.isEpisode();
    case IptvCategoryKind::live:
        return false;
    }
    return false;
}

bool isOnDemand(const MediaItem& item) {
    return item.kind() == MediaKind::vod || item.kind() == MediaKind::series;
}

QString groupOf(const MediaItem& item) {
    return item.group().value_or(QString());
}

// A missing or empty set means no restriction. With a filled set, an item that has no source id is
// left out.
bool inSources(const MediaItem& item, const std::optional<QSet<QString>>& sourceKeys) {
    return !sourceKeys || sourceKeys->isEmpty() ||
           (item.sourceId() && sourceKeys->contains(*item.sourceId()));
}

// An insertion-ordered map of lower-cased names.
template <typename V> struct NameMap {
    QStringList order;
    QHash<QString, V> values;
    // The first value for a key stays and later ones are refused, so the order in which callers
    // put names decides whose spelling and id survive.
    bool put(const QString& key, V value) {
        if (values.contains(key)) return false;
        values.insert(key, std::move(value));
        order.append(key);
        return true;
    }
};

} // namespace

VodBrowse::VodBrowse(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_slots(std::make_unique<AsyncSemaphore>(kCategorySlots)) {}

VodBrowse::~VodBrowse() = default;

int VodBrowse::vodCategorySlotsInUse() const {
    return kCategorySlots - m_slots->available();
}

int VodBrowse::vodCategorySlotWaiters() const {
    return m_slots->waiting();
}

bool VodBrowse::sourceVisible(const std::optional<QString>& sourceId) const {
    return m_lib.sources().isSourceVodContentVisible(sourceId);
}

// Without a lock or without a source id nothing is hidden here.
bool VodBrowse::lockHidesSource(const std::optional<QString>& sourceId) const {
    const ParentalLockProvider* lock = m_lib.sources().parentalLock.get();
    return lock && sourceId && lock->isSourceIdHidden(*sourceId);
}

// ---- categories ----

size_t VodBrowse::categoriesStampNow() const {
    // Collects what the category lists are built from into one number, which spares comparing the
    // lists themselves. The data addresses of the category and source lists go in as well, so a
    // list rebuilt at the same size still changes the stamp when its storage has moved.
    const VodStore& store = m_lib.vod().store();
    const QList<IptvCategory>& categories = m_lib.live().categories().list();
    size_t h = mix(0, size_t(store.vodRevision()));
    h = mix(h, size_t(m_lib.catalog().size()));
    h = mix(h, size_t(m_lib.catalogStamp()));
    h = mix(h, size_t(categories.size()));
    h = mix(h, size_t(reinterpret_cast<uintptr_t>(categories.constData())));
    h = mix(h, size_t(m_lib.sources().sourcesRevision()));
    h = mix(h, size_t(reinterpret_cast<uintptr_t>(m_lib.sources().sources().constData())));
    h = mix(h, size_t(store.vodDbGroupsRevision()));
    const ParentalLockProvider* lock = m_lib.sources().parentalLock.get();
    h = mix(h, lock ? qHash(lock->lockFilterStamp()) : 0);
    return h;
}

void VodBrowse::ensureCategoriesCache() {
    const size_t stamp = categoriesStampNow();
    // Both kinds are rebuilt together because they share one stamp. The cached lists are not yet
    // filtered by the parental lock; throughLock() does that on each read.
    if (m_vodCategories && m_seriesCategories && m_categoriesStamp == stamp) return;
    m_vodCategories = unifiedOnDemandCategories(IptvCategoryKind::vod);
    m_seriesCategories = unifiedOnDemandCategories(IptvCategoryKind::series);
    m_categoriesStamp = stamp;
}

// Builds one list from several layers: the providers' categories first, then group names from the
// database, the catalogue and the stream cache. Names are compared trimmed and in lower case, and
// the earlier layer wins. A provider category "Action" and a catalogue group "ACTION " thus give
// one entry, with the provider's id and spelling.
QList<IptvCategory> VodBrowse::unifiedOnDemandCategories(IptvCategoryKind kind) const {
    NameMap<IptvCategory> byName;
    const QList<IptvSource>& sources = m_lib.sources().sources();
    // Without a source that can prefetch, the providers' categories are passed over and the list
    // comes from group names alone.
    const bool anyCapable = std::any_of(sources.cbegin(), sources.cend(), &VodPrefetch::prefetchCapable);
    if (anyCapable) {
        for (const IptvCategory& c : m_lib.live().categories().list()) {
            if (c.kind() != kind) continue;
            if (c.sourceId() && !sourceVisible(c.sourceId())) continue;
            if (const QString key = c.name().trimmed().toLower(); !key.isEmpty()) byName.put(key, c);
        }
    }

    NameMap<QString> groups;
    // The item is null for names from the database, whose source the caller has already checked;
    // otherwise the item itself must be visible and fit the kind.
    const auto noteGroup = [&](const QString& name, const MediaItem* item) {
        if (item && (!sourceVisible(item->sourceId()) || !fitsKind(*item, kind))) return;
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty()) groups.put(trimmed.toLower(), trimmed);
    };
    const auto noteItem = [&](const MediaItem& item) { noteGroup(groupOf(item), &item); };

    const VodStore& store = m_lib.vod().store();
    if (store.useVodDb()) {
        const QHash<QString, QSet<QString>>& bySource =
            kind == IptvCategoryKind::series ? store.vodDbSeriesGroups() : store.vodDbMovieGroups();
        // Hash and set order is arbitrary, and the first spelling of a name wins, so ids and names
        // are sorted to give the same result on each build.
        QStringList sourceIds = bySource.keys();
        sourceIds.sort();
        for (const QString& sourceId : std::as_const(sourceIds)) {
            if (!sourceVisible(sourceId)) continue;
            QStringList names(bySource.value(sourceId).cbegin(), bySource.value(sourceId).cend());
            names.sort();
            for (const QString& name : std::as_const(names))
                noteGroup(name, nullptr);
        }
    }
    for (const MediaItem& item : m_lib.catalog())
        noteItem(item);
    for (const MediaItem& item : store.vodStreamCache())
        noteItem(item);

    for (const QString& key : std::as_const(groups.order)) {
        const QString name = groups.values.value(key);
        // The prefix marks a category that exists only as a name, for example "series:Drama" after
        // it. put() refuses it when a provider category already holds the key.
        byName.put(
            key, IptvCategory(
                     {.id = kMadeCategoryPrefix + kindName(kind) + u':' + name, .name = name, .kind = kind}));
    }
    // Sorted by the lower-cased key, so the capitals of the shown name do not affect the order.
    QStringList keys = byName.order;
    keys.sort();
    QList<IptvCategory> out;
    out.reserve(keys.size());
    for (const QString& key : std::as_const(keys))
        out.append(*byName.values.constFind(key));
    return out;
}

// Applied to the cached lists at each read. Without a lock the list passes as it is.
QList<IptvCategory> VodBrowse::throughLock(const QList<IptvCategory>& categories) const {
    const ParentalLockProvider* lock = m_lib.sources().parentalLock.get();
    return lock ? lock->filterCategories(categories) : categories;
}

QList<IptvCategory> VodBrowse::vodCategories() {
    ensureCategoriesCache();
    return throughLock(*m_vodCategories);
}

QList<IptvCategory> VodBrowse::seriesCategories() {
    ensureCategoriesCache();
    return throughLock(*m_seriesCategories);
}

bool VodBrowse::onDemandCategoryMatchesSource(const IptvCategory& category, bool series,
                                              const QString& sourceId) {
    // A category that carries this source's id matches at once, without a check that it has rows.
    // All others are matched by their group name.
    if (category.sourceId() && !category.sourceId()->isEmpty() && *category.sourceId() == sourceId)
        return true;
    return hasOnDemandInGroup(category.name(), series, sourceId);
}

bool VodBrowse::hasOnDemandInGroup(const QString& group, std::optional<bool> series,
                                   const QString& sourceId) {
    if (group.isEmpty() || sourceId.isEmpty()) return false;
    const VodStore& store = m_lib.vod().store();
    // Without the database, one matching row in memory is enough of an answer, so the sample is
    // asked for a single item of this source.
    if (!store.useVodDb())
        return !vodShelfSample(group, 1, {.series = series, .sourceKeys = QSet<QString>{sourceId}}).isEmpty();
    const auto& bySource = series.value_or(false) ? store.vodDbSeriesGroups() : store.vodDbMovieGroups();
    return bySource.value(sourceId).contains(group);
}

// Fetches a category from its provider only when nothing is stored for it. Live categories return
// at once, and so do categories that already show at least one title.
QCoro::Task<> VodBrowse::ensureVodCategoryAvailable(IptvCategory category) {
    if (category.kind() != IptvCategoryKind::vod && category.kind() != IptvCategoryKind::series) co_return;
    const LivenessToken alive = m_ctx.liveness.token();
    // The stored rows must be loaded first; otherwise the sample below could come back empty and
    // cause a fetch of rows that are already on disk.
    co_await m_lib.vod().store().ensureVodDiskHydrated();
    if (!alive) co_return;
    const QList<MediaItem> sample = co_await vodShelfSampleAsync(
        category.name(), 1, {.series = category.kind() == IptvCategoryKind::series});
    if (!alive || !sample.isEmpty()) co_return;
    // A made category has no id a provider would know, so there is nothing to request.
    if (category.id().startsWith(kMadeCategoryPrefix)) co_return;
    // Gives up silently while the interface holds focus against syncs or another catalogue write
    // runs. Nothing is remembered, so a later call has to try again.
    if (m_lib.shouldHoldDesktopFocusForSync() || SyncScheduler::instance().isCatalogWriterBusy()) co_return;
    co_await fetchVodCategoryRows(std::move(category));
}

// Runs at most one fetch for the same source, kind and category at a time; later callers wait for
// the one under way.
QCoro::Task<> VodBrowse::fetchVodCategoryRows(IptvCategory category) {
    std::optional<IptvSource> source;
    // A category without a source id is served by the first source in list order that can
    // prefetch.
    const bool anySource = !category.sourceId() || category.sourceId()->isEmpty();
    for (const IptvSource& s : m_lib.sources().sources()) {
        if (VodPrefetch::prefetchCapable(s) && (anySource || s.id() == *category.sourceId())) {
            source = s;
            break;
        }
    }
    if (!source) co_return;
    const QString key = source->id() + u'|' + kindName(category.kind()) + u'|' + category.id();
    if (const auto it = m_fetches.constFind(key); it != m_fetches.constEnd()) {
        // Copied out of the map before waiting: the first caller removes the entry once the task
        // ends, which would leave the iterator dangling.
        const SharedTask<> running = *it;
        co_await running;
        co_return;
    }
    const LivenessToken alive = m_ctx.liveness.token();
    const SharedTask<> task(runVodCategoryFetch(*source, category));
    // No await lies between the lookup and this insert, so a second caller for the same key finds
    // the running task.
    m_fetches.insert(key, task);
    // The error is held back until the entry is removed. If it flew straight out, the failed task
    // would stay in the map and later calls would join it instead of fetching again.
    std::exception_ptr failure;
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    // With the owner gone the map no longer exists, so neither the removal nor the rethrow takes
    // place.
    if (!alive) co_return;
    m_fetches.remove(key);
    if (failure) std::rethrow_exception(failure);
}

namespace {

// Gives the slot back on every way out, unless its owner is gone.
class SlotHold {
public:
    // Takes over a slot that was already acquired and does not acquire one itself, so it must be
    // built only after acquire() has returned.
    SlotHold(AsyncSemaphore& semaphore, LivenessToken alive)
        : m_slots(&semaphore), m_alive(std::move(alive)) {}
    ~SlotHold() {
        // The semaphore belongs to the VodBrowse object; releasing it after that object is
        // destroyed would touch freed memory.
        if (m_alive) m_slots->release();
    }
    // A copy would give the same slot back twice.
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;

private:
    AsyncSemaphore* m_slots;
    LivenessToken m_alive;
};

// The clients and values are parameters by value, so this coroutine's frame owns them while the
// request is under way. The Stalker client is used when it is set, otherwise the Xtream client
// must be.
QCoro::Task<QList<MediaItem>> loadCategoryStreams(std::shared_ptr<XtreamClient> xtream,
                                                  std::shared_ptr<StalkerClient> stalker, IptvSource source,
                                                  IptvCategory category) {
    if (stalker) co_return co_await stalker->loadCategoryStreams(std::move(source), std::move(category));
    co_return co_await xtream->loadCategoryStreams(std::move(source), std::move(category));
}

} // namespace

// Waits for one of the category slots and keeps it through both the request and the write of the
// rows, so the limit covers the storing too.
QCoro::Task<> VodBrowse::runVodCategoryFetch(IptvSource source, IptvCategory category) {
    const LivenessToken alive = m_ctx.liveness.token();
    co_await m_slots->acquire();
    // If the owner went away during the wait, the semaphore went with it; the hold is therefore
    // created only after this test.
    if (!alive) co_return;
    const SlotHold hold(*m_slots, alive);
    logI(u"vod", u"category fetch source=" + source.id() + u" kind=" + kindName(category.kind()) +
                     u" category=" + category.id() + u" slots=" + QString::number(vodCategorySlotsInUse()));
    std::shared_ptr<XtreamClient> xtream;
    std::shared_ptr<StalkerClient> stalker;
    // Every type other than Stalker goes to the Xtream client; the source was picked by
    // prefetchCapable() before it got here.
    if (source.type() == IptvSourceType::stalker)
        stalker = m_lib.sync().stalkerClient();
    else
        xtream = m_lib.sync().xtreamClient();
    // The clients take no request context yet: the fetch runs at their own priority (marking it
    // interactive here would park its own request behind the gate).
    QList<MediaItem> items = co_await loadCategoryStreams(xtream, stalker, source, category);
    if (!alive) co_return;
    co_await writeFetchedCategory(std::move(source), std::move(category), std::move(items));
}

// Stores the rows in the database when that is in use already or the category is too large for
// memory, and in the stream cache otherwise. Both ways end in the same signal and notification,
// also for an empty answer.
QCoro::Task<> VodBrowse::writeFetchedCategory(IptvSource source, IptvCategory category,
                                              QList<MediaItem> items) {
    const LivenessToken alive = m_ctx.liveness.token();
    VodStore& store = m_lib.vod().store();
    // Taken now because the list is moved into the database call, and the log line needs the
    // number afterwards.
    const qsizetype count = items.size();
    if (store.useVodDb() || count > kCategoryDbThreshold) {
        if (!store.useVodDb()) {
            // A large category turns the database on first; the write below relies on it.
            co_await store.enableVodDb(QStringLiteral("category-load"));
            if (!alive) co_return;
        }
        co_await m_ctx.vodDb.upsertSourceGroupVod(category.name(), std::move(items), source.id());
        if (!alive) co_return;
        store.noteVodDbSource(source.id(), true);
        // The count and group caches are refreshed before the revision moves. Whoever rebuilds on
        // the new revision, such as the category lists, then reads the new groups and not the old
        // ones.
        co_await store.refreshVodDbCountCache();
        if (!alive) co_return;
        co_await store.refreshVodDbGroupCache();
        if (!alive) co_return;
        store.bumpVodRevisions(true);
        m_lib.home().shelves().invalidateHomeShelfCaches();
        logI(u"vod", u"category rows to database source=" + source.id() + u" category=" + category.id() +
                         u" items=" + QString::number(count));
    } else {
        for (qsizetype i = 0; i < items.size(); ++i) {
            store.replaceVodCacheItem(items.at(i));
            // Gives the event loop a turn after each full slice, but not after the last row. With
            // a slice of 100, 250 rows would pause after 100 and 200, and 200 rows only after 100.
            if ((i + 1) % kMemoryMergeSlice == 0 && i + 1 < items.size()) {
                co_await yieldAfterIsolateChunk();
                if (!alive) co_return;
            }
        }
        // Called once for the whole batch, after the last row is in place.
        store.touchVodCache();
        // The write to disk runs on its own and the caller does not wait for it. If it fails, the
        // rows stay usable in memory and only a log line tells of it.
        m_ctx.scope.start(store.persistVodCache(), [](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                logW(u"vod", u"category write-back failed: " + QString::fromUtf8(ex.what()));
            }
        });
        logI(u"vod", u"category rows in memory source=" + source.id() + u" category=" + category.id() +
                         u" items=" + QString::number(count));
    }
    Q_EMIT categoriesChanged();
    m_lib.notifyPierceQuiet();
}

void VodBrowse::setVodCategoryItems(QList<MediaItem> items) {
    m_vodCategoryItems = std::move(items);
    // Counts up on every call, even when the new list equals the old one, so a changed stamp means
    // "set again" and not "different".
    ++m_vodCategoryItemsStamp;
}

// ---- browse preferences ----

QCoro::Task<CatalogBrowsePrefs> VodBrowse::loadCatalogBrowsePrefs() {
    // After the first load the answer comes from memory and the store is not read again.
    if (m_prefsLoaded) co_return CatalogBrowsePrefs(m_prefs);
    const LivenessToken alive = m_ctx.liveness.token();
    const CatalogBrowsePrefs stored = co_await m_ctx.store.loadCatalogBrowsePrefs();
    // The stored record is still returned to the caller, but members and listeners are left alone.
    if (!alive) co_return stored;
    m_prefsLoaded = true;
    // Listeners hear of the load only when the stored record differs from what is already in
    // force.
    if (stored.stamp() != m_prefs.stamp()) {
        m_prefs = stored;
        Q_EMIT browsePrefsChanged();
        m_ctx.notifier.notifyListeners();
    }
    co_return CatalogBrowsePrefs(m_prefs);
}

QCoro::Task<> VodBrowse::setCatalogBrowsePrefs(CatalogBrowsePrefs prefs) {
    // Equal preferences are skipped only after a load. Before it, m_prefs holds values that were
    // never compared with the store, so being equal to them does not prove that the store holds
    // the same.
    if (m_prefsLoaded && prefs.stamp() == m_prefs.stamp()) co_return;
    m_prefs = prefs;
    m_prefsLoaded = true;
    // The new values take effect and are announced before the save is awaited, so the screen does
    // not wait for storage. An error from the save reaches the caller with the new values already
    // in force.
    Q_EMIT browsePrefsChanged();
    m_ctx.notifier.notifyListeners();
    co_await m_ctx.store.saveCatalogBrowsePrefs(std::move(prefs));
}

// ---- shelves and pages ----

VodCatalogOrder VodBrowse::vodOrderForBrowse(const std::optional<CatalogBrowsePrefs>& prefs) {
    // The database returns just the first rows of an order, so it must read in the order the user
    // chose: read by title, a popular film late in the alphabet could miss the page altogether.
    // Without preferences it is by title, as the final sort of a plain shelf is.
    if (!prefs) return VodCatalogOrder::title;
    switch (prefs->sort()) {
    case CatalogBrowseSort::yearDesc:
        return VodCatalogOrder::year;
    case CatalogBrowseSort::popular:
        return VodCatalogOrder::popularity;
    case CatalogBrowseSort::ratingDesc:
        return VodCatalogOrder::rating;
    case CatalogBrowseSort::titleAsc:
        return VodCatalogOrder::title;
    }
    return VodCatalogOrder::title;
}

// Builds a shelf from memory without waiting: gathers matching rows up to a limit, collapses
// variants, then sorts and cuts to the wanted count.
QList<MediaItem> VodBrowse::vodShelfSample(const QString& groupKey, int count,
                                           const VodShelfOptions& options) {
    if (groupKey.isEmpty() || count < 1) return {};
    std::optional<QSet<QString>> sources;
    // A filled set takes precedence over the single key; if both are missing or empty, every
    // visible source counts.
    if (options.sourceKeys && !options.sourceKeys->isEmpty())
        sources = options.sourceKeys;
    else if (options.sourceKey && !options.sourceKey->isEmpty())
        sources = QSet<QString>{*options.sourceKey};

    // For a count of 20, gathering stops at 640 rows. The count is widened before multiplying, so
    // a large one cannot overflow an int.
    const qsizetype limit = qsizetype(count) * kMemoryCollectFactor;
    QList<MediaItem> collected;
    QSet<QString> seen;
    const auto accept = [&](const MediaItem& item) {
        if (groupOf(item) != groupKey) return;
        // With series unset, films and series both pass. With true only series do, and with false
        // everything but series and live, so local and network files pass there alone.
        if (!options.series) {
            if (!isOnDemand(item)) return;
        } else if (*options.series) {
            if (item.kind() != MediaKind::series) return;
        } else if (item.kind() == MediaKind::series || item.kind() == MediaKind::live) {
            return;
        }
        if (item.isEpisode() || !sourceVisible(item.sourceId())) return;
        if (sources && !(item.sourceId() && sources->contains(*item.sourceId()))) return;
        // The cache is scanned before the catalogue, so for an id found in both the cache's copy
        // is the one kept.
        if (seen.contains(item.id())) return;
        seen.insert(item.id());
        collected.append(item);
    };
    const QHash<QString, MediaItem>& cache = m_lib.vod().store().vodStreamCache();
    // A cache above the scan limit is skipped whole and not read in part, and the shelf then comes
    // from the catalogue alone.
    if (cache.size() <= kMemoryScanLimit) {
        for (const MediaItem& item : cache) {
            accept(item);
            if (collected.size() >= limit) break;
        }
    }
    if (collected.size() < limit) {
        for (const MediaItem& item : m_lib.catalog()) {
            accept(item);
            if (collected.size() >= limit) break;
        }
    }
    // Collapsing comes before the cut to count; the other way round, several variants of one title
    // would take up places and leave the shelf short.
    const QList<MediaItem> collapsed = m_lib.vod().families().collapseVodVariants(collected);
    if (options.browse) return applyCatalogBrowseItems(collapsed, count, *options.browse);
    return catalogSortByDisplayTitle(collapsed, count);
}

// The database counterpart of vodShelfSample(), to which it hands over when the database is not in
// use. Losing the owner at an await gives an empty list.
QCoro::Task<QList<MediaItem>> VodBrowse::vodShelfSampleAsync(QString groupKey, int count,
                                                             VodShelfOptions options) {
    if (!m_lib.vod().store().useVodDb()) co_return vodShelfSample(groupKey, count, options);
    if (groupKey.isEmpty() || count < 1) co_return QList<MediaItem>{};
    const LivenessToken alive = m_ctx.liveness.token();
    co_await m_lib.vod().store().ensureVodDiskHydrated();
    if (!alive) co_return QList<MediaItem>{};
    // Asks for more rows than places because collapsing shrinks the list. A count of 20 gives 60,
    // and pageVodFromDb() triples that to 180, each time unless kShelfRowCap is lower. When
    // watched titles are hidden, a fixed amount is used instead, since the number that will drop
    // out is unknown.
    const int fetch = options.browse && options.browse->hideWatched() ? kShelfHideWatchedFetch
                                                                      : std::min(count * 3, kShelfRowCap);
    const QList<MediaItem> page = co_await pageVodFromDb(groupKey, fetch, vodOrderForBrowse(options.browse),
                                                         options.series, options.sourceKeys, true);
    if (!alive) co_return QList<MediaItem>{};
    const QList<MediaItem> merged =
        mergeByoVodIntoPage(page, fetch, groupKey, options.series, options.sourceKeys);
    const QList<MediaItem> collapsed = co_await m_lib.vod().families().collapseVodVariantsYielding(merged);
    if (!alive) co_return QList<MediaItem>{};
    if (options.browse) co_return applyCatalogBrowseItems(collapsed, count, *options.browse);
    co_return catalogSortByDisplayTitle(collapsed, count);
}

// Reads a category page from memory. Here an unset series flag means films, while vodShelfSample()
// then takes both kinds.
QList<MediaItem> VodBrowse::queryVodCatalog(const CatalogBrowsePrefs& prefs, const QString& groupKey,
                                            int limit, std::optional<bool> series,
                                            const std::optional<QSet<QString>>& sourceKeys) {
    const QHash<QString, MediaItem>& cache = m_lib.vod().store().vodStreamCache();
    const ParentalLockProvider* lock = m_lib.sources().parentalLock.get();
    const bool wantSeries = series.value_or(false);
    QList<MediaItem> taken;
    const auto consider = [&](const MediaItem& item) {
        if (!sourceVisible(item.sourceId())) return;
        if (lock && lock->isItemHidden(item)) return;
        if ((item.kind() == MediaKind::series) != wantSeries) return;
        if (!inSources(item, sourceKeys)) return;
        if (groupOf(item) == groupKey) taken.append(item);
    };
    if (cache.size() <= kMemoryScanLimit)
        for (const MediaItem& item : cache)
            consider(item);
    // isOnDemand() keeps live, local and network entries of the catalogue out; consider() on its
    // own only separates series from the rest.
    for (const MediaItem& item : m_lib.catalog())
        if (isOnDemand(item) && !cache.contains(item.id())) consider(item);
    return applyCatalogBrowseItems(m_lib.vod().families().collapseVodVariants(taken), limit, prefs);
}

// Reads the page from the database, tops it up with catalogue rows, collapses variants and only
// then applies the preferences and the limit. Without the database it hands over to
// queryVodCatalog().
QCoro::Task<QList<MediaItem>> VodBrowse::queryVodCatalogAsync(CatalogBrowsePrefs prefs, QString groupKey,
                                                              int limit, std::optional<bool> series,
                                                              std::optional<QSet<QString>> sourceKeys) {
    const LivenessToken alive = m_ctx.liveness.token();
    co_await m_lib.vod().store().ensureVodDiskHydrated();
    if (!alive) co_return QList<MediaItem>{};
    // Asked only after the hydrate, because which of the two storages is in use may be settled
    // there.
    if (!m_lib.vod().store().useVodDb())
        co_return queryVodCatalog(prefs, groupKey, limit, series, sourceKeys);
    const QList<MediaItem> page =
        co_await pageVodFromDb(groupKey, limit, vodOrderForBrowse(prefs), series, sourceKeys);
    if (!alive) co_return QList<MediaItem>{};
    // The limit up to which catalogue rows may be added: three times the page, or the floor for
    // small pages, so that enough titles remain after collapsing.
    const int topUp = limit < kPageTopUpFloor ? kPageTopUpFloor : limit * 3;
    const QList<MediaItem> merged = mergeByoVodIntoPage(page, topUp, groupKey, series, sourceKeys);
    const QList<MediaItem> collapsed = co_await m_lib.vod().families().collapseVodVariantsYielding(merged);
    if (!alive) co_return QList<MediaItem>{};
    co_return applyCatalogBrowseItems(collapsed, limit, prefs);
}

// Names a query by everything but its row limit, so a larger limit finds the run that a smaller
// one began. The \x01 mark keeps an unset group or source list apart from an empty one, and the
// control characters as separators keep neighbouring fields from running together.
QString VodBrowse::pageKey(const VodPageQuery& q) const {
    QStringList parts{QString::number(int(q.order)),
                      q.excludeAdult ? QStringLiteral("a") : QStringLiteral("-"),
                      q.series ? (*q.series ? QStringLiteral("s") : QStringLiteral("f"))
                               : QStringLiteral("*"),
                      q.groupName.value_or(QStringLiteral("\x01")),
                      q.latestGenerationOnly ? QStringLiteral("g") : QStringLiteral("-"),
                      q.allowedSourceIds ? q.allowedSourceIds->join(u'\x1f') : QStringLiteral("\x01")};
    return parts.join(u'\x1e');
}

// Returns the first rows of a query and remembers them as a run, so that scrolling further reads
// only what is new. The result may be longer than limit, since spare rows are included for
// collapsing.
QCoro::Task<QList<MediaItem>> VodBrowse::pageVodFromDb(QString groupName, int limit, VodCatalogOrder order,
                                                       std::optional<bool> series,
                                                       std::optional<QSet<QString>> sourceKeys,
                                                       bool forShelfSample) {
    const VodStore& store = m_lib.vod().store();
    if (!store.useVodDb() || limit <= 0) co_return QList<MediaItem>{};
    // A shelf sample treats its bound as a ceiling, a catalogue page treats it as a floor: the
    // first keeps reads small, the second saves many little reads as the user scrolls. Widening
    // before the multiplication avoids an int overflow.
    const int64_t rows = forShelfSample ? std::min<int64_t>(int64_t(limit) * 3, kShelfRowCap)
                                        : std::max<int64_t>(int64_t(limit) * 3, kPageRowFloor);
    // An empty group name means no group filter. Shelf samples and pages differ in
    // latestGenerationOnly, which is part of the key, so their runs never mix.
    VodPageQuery q{.excludeAdult = store.parentalExcludeAdult(),
                   .limit = rows,
                   .order = order,
                   .series = series,
                   .allowedSourceIds = store.vodAllowedSourceIds(sourceKeys),
                   .groupName = groupName.isEmpty() ? std::nullopt : std::optional<QString>(groupName),
                   .latestGenerationOnly = !forShelfSample};
    // A new revision drops all runs, because their rows and the position they would read on from
    // belong to the earlier contents.
    const int revision = store.vodRevision();
    if (revision != m_pageRunsRevision) {
        m_pageRuns.clear();
        m_pageRunsRevision = revision;
    }
    const QString key = pageKey(q);
    // A copy, not a reference: during the await below another call may insert into the map or
    // clear it.
    PageRun run = m_pageRuns.value(key);
    if (run.items.size() < rows && !run.exhausted) {
        // A larger limit of the same query reads on from the last row it had.
        const int64_t need = rows - run.items.size();
        // With 60 rows at hand and 180 wanted, only 120 are read. The limit is not part of the
        // key, so changing it here leaves the key valid.
        q.limit = need;
        const LivenessToken alive = m_ctx.liveness.token();
        VodPage page = co_await m_ctx.vodDb.pageItemsAfter(q, run.last);
        // Hands back just the rows of this read; the callers test their own token and discard
        // them.
        if (!alive) co_return page.items;
        m_pageRowsRead += page.items.size();
        // Fewer rows than asked for means the end was reached. If the last read fits exactly, the
        // end shows only at the next larger request, which returns nothing.
        if (page.items.size() < need) run.exhausted = true;
        // An empty page has no last row, and the earlier position must stay.
        if (page.last) run.last = page.last;
        run.items += page.items;
        if (m_lib.vod().store().vodRevision() == m_pageRunsRevision) {
            // At the cap a new key empties the whole map and no oldest entry is looked for. A lost
            // run costs only another read from the start.
            if (m_pageRuns.size() >= kMaxPageRuns && !m_pageRuns.contains(key)) m_pageRuns.clear();
            m_pageRuns.insert(key, run);
        }
    }
    // Cuts the local copy after the full run was stored, so a smaller request does not shorten
    // what a larger one has gathered.
    if (run.items.size() > rows) run.items.resize(rows);
    co_return run.items;
}

// Appends matching catalogue items behind a database page until the list has limit rows: with a
// limit of 60 and 50 rows in the page, at most 10 join. A page already that long comes back
// unchanged, and for equal ids the page's row is kept.
QList<MediaItem> VodBrowse::mergeByoVodIntoPage(const QList<MediaItem>& page, int limit,
                                                const QString& groupName, std::optional<bool> series,
                                                const std::optional<QSet<QString>>& sourceKeys) {
    const QList<MediaItem>& catalog = m_lib.catalog();
    if (catalog.isEmpty()) return page;
    QList<MediaItem> out = page;
    QSet<QString> seen;
    seen.reserve(page.size());
    for (const MediaItem& item : page)
        seen.insert(item.id());
    const ParentalLockProvider* lock = m_lib.sources().parentalLock.get();
    for (const MediaItem& item : catalog) {
        if (out.size() >= limit) break;
        if (!isOnDemand(item) || seen.contains(item.id())) continue;
        // Noted before the filters run, so only the first catalogue item with a given id is
        // considered, even when a filter then rejects it.
        seen.insert(item.id());
        if (!sourceVisible(item.sourceId())) continue;
        // The page's rows were restricted by the query's own adult flag and source list; catalogue
        // items never went through that query and are checked here.
        if (lock && (lockHidesSource(item.sourceId()) || lock->isAdultItemHidden(item))) continue;
        if (series && (item.kind() == MediaKind::series) != *series) continue;
        if (!inSources(item, sourceKeys)) continue;
        if (groupOf(item) == groupName) out.append(item);
    }
    return out;
}

// The common last step of shelves and pages: applies the preferences with the extra genres, the
// popularity ranks and the watched index of this moment. The callback uses this object and is
// passed for the duration of the call.
QList<MediaItem> VodBrowse::applyCatalogBrowseItems(const QList<MediaItem>& items, int limit,
                                                    const CatalogBrowsePrefs& prefs) {
    const CatalogWatchedIndex& watched = catalogWatchedIndex();
    return applyCatalogBrowse(
        items, prefs, [this](const MediaItem& item) { return catalogItemExtraGenres(item); }, limit,
        catalogPopularTmdbRank(), watched);
}

QStringList VodBrowse::catalogItemExtraGenres(const MediaItem& item) const {
    const QMap<QString, MediaDetails>& details = m_lib.details().cache().detailsCache();
    if (details.isEmpty()) return {};
    // Details may be stored under the item's details id or its own id, so both are tried in that
    // order. A hit under the first ends the search even when its genre list is empty.
    const QString key = item.detailsId().value_or(item.id());
    if (const auto it = details.constFind(key); it != details.constEnd()) return it->genres();
    if (const auto it = details.constFind(item.id()); it != details.constEnd()) return it->genres();
    return {};
}

// Stamps the history by the address and size of its list, without walking through it, and adds the
// preferences.
size_t VodBrowse::catalogBrowseStamp() const {
    const QList<MediaItem>& history = m_lib.history().history();
    size_t h = mix(0, size_t(reinterpret_cast<uintptr_t>(history.constData())));
    h = mix(h, size_t(history.size()));
    return mix(h, m_prefs.stamp());
}

// Rebuilds the index only when the stamp has moved, so that sorting one shelf after another does
// not go through the history each time. The reference must not be kept over a later call, which
// may rebuild the index in place.
const CatalogWatchedIndex& VodBrowse::catalogWatchedIndex() {
    const size_t stamp = catalogBrowseStamp();
    if (!m_watchedIndex || stamp != m_watchedIndexStamp) {
        // Tracker statuses join once the tracker sync keeps them.
        m_watchedIndex.emplace(m_lib.history().history(), QList<TrackerStatusEntry>{});
        m_watchedIndexStamp = stamp;
    }
    return *m_watchedIndex;
}

QStringList VodBrowse::catalogBrowseGenreOptions(bool series, const std::optional<QString>& categoryName) {
    QSet<QString> names;
    const auto add = [&names](const QStringList& genres) {
        for (const QString& g : genres)
            if (const QString t = g.trimmed(); !t.isEmpty()) names.insert(t);
    };
    // These genres come from the whole library; the series flag and the category narrow only the
    // cache rows added below.
    add(allGenres());
    for (const MediaItem& item : m_lib.vod().store().vodStreamCache()) {
        if ((item.kind() == MediaKind::series) != series) continue;
        if (categoryName && groupOf(item) != *categoryName) continue;
        add(item.genres());
        add(catalogItemExtraGenres(item));
    }
    QStringList out(names.cbegin(), names.cend());
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const QString la = a.toLower();
        const QString lb = b.toLower();
        // The set keeps "Drama" and "drama" apart and has no order of its own. Comparing the exact
        // text on a tie places the two side by side in a fixed order.
        return la != lb ? la < lb : a < b;
    });
    // Cut after sorting, so what goes beyond the cap is the end of the alphabet and not an
    // arbitrary part.
    if (out.size() > kGenreOptionCap) out.resize(kGenreOptionCap);
    return out;
}

// Joins local files, the catalogue and finished downloads, in that order, and keeps the joined
// list until one of the compared keys moves. Ids are not compared, so an item in two of the lists
// appears twice. The reference holds until a later call rebuilds the list.
const QList<MediaItem>& VodBrowse::allContent() {
    const QList<MediaItem>& local = m_lib.localMedia();
    const QList<MediaItem> downloads = m_lib.downloadManager().completedItems();
    if (m_allContent && local.constData() == m_allContentLocalKey && local.size() == m_allContentLocalSize &&
        m_lib.catalogStamp() == m_allContentCatalogStamp && downloads.size() == m_allContentDownloads)
        return *m_allContent;
    QList<MediaItem> all;
    all.reserve(local.size() + m_lib.catalog().size() + downloads.size());
    all += local;
    all += m_lib.catalog();
    all += downloads;
    m_allContent = std::move(all);
    // Tells allGenres() that the list was rebuilt, so it need not compare the contents.
    ++m_allContentGeneration;
    m_allContentLocalKey = local.constData();
    m_allContentLocalSize = local.size();
    m_allContentCatalogStamp = m_lib.catalogStamp();
    m_allContentDownloads = downloads.size();
    return *m_allContent;
}

QStringList VodBrowse::allGenres() {
    // Must come before the test below: this call may rebuild the content and move the generation
    // that the test reads.
    const QList<MediaItem>& content = allContent();
    const QMap<QString, MediaDetails>& details = m_lib.details().cache().detailsCache();
    // The details count as unchanged while the same map has the same number of entries.
    if (m_allGenres && m_allContentGeneration == m_allGenresContentGeneration &&
        details.size() == m_allGenresDetailsSize && &details == m_allGenresDetailsKey)
        return *m_allGenres;
    QSet<QString> set;
    for (const MediaItem& item : content)
        for (const QString& g : item.genres())
            set.insert(g);
    for (const MediaDetails& d : details)
        for (const QString& g : d.genres())
            set.insert(g);
    QStringList out(set.cbegin(), set.cend());
    out.sort();
    m_allGenres = out;
    m_allGenresContentGeneration = m_allContentGeneration;
    m_allGenresDetailsKey = &details;
    m_allGenresDetailsSize = details.size();
    return out;
}

// Starts a background sync for the first stale source in list order and then stops, so one call
// never starts more than one; further stale sources wait for later calls.
void VodBrowse::scheduleCatalogRevalidate(const std::optional<QSet<QString>>& sourceIds) {
    if (m_ctx.scope.isDisposed()) return;
    std::optional<QSet<QString>> candidates;
    if (sourceIds && !sourceIds->isEmpty()) {
        // No set or an empty one lets every source through. A set holding only empty ids leaves an
        // empty candidate set instead, and that matches no source.
        candidates.emplace();
        for (const QString& id : *sourceIds)
            if (!id.isEmpty()) candidates->insert(id);
    }
    const DateTime staleBefore = m_ctx.clock.now().addSeconds(-int64_t(kRevalidateHours) * 3600);
    for (const IptvSource& s : m_lib.sources().sources()) {
        if (!s.enabled() || (candidates && !candidates->contains(s.id()))) continue;
        if (m_lib.syncingSourceIds().contains(s.id())) continue;
        // A source without a sync time counts as stale. One synced exactly at the threshold is not
        // before it and is still skipped as fresh.
        if (s.lastSyncedAt() && !s.lastSyncedAt()->isBefore(staleBefore)) continue;
        logI(u"vod", u"stale-while-revalidate sync source=" + s.id());
        // Nobody waits for this sync, and the empty handler drops its error, so a failed refresh
        // does not disturb the screen that asked for it.
        m_ctx.scope.start(m_lib.sync().syncSource(s.id(), false, kSyncReasonSwr, false),
                          [](std::exception_ptr) {});
        return;
    }
}

} // namespace zelv
