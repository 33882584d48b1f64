/*
 * Keeps the details records in an immutable map behind a shared pointer: each change builds a new
 * map and swaps the pointer, so a worker or a pending save can go on reading the one it holds.
 * Loading a title tries the cache, then the item's own source, then the chosen provider, and files
 * the result in the map and on the library's copies of the item. Item lookups by id go through
 * hash indexes that are rebuilt when the stamps of their lists change. Saving writes a snapshot,
 * trimmed to the newest records. Code that resumes after a wait checks a liveness token before it
 * touches members again.
 */
#include "library/details/details_cache.h"

#include "base/log_hook.h"
#include "foundation/async/worker.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "ingest/metadata/metadata_match.h"
#include "ingest/rules/vod_grouping.h"
#include "library/core/library_context.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/details/enrichment.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "services/downloads/download_manager.h"
#include "services/media_servers/media_server_client.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace zelv {

namespace {

const QString kTmdbMovie = QStringLiteral("tmdb-movie-");
const QString kTmdbTv = QStringLiteral("tmdb-tv-");

// A bare id does not tell which kind of title it belongs to, so a key is made for every kind: "12"
// gives simkl-movie-12, simkl-tv-12 and simkl-anime-12.
QStringList simklKeys(const QString& id) {
    return {u"simkl-movie-" + id, u"simkl-tv-" + id, u"simkl-anime-" + id};
}
QStringList traktKeys(const QString& id) {
    return {u"trakt-movie-" + id, u"trakt-show-" + id};
}

// Records a metadata provider made carry the provider in their id.
bool isProviderRecordId(const QString& id) {
    return id.startsWith(u"tmdb-") || id.startsWith(u"simkl-") || id.startsWith(u"trakt-") ||
           id.startsWith(u"anilist-");
}

bool idsDiffer(const MediaItem& a, const MediaItem& b) {
    // A missing id differs from a present one, so gaining a first TMDB or IMDb id counts as a
    // change too.
    return a.tmdbId() != b.tmdbId() || a.imdbId() != b.imdbId();
}

// Replaces the first element with the id; false when there is none.
bool replaceFirst(QList<MediaItem>& list, const QString& id, const MediaItem& merged, MediaItem* replaced) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Reading through at() leaves a shared list undetached, so a search without a match costs
        // no copy of the list. Only the assignment below detaches it.
        if (list.at(i).id() != id) continue;
        if (replaced) *replaced = list.at(i);
        list[i] = merged;
        return true;
    }
    return false;
}

// The stored records first, then the ones of this run over them.
DetailsMap underlay(DetailsMap stored, const DetailsMap& current) {
    // An insert replaces the value of an equal key, so for a key in both maps the record of this
    // run wins.
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        stored.insert(it.key(), it.value());
    return stored;
}

// The ends of loadMediaDetails are marked for the stall watchdog, also when it throws.
struct StallMarks {
    StallMarks() { UiStallWatchdog::mark(QStringLiteral("loadMediaDetails:start")); }
    ~StallMarks() { UiStallWatchdog::mark(QStringLiteral("loadMediaDetails:end")); }
    StallMarks(const StallMarks&) = delete;
    StallMarks& operator=(const StallMarks&) = delete;
};

} // namespace

