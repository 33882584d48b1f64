#pragma once

// Where the on-demand titles live: in memory (restored from the side file) until the catalogue
// database is switched on, then in the database for good. Holds the switch, the count, the
// revisions, the sources and groups the database holds rows for, the sync's writes into it, the
// write-back of what memory holds, and the hydrate that makes the cache ready after start.
//
// Only a plan, a dump or a category fetch replaces a source's rows; the write-back of memory and
// the switch only add, so a few items held in memory never shrink a large source.

#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/async/shared_task.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "storage/vod/vod_stream_cache_file.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zelv {

class LibraryProvider;
class LoopTimer;
struct LibraryContext;
struct VodIngestPlan;

class VodStore final : public QObject {
    Q_OBJECT

public:
    static constexpr int kHydrateSliceItems = 400;
    static constexpr std::chrono::milliseconds kHydrateSlicePause{1};
    static constexpr std::chrono::milliseconds kPostHydrateSettle{4000};
    static constexpr std::chrono::milliseconds kPostHydrateIndexDelay{2000};
    // Rows of no known source keep this id in the database.
    static inline const QString kUnknownSourceId = QStringLiteral("__unknown__");
    static inline const QString kLocalSourceId = QStringLiteral("__local__");

    VodStore(LibraryContext& ctx, LibraryProvider& lib);
    ~VodStore() override;

    // The on-demand catalogue lives in its database (switched on once, never off).
    bool useVodDb() const { return m_useVodDb; }
    bool vodHydrated() const { return m_vodHydrated; }
    int vodRevision() const { return m_vodRevision; }
    int vodDbRevision() const { return m_vodDbRevision; }
    int vodDbGroupsRevision() const { return m_vodDbGroupsRevision; }
    // Rows in the on-demand database while it is on, else the in-memory cache's size.
    int64_t vodCacheCount() const { return m_useVodDb ? m_vodDbCount : m_vodStreamCache.size(); }
    // Enabled sources with on-demand rows in the database (Xtream only with on-demand on).
    const QSet<QString>& vodDbSourceIds() const { return m_vodDbSourceIds; }
    void noteVodDbSource(const QString& sourceId, bool hasRows);
    // Source id to the names of its film (series) groups in the database.
    const QHash<QString, QSet<QString>>& vodDbMovieGroups() const { return m_vodDbMovieGroups; }
    const QHash<QString, QSet<QString>>& vodDbSeriesGroups() const { return m_vodDbSeriesGroups; }

    // The sources an on-demand read may see: the given keys, else the contributing sources whose
    // on-demand content is visible, in source order. None (no restriction) while the source list
    // was not read yet and nothing contributes.
    std::optional<QStringList>
    vodAllowedSourceIds(const std::optional<QSet<QString>>& sourceKeys = std::nullopt) const;

    // The in-memory on-demand cache, item id to item.
    const QHash<QString, MediaItem>& vodStreamCache() const { return m_vodStreamCache; }
    void setVodStreamCache(QHash<QString, MediaItem> cache);
    // Keeps only the items of no source or of a source in `known`.
    void pruneVodStreamCache(const QSet<QString>& known);
    void dropVodStreamCacheOfSource(const QString& sourceId);
    // The source has films or series in memory, or rows in the database while it is on.
    bool hasVodCacheFor(const QString& sourceId) const;
    // Whether database reads leave adult rows out: the lock's hide-adult switch while it loads,
    // then only while a PIN is set and the session is locked; false without a lock.
    bool parentalExcludeAdult() const;

    // A change of on-demand content: the revision moves and what was derived from it goes (the
    // home shelves hear it through homeShelvesReset). Notifies nothing.
    void touchVodCache();
    // A database content change: both revisions move, the derived caches go, and the screens
    // hear of it.
    void bumpVodRevisions(bool db);
    // One refreshed item goes into memory without invalidating anything (the revision stays):
    // its search haystack, when built for this revision, and its group's list are replaced in
    // place.
    void replaceVodCacheItem(const MediaItem& item);
    // One item only remembered: nothing derived changes and nothing is written back.
    void rememberVodCacheItem(const MediaItem& item) { m_vodStreamCache.insert(item.id(), item); }
    // Writes memory back: with the database its films and series are upserted (never deleted),
    // without it the side file is rewritten.
    QCoro::Task<> persistVodCache();
    // The same write for the write-behind flush: what memory holds is copied out now, and the
    // task needs nothing of the library once started (dispose hands it to the owner). With the
    // database it only upserts.
    QCoro::Task<> writeBackForFlush();

