#pragma once

// The on-demand catalogue of the library, over its objects: the store (where titles live, the
// sync's writes, the hydrate), the prefetch (the Xtream and Stalker fetch, the idle warm), the
// families, the category browse, the group index with the home previews, and the catalogue
// locale. The members other themes call stand here as the theme's face.

#include "library/vod/catalog_locale.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_store.h"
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
    ~VodTheme() override;

    VodStore& store() const { return *m_store; }
    VodPrefetch& prefetch() const { return *m_prefetch; }
    VodFamilies& families() const { return *m_families; }
    VodBrowse& browse() const { return *m_browse; }
    VodGroupIndex& groups() const { return *m_groups; }
    CatalogLocale& locale() const { return *m_locale; }

    // ---- the store, as other themes reach it ----
    bool useVodDb() const { return m_store->useVodDb(); }
    bool vodHydrated() const { return m_store->vodHydrated(); }
    int vodRevision() const { return m_store->vodRevision(); }
    int vodDbRevision() const { return m_store->vodDbRevision(); }
    int64_t vodCacheCount() const { return m_store->vodCacheCount(); }
    const QSet<QString>& vodDbSourceIds() const { return m_store->vodDbSourceIds(); }
    const QHash<QString, MediaItem>& vodStreamCache() const { return m_store->vodStreamCache(); }
    void setVodStreamCache(QHash<QString, MediaItem> cache) { m_store->setVodStreamCache(std::move(cache)); }
    void pruneVodStreamCache(const QSet<QString>& known) { m_store->pruneVodStreamCache(known); }
    void dropVodStreamCacheOfSource(const QString& sourceId) {
        m_store->dropVodStreamCacheOfSource(sourceId);
    }
    bool hasVodCacheFor(const QString& sourceId) const { return m_store->hasVodCacheFor(sourceId); }
    QCoro::Task<> applyVodPlan(std::shared_ptr<VodIngestPlan> plan, bool replace, QString sourceId) {
        return m_store->applyVodPlan(std::move(plan), replace, std::move(sourceId));
    }
    using ImportedVodTake = VodStore::ImportedVodTake;
    QCoro::Task<ImportedVodTake> takeImportedVodToSqlite(QList<MediaItem> items, bool replace,
                                                         QString sourceId) {
        return m_store->takeImportedVodToSqlite(std::move(items), replace, std::move(sourceId));
    }
    QCoro::Task<> enableVodDb(QString reason) { return m_store->enableVodDb(std::move(reason)); }
    QCoro::Task<> refreshVodDbSourceIds() { return m_store->refreshVodDbSourceIds(); }
    QCoro::Task<> refreshVodDbCountCache() { return m_store->refreshVodDbCountCache(); }
    QCoro::Task<> refreshVodDbGroupCache() { return m_store->refreshVodDbGroupCache(); }
    QCoro::Task<> dropRemovedSourceRows(QString sourceId) {
        return m_store->dropRemovedSourceRows(std::move(sourceId));
    }
    QCoro::Task<> maybeMigrateVodJsonToDb() { return m_store->maybeMigrateVodJsonToDb(); }
    QCoro::Task<bool> pruneVodCacheToKnownSources() { return m_store->pruneVodCacheToKnownSources(); }

    // ---- the prefetch, as other themes reach it ----
    // The forced fetch after a manual sync.
    QCoro::Task<> prefetchXtreamOnDemand(IptvSource source) {
        return m_prefetch->prefetchXtreamOnDemand(std::move(source));
    }
    QCoro::Task<> prefetchStalkerOnDemand(IptvSource source) {
        return m_prefetch->prefetchStalkerOnDemand(std::move(source));
    }
    bool needsIdleVodWarm() const { return m_prefetch->needsIdleVodWarm(); }
    void scheduleIdleVodWarm(const QString& reason) { m_prefetch->scheduleIdleVodWarm(reason); }
    // Stops the source's on-demand fetch and hydrate (its removal).
    void stopSourceWork(const QString& sourceId);

    // ---- the families, as other themes reach them ----
    // The plan's families go into the variant index (no rebuild).
    QCoro::Task<> onVodPlanApplied(std::shared_ptr<const VodIngestPlan> plan, QString sourceId);
    bool vodVariantIndexBuilding() const;
    bool hasVodVariantIndex() const;

    // ---- the group index ----
    void clearVodGroupIndexAbort() { m_groups->clearVodGroupIndexAbort(); }
    // Sync work that writes the catalogue: the group index waits (the post-hydrate indexes are
    // left pending) until the flag is cleared.
    void holdBackVodGroupIndex();

    // ---- the families' index resume ----
    void cancelVodVariantIndexResume();
    // blurredFor: how long the window was away (none after a return to the foreground).
    void scheduleDeferredVodVariantIndexResume(const QString& reason,
                                               std::optional<std::chrono::milliseconds> blurredFor);
    // ---- the post-hydrate indexes ----
    // A hydrated cache leaves its indexes to build; running them clears this.
    bool postHydrateIndexesPending() const { return m_postHydrateIndexesPending; }
    void setPostHydrateIndexesPending(bool pending) { m_postHydrateIndexesPending = pending; }
    // The group and variant indexes after a hydrate (nothing while the group index is held back).
    void runPostHydrateIndexes();

    // The category pages kept in memory empty.
    void clearVodCategoryItems() { m_browse->clearVodCategoryItems(); }

Q_SIGNALS:
    void vodChanged();
    // The home shelves built from on-demand content are stale (the home theme rebuilds them).
    void homeShelvesReset();

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    bool m_postHydrateIndexesPending = false;
    std::unique_ptr<VodStore> m_store;
    std::unique_ptr<VodPrefetch> m_prefetch;
    std::unique_ptr<VodFamilies> m_families;
    std::unique_ptr<VodBrowse> m_browse;
    std::unique_ptr<VodGroupIndex> m_groups;
    std::unique_ptr<CatalogLocale> m_locale;
};

} // namespace zelv