DetailsCache::DetailsCache(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_map(std::make_shared<const DetailsMap>()) {}

DetailsCache::~DetailsCache() = default;

// ---- the map ----

void DetailsCache::setDetailsCache(DetailsMap cache) {
    m_map = std::make_shared<const DetailsMap>(std::move(cache));
}

void DetailsCache::setDetailsCache(DetailsSnapshot cache) {
    // A null snapshot becomes an empty map. The other methods dereference m_map without a check,
    // so it must not be null.
    m_map = cache ? std::move(cache) : std::make_shared<const DetailsMap>();
}

void DetailsCache::installStored(DetailsMap stored) {
    // From now on persistWrite captures true, and a save no longer reads the stored section first.
    m_storedRead = true;
    // With nothing cached yet the stored map is taken whole, which spares the merge.
    if (m_map->isEmpty()) {
        setDetailsCache(std::move(stored));
        return;
    }
    setDetailsCache(underlay(std::move(stored), *m_map));
}

void DetailsCache::dropItem(const QString& itemId) {
    if (!m_map->contains(itemId)) return;
    // The change is made on a copy, because the current map may be in use by a worker or a pending
    // save. Only this one key goes; the same record under its other keys stays.
    DetailsMap next = *m_map;
    next.remove(itemId);
    setDetailsCache(std::move(next));
}

// Lists every key a record is filed under, so that later lookups by details id, item id or tracker
// id all find it. A record "d1" for item "a" with Trakt id "7" gets d1, a, trakt-movie-7 and
// trakt-show-7. Blank tracker ids add none, which keeps bare prefixes out of the map.
QStringList DetailsCache::keysFor(const MediaDetails& details) {
    QStringList keys{details.id()};
    if (details.mediaItemId() && !details.mediaItemId()->isEmpty()) keys << *details.mediaItemId();
    const QString simkl = details.simklId().value_or(QString()).trimmed();
    if (!simkl.isEmpty()) keys << simklKeys(simkl);
    const QString trakt = details.traktId().value_or(QString()).trimmed();
    if (!trakt.isEmpty()) keys << traktKeys(trakt);
    return keys;
}

QCoro::Task<> DetailsCache::cacheDetails(MediaDetails details, bool notify) {
    // There is no wait between this copy and the install below, so no other write on the loop can
    // slip in and be lost.
    DetailsMap next = *m_map;
    for (const QString& key : keysFor(details))
        next.insert(key, details);
    setDetailsCache(std::move(next));
    m_lib.schedulePersist(PersistTarget::detailsCache);
    // Callers that change more afterwards pass false and leave the notification to the later step.
    if (notify) m_ctx.notifier.notifyListeners();
    co_return;
}

// Static and free of members, so it can run on a worker over a snapshot. The existing map is only
// read, and the result is a new map unless there is nothing to merge, in which case the same
// pointer comes back.
DetailsSnapshot DetailsCache::mergeCatalogDetails(const DetailsSnapshot& existing,
                                                  const DetailsMap& incoming) {
    if (incoming.isEmpty()) return existing;
    DetailsMap out = existing ? *existing : DetailsMap{};
    const DetailsMap& before = existing ? *existing : out;
    // A catalogue may fill its own keys only: never a provider's, never over a provider's record
    // or one made for another item.
    auto mayTake = [&before](const QString& key, const MediaDetails& record) {
        if (key.isEmpty() || isProviderRecordId(key)) return false;
        const auto it = before.constFind(key);
        if (it == before.constEnd()) return true;
        // The key alone does not settle it: a provider's record may also sit under a plain item
        // id, and it is protected there as well.
        if (isProviderRecordId(it->id())) return false;
        // Say key "d9" holds a record made for item "s1". An incoming record for "s1" may replace
        // it, one for "s2" may not. A record without an owner, or one whose owner is the key
        // itself, gives way to either.
        const QString owner = it->mediaItemId().value_or(QString());
        return owner.isEmpty() || owner == record.mediaItemId().value_or(QString()) || owner == key;
    };
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it)
        if (mayTake(it.key(), it.value())) out.insert(it.key(), it.value());
    // Then each record under its own details id and its item id.
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        const MediaDetails& record = it.value();
        // The key handled in the first pass is skipped, and an absent item id turns into an empty
        // key, which mayTake refuses.
        for (const QString& key : {record.id(), record.mediaItemId().value_or(QString())})
            if (key != it.key() && mayTake(key, record)) out.insert(key, record);
    }
    return std::make_shared<const DetailsMap>(std::move(out));
}

