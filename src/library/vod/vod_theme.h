#pragma once

// The on-demand catalogue of the library: the in-memory cache, the on-demand database's switch,
// its count, revisions and the sources it holds rows for, the sync's writes into it, and the
// operations of the on-demand fetch, warm-up and indexes, which are not built yet (each logs
// once and answers "nothing to do").

#include "models/iptv_source.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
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

namespace zelv {

class LibraryProvider;
struct LibraryContext;
struct VodIngestPlan;

class VodTheme final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool useVodDb READ useVodDb NOTIFY vodChanged)
    Q_PROPERTY(int vodRevision READ vodRevision NOTIFY vodChanged)
    Q_PROPERTY(qint64 vodCacheCount READ vodCacheCount NOTIFY vodChanged)

public:
    VodTheme(LibraryContext& ctx, LibraryProvider& lib);

    // The on-demand catalogue lives in its database (switched on once, never off).
    bool useVodDb() const { return m_useVodDb; }
    bool vodHydrated() const { return m_vodHydrated; }
    int vodRevision() const { return m_vodRevision; }
    int vodDbRevision() const { return m_vodDbRevision; }
    // Rows in the on-demand database while it is on, else the in-memory cache's size.
    int64_t vodCacheCount() const { return m_useVodDb ? m_vodDbCount : m_vodStreamCache.size(); }
    // Enabled sources with on-demand rows in the database (Xtream only with on-demand on).
    const QSet<QString>& vodDbSourceIds() const { return m_vodDbSourceIds; }
    // The in-memory on-demand cache, item id to item.
    const QHash<QString, MediaItem>& vodStreamCache() const { return m_vodStreamCache; }
    void setVodStreamCache(QHash<QString, MediaItem> cache);
    // Keeps only the items of no source or of a source in `known`.
    void pruneVodStreamCache(const QSet<QString>& known);
    void dropVodStreamCacheOfSource(const QString& sourceId);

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
    // A removal's delete of the source's rows; fails when the database refuses it.
    QCoro::Task<> dropRemovedSourceRows(QString sourceId);

    // ---- not built yet: the on-demand fetch, warm-up, indexes and recommendations ----
    // The forced fetch after a manual sync.
    QCoro::Task<> prefetchXtreamOnDemand(IptvSource source);
    QCoro::Task<> prefetchStalkerOnDemand(IptvSource source);
    // A cache read cold from disk wants the idle warm-up; the warm-up clears it.
    bool needsIdleVodWarm() const { return m_needsIdleVodWarm; }
    void setNeedsIdleVodWarm(bool needed) { m_needsIdleVodWarm = needed; }
    void scheduleIdleVodWarm(const QString& reason);
    void clearVodGroupIndexAbort();
    // The index work after a plan was applied.
    void onVodPlanApplied(const QString& sourceId);
    bool vodVariantIndexBuilding();
    bool hasVodVariantIndex();
    void cancelVodVariantIndexResume();
    // blurredFor: how long the window was away (none after a return to the foreground).
    void scheduleDeferredVodVariantIndexResume(const QString& reason,
                                               std::optional<std::chrono::milliseconds> blurredFor);
    // A hydrated cache leaves its indexes to build; running them clears this.
    bool postHydrateIndexesPending() const { return m_postHydrateIndexesPending; }
    void setPostHydrateIndexesPending(bool pending) { m_postHydrateIndexesPending = pending; }
    // Clears the group-index abort flag and runs the post-hydrate indexes.
    void runPostHydrateIndexes();
    void scheduleHomeFamilyHydratePump();
    QCoro::Task<> maybeMigrateVodJsonToDb();
    QCoro::Task<> pruneVodCacheToKnownSources();
    QCoro::Task<> refreshVodDbGroupCache();
    bool hasVodCacheFor(const QString& sourceId);
    void ensureRemoteRecommendations();

    // How many sources carry the film or series family of the item (1 for one of its own).
    int vodFamilySourceCount(const MediaItem& item);
    // The category pages kept in memory empty.
    void clearVodCategoryItems();
    // Stops the source's on-demand fetch (its removal).
    void stopSourceWork(const QString& sourceId);

Q_SIGNALS:
    void vodChanged();
    // Each call of an operation that is not built yet: its name and its arguments as text.
    void notBuiltReached(const QString& member, const QStringList& args);

private:
    QCoro::Task<> undoWriteOfRemovedSource(QString sourceId);
    void bumpVodRevisions(bool db);
    void notBuilt(const QString& member, const QStringList& args = {});

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    bool m_useVodDb = false;
    bool m_vodHydrated = false;
    bool m_postHydrateIndexesPending = false;
    bool m_needsIdleVodWarm = false;
    int m_vodRevision = 0;
    int m_vodDbRevision = 0;
    int64_t m_vodDbCount = 0;
    QSet<QString> m_vodDbSourceIds;
    QHash<QString, MediaItem> m_vodStreamCache;
};

} // namespace zelv
