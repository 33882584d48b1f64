#pragma once

// The on-demand groups (the category names sources file their titles under) with their items,
// for the catalogue browse and the category screens; beside them the home shelves' short
// candidate lists of films and series, the film and series shelves built from them, and the
// home screen's catalogue group rows.
//
// Two builders: while the titles live in memory, the index is built from the in-memory cache in
// slices on the loop; once the catalogue database is in use, from its group counts merged with
// what memory holds. The database rebuild runs once at a time (one more pass when asked during a
// run) and is held back while a sync job writes the catalogue, while a manual sync holds the
// focus, or while a guide load runs in this process; the abort flag stops it at its next phase.

#include "base/ordered_map.h"
#include "foundation/async/promise.h"
#include "ingest/rules/vod_home_order.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace zelv {

class LibraryProvider;
class SyncScheduler;
struct LibraryContext;
struct VodGroupCount;

// One group row of the home screen: its title (the group as the source spells it) and items.
struct CatalogGroupPreview {
    QList<MediaItem> items{};
    QString title{};
};

class VodGroupIndex final : public QObject {
    Q_OBJECT

public:
    using GroupMap = OrderedMap<QList<MediaItem>>;

    static constexpr int kPreviewScanCap = 2500;
    static constexpr int kBucketScanCap = 8000;
    static constexpr int kGroupRows = 4;
    static constexpr int kGroupRowItems = 12;
    static constexpr int kGroupRowMinItems = 3;
    static constexpr int kEnsureBuildRounds = 8;
    // Groups whose titles the database pass reads for the group rows (memory holds none of them).
    static constexpr int kSampledGroups = 8;

    VodGroupIndex(LibraryContext& ctx, LibraryProvider& lib);
    ~VodGroupIndex() override;

    // ---- the index ----
    // Group name to items ("" for items without a group); none before the first build.
    const std::optional<GroupMap>& vodGroupIndex() const { return m_vodGroupIndex; }
    // Built for the current vodRevision.
    bool vodGroupIndexCurrent() const;
    bool vodGroupIndexBuilding() const { return m_vodGroupIndexBuilding; }
    int vodPreviewRevision() const { return m_vodPreviewRevision; }
    void bumpVodPreviewRevision() { ++m_vodPreviewRevision; }
    const std::optional<QList<MediaItem>>& vodMoviePreviews() const { return m_vodMoviePreviews; }
    const std::optional<QList<MediaItem>>& vodSeriesPreviews() const { return m_vodSeriesPreviews; }

    // One refreshed item takes its old entry's place in its group's list (the item's group, else
    // the old entry's), or joins the list's end; a group the index has no list for stays out.
    void replaceIndexedItem(const MediaItem& item, const std::optional<MediaItem>& previous);
    // Starts the in-memory build unless it runs, the index is current or memory holds nothing.
    void scheduleVodGroupIndexBuild();
    // Completes with the last started in-memory build; none before the first.
    std::optional<Promise<>> vodGroupIndexBuild() const { return m_vodGroupIndexBuild; }

    // The database rebuild: the running one's future (a pass more is asked for), or a completed
    // one when it is held back (the post-hydrate indexes are then left pending).
    QCoro::Task<> rebuildVodGroupIndexCoalesced();
    // The same, for callers that do not wait.
    void requestVodGroupIndexRebuild() { Q_UNUSED(startRebuildCoalesced()); }
    bool vodGroupIndexRebuildRunning() const { return m_vodGroupIndexRebuild.has_value(); }
    bool vodGroupIndexAbort() const { return m_vodGroupIndexAbort; }
    // Stops database group-index work at its next phase; new runs wait for the flag to clear.
    void setVodGroupIndexAbort() { m_vodGroupIndexAbort = true; }
    void clearVodGroupIndexAbort() { m_vodGroupIndexAbort = false; }
    // A manual sync: the abort and no pass more.
    void abortForManualSync();
    // A guide load in this process, a manual sync's focus hold or the catalogue's writer.
    bool rebuildHeldBack() const;