QCoro::Task<> DetailsCache::mergeCatalogDetailsOffLoop(DetailsMap incoming) {
    if (incoming.isEmpty()) co_return;
    const LivenessToken alive = m_ctx.liveness.token();
    // Past a few rounds lost to other writes, the last merge is made here.
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        // Holding the base for the whole round also keeps its address from being reused, so the
        // pointer comparison below reliably tells whether another map was installed.
        DetailsSnapshot base = m_map;
        // The closure takes its own handles on both maps, so the incoming records are still here
        // for another round.
        DetailsSnapshot merged = co_await runOnWorkerThread<DetailsSnapshot>(
            [base, incoming] { return mergeCatalogDetails(base, incoming); });
        if (!alive) co_return;
        // Every change installs a new map object, so a different pointer means a write landed
        // during the wait. Installing this merge would undo that write.
        if (m_map != base) {
            // The discarded result can be as large as the whole cache, so its release is kept off
            // the loop too.
            co_await runOnWorkerThread<void>([lost = std::move(merged)]() mutable { lost.reset(); });
            if (!alive) co_return;
            continue;
        }
        // Nothing is awaited between the comparison and this line, so the map replaced is the one
        // the merge started from.
        m_map = std::move(merged);
        // The map it replaced may hold its last reference here, and the incoming one surely
        // does: both go on a worker.
        co_await runOnWorkerThread<void>([old = std::move(base), in = std::move(incoming)]() mutable {
            // Both are emptied in the body, so the release happens on the worker wherever the
            // closure itself is destroyed.
            old.reset();
            in = DetailsMap();
        });
        co_return;
    }
    logI(u"details", QStringLiteral("catalog details merged on the loop after %1 rounds lost").arg(kRounds));
    // Merge and install run without a wait in between, so this attempt cannot lose to another
    // write.
    setDetailsCache(mergeCatalogDetails(m_map, incoming));
}

// The order of the keys is their priority: the first one present decides, even if a later key
// holds a fuller record.
std::optional<MediaDetails> DetailsCache::lookup(const QStringList& keys) const {
    const DetailsMap& map = *m_map;
    for (const QString& key : keys)
        if (const auto it = map.constFind(key); it != map.constEnd()) return *it;
    return std::nullopt;
}

std::optional<MediaDetails> DetailsCache::detailsFor(const MediaItem& item) const {
    // The most specific keys come first: the details id, then the item's own id, then the stream
    // id, and the provider keys last. The item's kind is not consulted, so for TMDB id 603
    // tmdb-movie-603 is tried before tmdb-tv-603.
    QStringList keys{item.detailsId().value_or(item.id()), item.id()};
    if (item.streamId()) keys << *item.streamId();
    if (item.tmdbId())
        keys << kTmdbMovie + QString::number(*item.tmdbId()) << kTmdbTv + QString::number(*item.tmdbId());
    if (item.simklId()) keys << simklKeys(*item.simklId());
    if (item.traktId()) keys << traktKeys(*item.traktId());
    return lookup(keys);
}

QString DetailsCache::customCatalogEpisodeCacheKey(const std::optional<QString>& sourceId,
                                                   const QString& episodeId) {
    // Source "s1" and episode "e5" give "s1|ep|e5"; without a source the key is "|ep|e5". Code
    // that stores and code that looks up must both build the key here to meet.
    return sourceId.value_or(QString()) + QStringLiteral("|ep|") + episodeId;
}

// ---- items ----

void DetailsCache::rebuildItemIndexIfStale() {
    bool built = false;
    // The stamps are split in two groups, so that a change to history or the watchlist does not
    // rebuild the index of the whole catalogue.
    const LargeIndexStamps large{m_lib.catalogStamp(), m_lib.vod().browse().vodCategoryItemsStamp()};
    if (m_largeIndexStamps != large) {
        QHash<QString, MediaItem> catalog, category, first;
        catalog.reserve(m_lib.catalog().size());
        for (const MediaItem& item : m_lib.catalog()) {
            const auto it = catalog.find(item.id());
            if (it == catalog.end()) {
                catalog.insert(item.id(), item);
                continue;
            }
            // With three items x1, x2, x3 of one id, x2 saves x1 as the first and takes its place
            // in the index; x3 then replaces x2 but leaves the saved first alone. Ids that occur
            // once do not enter this second map.
            if (!first.contains(item.id())) first.insert(item.id(), *it);
            *it = item;
        }
        for (const MediaItem& item : m_lib.vod().browse().vodCategoryItems())
            category.insert(item.id(), item);
        m_catalogIndex = std::move(catalog);
        m_catalogFirst = std::move(first);
        m_categoryIndex = std::move(category);
        m_largeIndexStamps = large;
        built = true;
    }
    const SmallIndexStamps small{m_lib.localMediaStamp(), m_lib.history().historyStamp(),
                                 m_lib.watchlistStamp()};
    if (m_smallIndexStamps != small) {
        // Rebuilt from nothing, so items that left one of the lists do not linger.
        QHash<QString, MediaItem> own;
        // Later lists win: local media over history over the watchlist.
        for (const QList<MediaItem>* list :
             {&m_lib.watchlist(), &m_lib.history().history(), &m_lib.localMedia()})
            for (const MediaItem& item : *list)
                own.insert(item.id(), item);
        m_ownIndex = std::move(own);
        m_smallIndexStamps = small;
        built = true;
    }
    // Counts a pass once, even when both groups were rebuilt in it.
    if (built) ++m_itemIndexBuilds;
}

