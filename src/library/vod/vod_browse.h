#pragma once

// The catalogue tab's reads: the film and series categories unified over the sources' lists and
// the groups the titles carry, the fetch of one category a shelf finds empty (three at a time,
// one per source, kind and category), the shelf samples and catalogue pages (from memory or the
// catalogue database, topped up with the catalogue list's titles, one tile per family), and the
// browse preferences of the profile with the genre choices.
//
// A "load more" (the same page asked again with a larger limit while the catalogue did not
// change) reads on from the last row it had, never again from the first.

#include "foundation/async/shared_task.h"
#include "ingest/rules/catalog_browse.h"
#include "models/catalog_browse_prefs.h"
#include "models/iptv_category.h"
#include "models/iptv_source.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "storage/vod/vod_catalog_db.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace zelv {

class AsyncSemaphore;
class LibraryProvider;
struct LibraryContext;

// The optional arguments of the shelf samples.
struct VodShelfOptions {
    std::optional<CatalogBrowsePrefs> browse{};
    std::optional<bool> series{};
    std::optional<QString> sourceKey{};
    std::optional<QSet<QString>> sourceKeys{};
};

class VodBrowse final : public QObject {
    Q_OBJECT

public:
    static constexpr int kCategorySlots = 3;
    // Above this many titles a fetched category goes to the database even from memory.
    static constexpr int kCategoryDbThreshold = 400;
    static constexpr int kMemoryMergeSlice = 120;
    // Without an index, memory is scanned only up to this many cached titles.
    static constexpr int kMemoryScanLimit = 2500;
    static constexpr int kShelfRowCap = 96;
    static constexpr int kShelfHideWatchedFetch = 200;
    static constexpr int kPageRowFloor = 1500;
    static constexpr int kPageTopUpFloor = 80;
    static constexpr int kGenreOptionCap = 48;
    static constexpr int kRevalidateHours = 24;
    static inline const QString kMadeCategoryPrefix = QStringLiteral("catalog-group:");

    VodBrowse(LibraryContext& ctx, LibraryProvider& lib);
    ~VodBrowse() override;

    // ---- categories ----
    // One per name whatever its case or source, sorted by name, through the parental lock.
    QList<IptvCategory> vodCategories();
    QList<IptvCategory> seriesCategories();
    bool onDemandCategoryMatchesSource(const IptvCategory& category, bool series, const QString& sourceId);
    bool hasOnDemandInGroup(const QString& group, std::optional<bool> series, const QString& sourceId);
    // Fetches the category's rows from its source when neither memory nor the database has a
    // title of it; a made category, a held focus and a busy catalogue writer end it quietly.
    QCoro::Task<> ensureVodCategoryAvailable(IptvCategory category);
    int vodCategorySlotsInUse() const;
    int vodCategorySlotWaiters() const;
    int vodCategoryFetchesRunning() const { return int(m_fetches.size()); }

    // The on-demand items loaded category by category.
    const QList<MediaItem>& vodCategoryItems() const { return m_vodCategoryItems; }
    void setVodCategoryItems(QList<MediaItem> items);
    // Each install of the category items is a new identity.
    int64_t vodCategoryItemsStamp() const { return m_vodCategoryItemsStamp; }
    void clearVodCategoryItems() { setVodCategoryItems({}); }

    // ---- browse preferences ----
    const CatalogBrowsePrefs& catalogBrowsePrefs() const { return m_prefs; }
    QCoro::Task<CatalogBrowsePrefs> loadCatalogBrowsePrefs();
    QCoro::Task<> setCatalogBrowsePrefs(CatalogBrowsePrefs prefs);

