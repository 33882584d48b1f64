#pragma once

// The details of titles the library has fetched or been given, their cache and its write-behind.
//
// The cache is one immutable map behind a shared pointer: every write builds a new map and
// swaps it in, so a reader holding the snapshot across an await keeps a consistent view, and the
// pointer is the identity other caches stamp themselves with. The stored section is read during
// the deferred start-up; a write that comes first reads it itself, so damaged stored text is
// copied aside before anything overwrites it and stored records are never lost.

#include "models/media_details.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class LibraryPersistence;
class LibraryProvider;
class LibraryStore;
struct LibraryContext;

using DetailsMap = QMap<QString, MediaDetails>;
using DetailsSnapshot = std::shared_ptr<const DetailsMap>;

class DetailsCache final : public QObject {
    Q_OBJECT

public:
    // The stored section keeps the newest records (by updatedAt); it is a cache.
    static constexpr qsizetype kSavedRecords = 5000;

    DetailsCache(LibraryContext& ctx, LibraryProvider& lib);
    ~DetailsCache() override;

    // ---- the map ----
    const DetailsMap& detailsCache() const { return *m_map; }
    // The current map itself: its pointer changes with every write.
    const DetailsSnapshot& snapshot() const { return m_map; }
    // Assigns the map: no save, no notification.
    void setDetailsCache(DetailsMap cache);
    void setDetailsCache(DetailsSnapshot cache);
    // The start-up's read of the stored section: its records go under the ones written since.
    void installStored(DetailsMap stored);
    bool storedRead() const { return m_storedRead; }
    // The record made for one item goes (the item was removed).
    void dropItem(const QString& itemId);

    // Every key one record is filed under: its id, its item id, its Simkl and Trakt forms.
    static QStringList keysFor(const MediaDetails& details);
    // Stores the record under all its keys and schedules the save; tells the screens when asked.
    QCoro::Task<> cacheDetails(MediaDetails details, bool notify = true);
    // The existing map itself when nothing comes in; else the existing entries, then each incoming
    // one, then each incoming record again under its own id and its item id. A catalogue's record
    // never replaces one a metadata provider made, nor one made for another item, and never
    // claims a provider's key.
    static DetailsSnapshot mergeCatalogDetails(const DetailsSnapshot& existing, const DetailsMap& incoming);
    // The same merge into the cache, built on a worker: a catalogue's tens of thousands of records
    // would hold the loop. A write that lands meanwhile is merged over again. No save, no
    // notification.
    QCoro::Task<> mergeCatalogDetailsOffLoop(DetailsMap incoming);
    // The cached record of an item: its details id, id, stream id, then its TMDB, Simkl and Trakt
    // keys.
    std::optional<MediaDetails> detailsFor(const MediaItem& item) const;
    // "<source>|ep|<episode>": the key of a resolved custom-catalogue episode.
    static QString customCatalogEpisodeCacheKey(const std::optional<QString>& sourceId,
                                                const QString& episodeId);

    // ---- items ----
    // The item under that id in the library's lists (catalogue over local media over history
    // over the watchlist over the category items), the on-demand cache, the search family
    // overlay, then the completed downloads.
    std::optional<MediaItem> itemById(const QString& id);
    // The first catalogue item under that id, from the same index.
    std::optional<MediaItem> firstCatalogItem(const QString& id);
    // How often the id index was built (it is built again only when one of its lists changed).
    int itemIndexBuilds() const { return m_itemIndexBuilds; }
    // Merges the details onto every library copy of the item; families are regrouped when its
    // TMDB or IMDb id changed.
    QCoro::Task<> applyDetailsToCatalog(MediaItem item, MediaDetails details);
    // A details record made from the item's own fields (and what the cache already has for it).
    MediaDetails detailsFromItem(const MediaItem& item) const;
    // Whether the item carries any metadata of its own worth a record.
    static bool hasOwnMetadata(const MediaItem& item);

    // ---- loading ----
    // The details of a title: the Xtream top-up, the cache, the source, the metadata provider;
    // cached and merged onto the library's copies. None when nothing is known of it.
    QCoro::Task<std::optional<MediaDetails>> loadMediaDetails(MediaItem item, bool forceRefresh = false);

    // ---- write-behind ----
    // The flush's write of the current map: what it needs is copied now; the trim to the newest
    // records and the encode run on a worker.
    std::function<QCoro::Task<>(LibraryPersistence&)> persistWrite() const;
    // Writes the map now, through the same write.
    QCoro::Task<> saveNow();
    // Awaits a flush of the map when it has unsaved changes.
    QCoro::Task<> dispose();

    // The newest `limit` entries (by updatedAt, a record without one counts as oldest); the map
    // itself when it holds no more. Pure; any thread.
    static DetailsMap newestRecords(const DetailsMap& map, qsizetype limit);

private:
    static QCoro::Task<> writeSnapshot(LibraryPersistence* persistence, std::shared_ptr<LibraryStore> store,
                                       DetailsSnapshot snapshot, bool storedRead);
    std::optional<MediaDetails> lookup(const QStringList& keys) const;
    void rebuildItemIndexIfStale();

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    DetailsSnapshot m_map;
    bool m_storedRead = false;

    // The large lists and the user's small ones are indexed apart: a progress tick replaces the
    // history, and must not cost a rebuild over the whole catalogue.
    struct LargeIndexStamps {
        int64_t catalog = -1, categoryItems = -1;
        bool operator==(const LargeIndexStamps&) const = default;
    };
    struct SmallIndexStamps {
        int64_t localMedia = -1, history = -1, watchlist = -1;
        bool operator==(const SmallIndexStamps&) const = default;
    };
    QHash<QString, MediaItem> m_catalogIndex, m_categoryIndex, m_ownIndex;
    // The first catalogue item of an id the catalogue lists more than once (the index keeps the
    // last).
    QHash<QString, MediaItem> m_catalogFirst;
    std::optional<LargeIndexStamps> m_largeIndexStamps;
    std::optional<SmallIndexStamps> m_smallIndexStamps;
    int m_itemIndexBuilds = 0;
};

} // namespace zelv