// Goes from cheap to costly: hash lookups first, then the search family filed under this id, and
// last a walk over the completed downloads. An unknown id pays for all of them. When the catalogue
// repeats an id, the later item is returned.
std::optional<MediaItem> DetailsCache::itemById(const QString& id) {
    rebuildItemIndexIfStale();
    // The catalogue over local media over history over the watchlist over the category pages.
    for (const QHash<QString, MediaItem>* index : {&m_catalogIndex, &m_ownIndex, &m_categoryIndex})
        if (const auto it = index->constFind(id); it != index->constEnd()) return *it;
    const QHash<QString, MediaItem>& vod = m_lib.vod().store().vodStreamCache();
    if (const auto it = vod.constFind(id); it != vod.constEnd()) return *it;
    const auto& overlay = m_lib.vod().families().vodSearchFamilyOverlay();
    if (const auto it = overlay.constFind(id); it != overlay.constEnd())
        for (const MediaItem& item : *it)
            if (item.id() == id) return item;
    for (const MediaItem& item : m_lib.downloadManager().completedItems())
        if (item.id() == id) return item;
    return std::nullopt;
}

std::optional<MediaItem> DetailsCache::firstCatalogItem(const QString& id) {
    rebuildItemIndexIfStale();
    // This map must be asked first, since it holds only repeated ids and the main index holds
    // their last item. For an id that occurs once, the main index has the first item as well.
    if (const auto it = m_catalogFirst.constFind(id); it != m_catalogFirst.constEnd()) return *it;
    if (const auto it = m_catalogIndex.constFind(id); it != m_catalogIndex.constEnd()) return *it;
    return std::nullopt;
}

QCoro::Task<> DetailsCache::applyDetailsToCatalog(MediaItem item, MediaDetails details) {
    // Merged once, from the item passed in, and then put in place of each copy found below. In
    // each list only the first element with the id is replaced.
    const MediaItem merged = MetadataMatch::mergeOntoItem(item, details);
    const QString id = item.id();
    bool changed = false;
    bool idsChanged = false;

    QList<MediaItem> catalog = m_lib.catalog();
    MediaItem replaced = item;
    if (replaceFirst(catalog, id, merged, &replaced)) {
        // Compared with the copy that was in the catalogue, not with the item passed in, which may
        // already carry ids found while loading.
        idsChanged = idsDiffer(merged, replaced);
        m_lib.setCatalog(std::move(catalog));
        m_lib.schedulePersist(PersistTarget::catalog);
        changed = true;
    }
    QList<MediaItem> local = m_lib.localMedia();
    if (replaceFirst(local, id, merged, nullptr)) {
        m_lib.setLocalMedia(std::move(local));
        m_lib.schedulePersist(PersistTarget::localMedia);
        changed = true;
    }
    QList<MediaItem> watchlist = m_lib.watchlist();
    if (replaceFirst(watchlist, id, merged, nullptr)) {
        // The new list is installed before the save is awaited, so readers see it during the wait.
        m_lib.setWatchlist(watchlist);
        changed = true;
        LivenessToken alive = m_lib.livenessToken();
        co_await m_lib.store().saveWatchlist(std::move(watchlist));
        // This wait can outlast the library, so the VOD cache and the notifier below are reached
        // only if it is still alive.
        if (!alive) co_return;
    }
    VodStore& vod = m_lib.vod().store();
    if (const auto it = vod.vodStreamCache().constFind(id); it != vod.vodStreamCache().constEnd()) {
        // The old copy is read through the iterator before the replacement below, which changes
        // the cache it points into.
        idsChanged = idsChanged || idsDiffer(merged, *it);
        UiStallWatchdog::mark(QStringLiteral("applyDetails:replaceVod"));
        vod.replaceVodCacheItem(merged);
        // Started on the scope and not awaited, so the notification does not wait for the
        // database.
        if (vod.useVodDb()) m_ctx.scope.start(m_ctx.vodDb.upsertItems({merged}));
        changed = true;
    }
    // Families are grouped by these ids.
    if (idsChanged) m_lib.vod().families().invalidateVodVariantIndex();
    // One notification covers all the copies, and none is sent when the item was in no list.
    if (changed) m_ctx.notifier.notifyListeners();
}