    // ---- shelves and pages ----
    QList<MediaItem> vodShelfSample(const QString& groupKey, int count, const VodShelfOptions& options = {});
    QCoro::Task<QList<MediaItem>> vodShelfSampleAsync(QString groupKey, int count,
                                                      VodShelfOptions options = {});
    QList<MediaItem> queryVodCatalog(const CatalogBrowsePrefs& prefs, const QString& groupKey, int limit,
                                     std::optional<bool> series,
                                     const std::optional<QSet<QString>>& sourceKeys);
    QCoro::Task<QList<MediaItem>> queryVodCatalogAsync(CatalogBrowsePrefs prefs, QString groupKey, int limit,
                                                       std::optional<bool> series,
                                                       std::optional<QSet<QString>> sourceKeys);
    QList<MediaItem> applyCatalogBrowseItems(const QList<MediaItem>& items, int limit,
                                             const CatalogBrowsePrefs& prefs);
    QStringList catalogItemExtraGenres(const MediaItem& item) const;
    // The TMDB popular and trending shelves rank titles; none until those shelves exist.
    CatalogPopularRank catalogPopularTmdbRank() const { return {}; }
    const CatalogWatchedIndex& catalogWatchedIndex();
    // The screens rebuild when it changes.
    size_t catalogBrowseStamp() const;
    QStringList catalogBrowseGenreOptions(bool series,
                                          const std::optional<QString>& categoryName = std::nullopt);
    QStringList allGenres();
    // Local media, then the catalogue list, then the completed downloads.
    const QList<MediaItem>& allContent();
    // Starts the sync of at most one stale source ("swr"), without waiting for it.
    void scheduleCatalogRevalidate(const std::optional<QSet<QString>>& sourceIds = std::nullopt);

    // ---- the steps, open to the benches and tests ----
    static VodCatalogOrder vodOrderForBrowse(const std::optional<CatalogBrowsePrefs>& prefs);
    QCoro::Task<QList<MediaItem>> pageVodFromDb(QString groupName, int limit, VodCatalogOrder order,
                                                std::optional<bool> series,
                                                std::optional<QSet<QString>> sourceKeys,
                                                bool forShelfSample = false);
    QList<MediaItem> mergeByoVodIntoPage(const QList<MediaItem>& page, int limit, const QString& groupName,
                                         std::optional<bool> series,
                                         const std::optional<QSet<QString>>& sourceKeys);
    // Database rows read by the pages since the start (a "load more" adds only the new ones).
    int64_t pageRowsRead() const { return m_pageRowsRead; }

Q_SIGNALS:
    void categoriesChanged();
    void browsePrefsChanged();

private:
    // What one database query has read so far.
    struct PageRun {
        QList<MediaItem> items{};
        std::optional<VodPageCursor> last{};
        bool exhausted = false;
    };

    size_t categoriesStampNow() const;
    void ensureCategoriesCache();
    QList<IptvCategory> unifiedOnDemandCategories(IptvCategoryKind kind) const;
    QList<IptvCategory> throughLock(const QList<IptvCategory>& categories) const;
    QCoro::Task<> fetchVodCategoryRows(IptvCategory category);
    QCoro::Task<> runVodCategoryFetch(IptvSource source, IptvCategory category);
    QCoro::Task<> writeFetchedCategory(IptvSource source, IptvCategory category, QList<MediaItem> items);
    bool sourceVisible(const std::optional<QString>& sourceId) const;
    bool lockHidesSource(const std::optional<QString>& sourceId) const;
    QString pageKey(const VodPageQuery& q) const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;

    std::optional<QList<IptvCategory>> m_vodCategories;
    std::optional<QList<IptvCategory>> m_seriesCategories;
    std::optional<size_t> m_categoriesStamp;
    QHash<QString, SharedTask<>> m_fetches;
    std::unique_ptr<AsyncSemaphore> m_slots;
    QList<MediaItem> m_vodCategoryItems;
    int64_t m_vodCategoryItemsStamp = 0;

    CatalogBrowsePrefs m_prefs = CatalogBrowsePrefs::defaults();
    bool m_prefsLoaded = false;
    std::optional<CatalogWatchedIndex> m_watchedIndex;
    size_t m_watchedIndexStamp = 0;

    std::optional<QStringList> m_allGenres;
    int64_t m_allGenresContentGeneration = -1;
    const void* m_allGenresDetailsKey = nullptr;
    qsizetype m_allGenresDetailsSize = -1;
    std::optional<QList<MediaItem>> m_allContent;
    int64_t m_allContentGeneration = 0;
    const void* m_allContentLocalKey = nullptr;
    int64_t m_allContentCatalogStamp = -1;
    qsizetype m_allContentLocalSize = -1;
    qsizetype m_allContentDownloads = -1;

    // The last database pages read, for a "load more" of the same query.
    QHash<QString, PageRun> m_pageRuns;
    int m_pageRunsRevision = -1;
    int64_t m_pageRowsRead = 0;
};

} // namespace zelv