    // The sync's writes; they leave everything in memory while the on-demand database is off. A
    // source removed meanwhile has its rows deleted again, and the write throws
    // SourceRemovedDuringSync.
    QCoro::Task<> applyVodPlan(std::shared_ptr<VodIngestPlan> plan, bool replace, QString sourceId);
    // count: catalogue rows written, -1 when nothing was taken; rest: what stays in the catalogue.
    struct ImportedVodTake {
        int64_t count = -1;
        QList<MediaItem> rest{};
    };
    QCoro::Task<ImportedVodTake> takeImportedVodToSqlite(QList<MediaItem> items, bool replace,
                                                         QString sourceId);
    QCoro::Task<> enableVodDb(QString reason);
    QCoro::Task<> refreshVodDbSourceIds();
    QCoro::Task<> refreshVodDbCountCache();
    // The count from the database (a total, never one job's rows), stored as its cached count.
    QCoro::Task<> recountVodDb();
    QCoro::Task<> refreshVodDbGroupCache();
    // A removal's delete of the source's rows; fails when the database refuses it.
    QCoro::Task<> dropRemovedSourceRows(QString sourceId);
    // Deletes the rows written for a source removed during the write; always throws
    // SourceRemovedDuringSync.
    QCoro::Task<> undoWriteOfRemovedSource(QString sourceId);

    // ---- the hydrate ----
    // Makes the cache ready: at once for a demand (no delay); a delayed one first waits at the
    // idle gate, which a demand opens. One runs at a time; later callers join it.
    QCoro::Task<> ensureVodDiskHydrated(std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    bool vodHydrateRunning() const { return m_vodDiskHydrate.has_value(); }
    bool vodHydrateIdleWaiting() const { return m_vodHydrateIdleWaiting; }
    // Ends the idle wait of a delayed hydrate now (nothing when none waits).
    void openIdleGate();
    // A source removal: a running hydrate stops without touching the cache.
    void bumpVodHydrateEpoch() { ++m_vodHydrateEpoch; }
    int vodHydrateEpoch() const { return m_vodHydrateEpoch; }
    // Switches to the database when it holds rows, else moves the side file into it once.
    QCoro::Task<> maybeMigrateVodJsonToDb();
    // Drops the on-demand items and rows of sources that are no longer listed; only after the
    // list was read. True when something went.
    QCoro::Task<bool> pruneVodCacheToKnownSources();
    // The side file could not be read on the last try (its bytes were kept aside).
    bool vodSideFileUnreadable() const { return m_sideFileUnreadable; }

Q_SIGNALS:
    void vodChanged();
    // What the home shelves built from on-demand content is stale.
    void homeShelvesReset();
    // touchVodCache: everything derived from the on-demand cache is stale.
    void vodCacheTouched();
    // A hydrate started or ended (the screens' loading state).
    void loadingChanged();

private:
    QCoro::Task<> hydrateBody(std::chrono::milliseconds delay);
    QCoro::Task<> runVodDiskHydrate(std::chrono::milliseconds delay);
    QCoro::Task<> finishVodDiskHydrateViaDb(int epoch, QElapsedTimer watch);
    QCoro::Task<> waitAtIdleGate(std::chrono::milliseconds delay);
    QCoro::Task<> waitForSourceList();
    // The side file's items of every listed source; fails (after keeping the bytes aside)
    // when the file can't be read.
    QCoro::Task<QList<MediaItem>> readSideFile();
    QSet<QString> knownSourceIds() const;
    bool sourceListRead() const;
    void schedulePostHydrateFollowups();
    QCoro::Task<> postHydrateFollowups(LivenessToken alive, uint64_t generation);
    QCoro::Task<> upsertMemoryIntoDb();
    QString queueText() const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    VodStreamCacheFile m_sideFile;
    bool m_useVodDb = false;
    bool m_vodHydrated = false;
    int m_vodRevision = 0;
    int m_vodDbRevision = 0;
    int m_vodDbGroupsRevision = 0;
    int64_t m_vodDbCount = 0;
    QSet<QString> m_vodDbSourceIds;
    QHash<QString, QSet<QString>> m_vodDbMovieGroups;
    QHash<QString, QSet<QString>> m_vodDbSeriesGroups;
    QHash<QString, MediaItem> m_vodStreamCache;

    std::optional<SharedTask<>> m_vodDiskHydrate;
    std::optional<Promise<>> m_vodHydrateIdleGate;
    bool m_vodHydrateIdleWaiting = false;
    int m_vodHydrateEpoch = 0;
    bool m_sideFileUnreadable = false;
    uint64_t m_followupGeneration = 0;
    std::vector<Promise<>> m_sourceListWaiters;
};

} // namespace zelv