// Decides whether a record built from the item alone is worth caching. Empty text counts as
// missing, and a title, year or rating is not enough by itself.
bool DetailsCache::hasOwnMetadata(const MediaItem& item) {
    auto has = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };
    return has(item.plot()) || has(item.posterUrl()) || item.tmdbId() || !item.genres().isEmpty() ||
           has(item.trailerUrl()) || !item.tags().isEmpty() || has(item.contentRating());
}

MediaDetails DetailsCache::detailsFromItem(const MediaItem& item) const {
    // Looks under a single key, the details id or else the item id. What is found there only fills
    // gaps.
    const std::optional<MediaDetails> cached = lookup({item.detailsId().value_or(item.id())});
    auto cachedText = [&cached](std::optional<QString> MediaDetails::Data::*field) {
        return cached ? cached->data().*field : std::optional<QString>{};
    };
    auto own = [](const std::optional<QString>& mine, const std::optional<QString>& other) {
        return mine && !mine->isEmpty() ? mine : other;
    };
    QString id = item.detailsId().value_or(QString());
    // Without a details id, TMDB id 603 gives "tmdb-movie-603"; without either, the item's own id
    // is used. An empty details id counts as none.
    if (id.isEmpty()) id = item.tmdbId() ? kTmdbMovie + QString::number(*item.tmdbId()) : item.id();
    // Cast, seasons and the trailer key come only from the cached record, while plot and backdrop
    // come only from the item. The fields passed through own() prefer the item and fall back when
    // it has no text. The fresh update time puts the record among the newest when a save trims the
    // map.
    return MediaDetails({
        .id = id,
        .title = VodGrouping::displayTitle(item),
        .mediaItemId = item.id(),
        .tmdbId = item.tmdbId(),
        .anilistId = item.anilistId(),
        .imdbId = item.imdbId(),
        .tvdbId = item.tvdbId(),
        .plot = item.plot(),
        .posterUrl = own(item.posterUrl(), item.thumbnailUrl()),
        .backdropUrl = item.backdropUrl(),
        .genres = item.genres(),
        .rating = item.rating(),
        .year = item.year(),
        .runtime = item.duration(),
        .cast = cached ? cached->cast() : QList<CastMember>{},
        .trailerUrl = own(item.trailerUrl(), cachedText(&MediaDetails::Data::trailerUrl)),
        .trailerKey = cachedText(&MediaDetails::Data::trailerKey),
        .seasons = cached ? cached->seasons() : QList<SeriesSeasonDetails>{},
        .seasonNumber = item.seasonNumber(),
        .episodeNumber = item.episodeNumber(),
        .tags = !item.tags().isEmpty() ? item.tags() : (cached ? cached->tags() : QStringList{}),
        .contentRating = own(item.contentRating(), cachedText(&MediaDetails::Data::contentRating)),
        .studio = own(item.studio(), cachedText(&MediaDetails::Data::studio)),
        .originalTitle = own(item.originalTitle(), cachedText(&MediaDetails::Data::originalTitle)),
        .releaseDate = own(item.releaseDate(), cachedText(&MediaDetails::Data::releaseDate)),
        .updatedAt = m_lib.clock().now(),
    });
}

// ---- loading ----