    // As current as it can be made now (hydrates first).
    QCoro::Task<> ensureVodGroupIndex();

    // ---- the home shelves ----
    // The film (or series) tiles of a home shelf, one per family; the same list while nothing
    // it depends on changed.
    QList<MediaItem> vodPreview(int limit, bool series);
    // The film and series candidates from the database (the database only).
    QCoro::Task<> refreshVodHomePreviewsFromDb();
    // Titles of the groups the rows would show first, read from the database (the database only).
    QCoro::Task<> refreshCatalogGroupSamplesFromDb(QList<VodGroupCount> counts);
    // At most 4 group rows, each of at most 12 titles not in excludeIds (3 at least).
    QList<CatalogGroupPreview> catalogGroupPreviews(const QSet<QString>& excludeIds);
    // The sorted group buckets behind the rows (cached while their inputs stay).
    QList<CatalogGroupBucket> catalogGroupBuckets();

    // What an on-demand content change makes stale: the index, the candidates and the caches.
    void onVodCacheTouched();
    // The home caches only (the shelves are rebuilt).
    void dropHomeCaches();

Q_SIGNALS:
    // The home shelves built from the index or the candidates are stale.
    void homeShelvesReset();

private:
    struct PreviewKey {
        bool series = false;
        int limit = 0;
        int vodRevision = 0;
        int previewRevision = 0;
        int64_t catalogStamp = 0;
        qsizetype catalogSize = 0;
        int sourcesRevision = 0;
        QStringList langs{};
        QString lockStamp{};
        bool operator==(const PreviewKey&) const = default;
    };
    struct BucketsKey {
        int64_t catalogStamp = 0;
        qsizetype catalogSize = 0;
        int vodRevision = 0;
        int sourcesRevision = 0;
        int samplesRevision = 0;
        QStringList langs{};
        bool operator==(const BucketsKey&) const = default;
    };
    struct PreviewCache {
        PreviewKey key{};
        QList<MediaItem> items{};
    };

    QCoro::Task<> finishVodGroupIndexBuild(QStringList langs, int revision);
    static QCoro::Task<> settle(QCoro::Task<> work, Promise<> done);
    Promise<> startRebuildCoalesced();
    QCoro::Task<> runVodGroupIndexRebuild(uint64_t run);
    QCoro::Task<> ensureVodGroupIndexFromDb();
    // The shelves' candidates, then the group rows' samples.
    QCoro::Task<> refreshHomeRowsFromDb(QList<VodGroupCount> counts);
    void invalidateHomeShelfCaches();
    SyncScheduler& scheduler() const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;

    std::optional<GroupMap> m_vodGroupIndex;
    std::optional<int> m_vodGroupIndexRevision;
    std::optional<QList<MediaItem>> m_vodMoviePreviews;
    std::optional<QList<MediaItem>> m_vodSeriesPreviews;
    int m_vodPreviewRevision = 0;
    bool m_vodGroupIndexBuilding = false;
    // The futures are promises set before their work starts, so a call the work makes at once
    // already finds it running.
    std::optional<Promise<>> m_vodGroupIndexBuild;
    std::optional<Promise<>> m_vodGroupIndexRebuild;
    uint64_t m_rebuildRun = 0;
    bool m_vodGroupIndexRerun = false;
    bool m_vodGroupIndexAbort = false;
    std::optional<PreviewCache> m_vodMoviePreviewCache;
    std::optional<PreviewCache> m_vodSeriesPreviewCache;
    QList<CatalogGroupBucket> m_dbGroupSamples;
    int m_dbGroupSamplesRevision = 0;
    std::optional<QList<CatalogGroupBucket>> m_catalogGroupBucketsCache;
    std::optional<BucketsKey> m_catalogGroupBucketsKey;
    // Outlives the buckets' cache: its entries answer for titles, whatever else changed.
    CatalogGroupBucketMemo m_bucketMemo;
};

} // namespace zelv