QCoro::Task<std::optional<MediaDetails>> DetailsCache::loadMediaDetails(MediaItem item, bool forceRefresh) {
    const StallMarks marks;
    LivenessToken alive = m_lib.livenessToken();
    // 1. An Xtream film without TMDB id or plot is completed from its server first.
    if (item.origin() == MediaOrigin::iptvXtream && item.kind() == MediaKind::vod &&
        (!item.tmdbId() || !item.plot() || item.plot()->isEmpty() || forceRefresh)) {
        // The enriched item replaces the local one, so ids found here also shape the cache keys
        // and the merge further down.
        item = co_await m_lib.details().enrichment().enrichVodItem(item);
        if (!alive) co_return std::nullopt;
    }
    // 2. The cache, unless refreshed.
    if (!forceRefresh) {
        // Unlike detailsFor, this leaves out the stream id, and also the item id when a details id
        // is set. A record known only under those keys does not stop the load.
        QStringList keys{item.detailsId().value_or(item.id())};
        if (item.tmdbId())
            keys << kTmdbMovie + QString::number(*item.tmdbId()) << kTmdbTv + QString::number(*item.tmdbId());
        if (item.simklId()) keys << simklKeys(*item.simklId());
        if (item.traktId()) keys << traktKeys(*item.traktId());
        // A catalogue series is served from the cache only with its seasons.
        const bool needsSeasons =
            item.origin() == MediaOrigin::customCatalog && item.kind() == MediaKind::series;
        const DetailsSnapshot map = m_map;
        for (const QString& key : std::as_const(keys)) {
            const auto it = map->constFind(key);
            if (it == map->constEnd()) continue;
            // A record without seasons is passed over, not taken as a miss for the whole search: a
            // later key may still hold one with them.
            if (needsSeasons && it->seasons().isEmpty()) continue;
            co_return *it;
        }
    }
    // 3. The item's own source.
    std::optional<MediaDetails> source;
    // An episode the catalogue already resolved (its season's answer gave its stream) is not
    // asked for on its own.
    const auto resolvedEpisode = [&] {
        if (!item.isEpisode()) return false;
        // Looks in the episode cache only, so the check itself sends no request. An episode that
        // still needs its playback resolved does not count.
        const std::optional<SeriesEpisode> resolved = m_lib.details().episodes().customCatalogEpisodeCached(
            customCatalogEpisodeCacheKey(item.sourceId(), item.id()));
        return resolved && !resolved->needsPlaybackResolve();
    };
    if (item.origin() == MediaOrigin::customCatalog && !resolvedEpisode()) {
        source = co_await m_lib.details().series().ensureCustomCatalogDetails(item);
        if (!alive) co_return std::nullopt;
    }
    // Reached only while no source record was found. The item must name both its server item and
    // its source, and that source must still be known and be a media server.
    if (!source && item.serverItemId() && item.sourceId()) {
        const std::optional<IptvSource> server = m_lib.sources().sourceById(*item.sourceId());
        if (server && isMediaServer(server->type()) && server->type() != IptvSourceType::xmltv) {
            try {
                MediaServerClient& client = m_lib.sources().clientFor(server->type());
                MediaServerSession session = co_await m_lib.sources().sessionFor(*server);
                if (!alive) co_return std::nullopt;
                source = co_await client.details(*server, session, *item.serverItemId());
            } catch (const std::exception& e) {
                // The record made from the item's own fields stands in.
                logD(u"details",
                     u"media-server details failed item=" + item.id() + u": " + QString::fromUtf8(e.what()));
                source.reset();
            }
            // Checked after the try block, so it covers a details request that failed as well as
            // one that succeeded.
            if (!alive) co_return std::nullopt;
        }
    }
    // The last resort. An item with none of these fields leaves the source empty, and then only a
    // provider's record can give a result.
    if (!source && hasOwnMetadata(item)) source = detailsFromItem(item);
    // 4. The chosen provider's record over the source's.
    if (std::optional<MediaDetails> overlaid =
            co_await m_lib.details().enrichment().providerOverlay(item, source)) {
        if (!alive) co_return std::nullopt;
        // Cached without a notification, because applying the record to the library's copies sends
        // one when it changes any of them.
        co_await cacheDetails(*overlaid, false);
        if (!alive) co_return std::nullopt;
        co_await applyDetailsToCatalog(item, *overlaid);
        co_return overlaid;
    }
    if (!alive) co_return std::nullopt;
    // 5. Cached and merged onto the library's copies.
    if (!source) co_return std::nullopt;
    // The same order as for a provider's record: the cache is filled first, so listeners told by
    // the next step already find the details there.
    co_await cacheDetails(*source, false);
    if (!alive) co_return std::nullopt;
    co_await applyDetailsToCatalog(item, *source);
    co_return source;
}

// ---- write-behind ----

DetailsMap DetailsCache::newestRecords(const DetailsMap& map, qsizetype limit) {
    if (map.size() <= limit) return map;
    // A negative limit is treated as zero and keeps nothing; below zero, the iterator arithmetic
    // further down would leave the vector.
    limit = std::max<qsizetype>(limit, 0);
    // Each record's time and place in the map: newest first, and among equal times the earlier
    // place, as a stable sort by time would keep them. Only the kept set is needed, not its order.
    std::vector<std::pair<int64_t, qsizetype>> order;
    order.reserve(size_t(map.size()));
    qsizetype place = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it, ++place) {
        const std::optional<DateTime>& at = it.value().updatedAt();
        // A record without a time gets the smallest value and so is the first to be dropped.
        order.emplace_back(at ? at->micros() : std::numeric_limits<int64_t>::min(), place);
    }
    // Puts the newest records in front without sorting the rest. With times 5, 9, 9 and none at
    // places 0 to 3, a limit of 2 keeps places 1 and 2, and a limit of 1 keeps place 1. Comparing
    // places on equal times leaves no ties, so the kept set is the same on each run.
    std::nth_element(order.begin(), order.begin() + limit, order.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // Marks the kept places, so the second walk can test each record by position alone.
    std::vector<bool> kept(size_t(map.size()), false);
    for (qsizetype i = 0; i < limit; ++i)
        kept[size_t(order[size_t(i)].second)] = true;
    // In the map's order, each record goes in at the end: no key comparisons.
    DetailsMap out;
    place = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it, ++place)
        if (kept[size_t(place)]) out.insert(out.cend(), it.key(), it.value());
    return out;
}

// Static, with all it needs passed by value, so it uses no member of the cache while it waits. The
// persistence is a bare pointer, which the caller must keep alive until the task ends.
QCoro::Task<> DetailsCache::writeSnapshot(LibraryPersistence* persistence,
                                          std::shared_ptr<LibraryStore> store, DetailsSnapshot snapshot,
                                          bool storedRead) {
    // Until the stored section was read, it is read first: a damaged one is copied aside before
    // this write replaces it, and its records are kept under the new ones.
    std::optional<DetailsMap> stored;
    if (!storedRead && store) stored = co_await store->loadDetailsCache();
    DetailsMap out;
    // A small snapshot with nothing stored to merge skips the worker. Otherwise the merge and the
    // trim both touch every record and are done off the loop.
    if (stored || snapshot->size() > kSavedRecords) {
        out = co_await zelvCompute(
            [snapshot, stored = std::move(stored)]() mutable {
                // Trimmed after the merge, so the limit holds for stored and current records
                // together, and for a key in both the current one is written.
                DetailsMap all = stored ? underlay(std::move(*stored), *snapshot) : *snapshot;
                return newestRecords(all, kSavedRecords);
            },
            QStringLiteral("details-trim"));
    } else {
        out = *snapshot;
    }
    co_await persistence->saveDetailsCache(std::move(out));
}

std::function<QCoro::Task<>(LibraryPersistence&)> DetailsCache::persistWrite() const {
    // Captures the map as it is now: changes made after this call belong to a later write. The
    // lambda is not a coroutine itself; it hands its captures to writeSnapshot, whose frame owns
    // copies, so the task does not depend on the function object.
    return [snapshot = m_map, storedRead = m_storedRead, store = m_lib.storePtr()](LibraryPersistence& p) {
        return writeSnapshot(&p, store, snapshot, storedRead);
    };
}

QCoro::Task<> DetailsCache::saveNow() {
    // The local handle keeps the persistence alive through the wait, as writeSnapshot holds only a
    // pointer to it.
    std::shared_ptr<LibraryPersistence> persistence = m_lib.persistence();
    co_await persistWrite()(*persistence);
}

QCoro::Task<> DetailsCache::dispose() {
    // With no unsaved change there is nothing to write, and the stored section is left as it is.
    if (!m_lib.dirtyPersistTargets().contains(PersistTarget::detailsCache)) co_return;
    // Written here: the flush that follows has nothing left of it to write.
    m_lib.forgetDirty(PersistTarget::detailsCache);
    std::shared_ptr<LibraryPersistence> persistence = m_lib.persistence();
    try {
        co_await persistWrite()(*persistence);
    } catch (const std::exception& e) {
        // The failure is logged and not passed on, so the rest of the disposal can go ahead.
        logW(u"library", u"persist detailsCache failed: " + QString::fromUtf8(e.what()));
    }
}

} // namespace zelv
