#pragma once

// The on-demand title families: the variant index over the catalogue (built on a worker,
// deferred while the window is away), the identity lookup, the variants of a title
// and the one to show, the collapse to one tile per family, the search family overlay and the
// family hydrate from the catalogue database, and the search haystacks of the titles in memory.

#include "ingest/rules/vod_family_layout.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class LoopTimer;
struct LibraryContext;
struct VodIngestPlan;

class VodFamilies final : public QObject {
    Q_OBJECT

public:
    // Up to this many titles (in memory and in the catalogue) the index is built at once.
    static constexpr int kSyncIndexLimit = 2500;
    // Below this many catalogue items the index may be built before the home screen settled.
    static constexpr int kIndexGateItems = 2500;
    static constexpr std::chrono::milliseconds kShortAway{20000};
    static constexpr std::chrono::milliseconds kResumeAfterShortAway{5000};
    static constexpr std::chrono::milliseconds kResumeAfterLongAway{20000};
    static constexpr int kOverlayKeyCap = 800;
    static constexpr int kHydrateRowLimit = 120;
    static constexpr int kVariantsCacheSize = 4096;
    static constexpr qsizetype kDiscardOffLoopFrom = 20000;
    // From this many plan entries the merge runs on a worker (a sync's plan of 30,000 films
    // costs the loop more than a frame).
    static constexpr qsizetype kMergeOffLoopFrom = 4096;

    // family key → member ids, best first; key or name alias → the family's key.
    struct VariantMaps {
        QHash<QString, QStringList> families{};
        QHash<QString, QString> canonical{};
    };
    // What the catalogue alone says: year-qualified aliases of exactly one identity, and the
    // visible catalogue titles under each of their keys and aliases.
    struct CatalogIdentity {
        QHash<QString, QString> aliasToIdentity{};
        QHash<QString, QList<MediaItem>> itemsByKey{};
    };
    // Item id → that item's family, every member sorted best first.
    using FamilyOverlay = QHash<QString, QList<MediaItem>>;
    // What the worker makes of a snapshot: the pool and the index over it.
    struct IndexBuild {
        QList<MediaItem> pool{};
        std::shared_ptr<VariantMaps> maps{};
    };
    // The pool of the three lists, packed and clustered; on any thread.
    static IndexBuild computeIndex(QHash<QString, MediaItem> cache, QList<MediaItem> catalog,
                                   QList<MediaItem> categoryItems);

    VodFamilies(LibraryContext& ctx, LibraryProvider& lib);
    ~VodFamilies() override;

    // ---- the variant index ----
    // The films and series of memory, the catalogue and the category pages, one per id.
    QList<MediaItem> vodPool();
    std::size_t vodPoolStamp() const;
    // Makes the index current (small libraries) or starts making it so.
    void ensureVodVariantIndex();
    // Starts the sliced build now, or marks it deferred while the window is away.
    void scheduleVodVariantIndexBuild(bool force = false);
    // Arms the resume of a deferred build: 5 s after a short absence, 20 s after a longer one.
    void scheduleDeferredVodVariantIndexResume(const QString& reason,
                                               std::optional<std::chrono::milliseconds> blurredFor);
    void cancelVodVariantIndexResume();
    // The plan's own families go into the index instead of a rebuild.
    void mergePackedVodVariantIndex(const VodIngestPlan& plan);
    // The same merge; a large plan is merged into a copy on a worker while the loop goes on
    // answering from the maps it has.
    QCoro::Task<> mergePackedVodVariantIndexOffLoop(std::shared_ptr<const VodIngestPlan> plan);
    // Titles were changed in place: the index goes stale (still answered from) and is rebuilt.
    void invalidateVodVariantIndex();
    // The on-demand cache changed: the index goes stale (still answered from, not rebuilt
    // here), the pool and the haystacks go.
    void dropDerivedFromVodCache();
    const CatalogIdentity& catalogIdentityLookup();

    bool vodVariantIndexBuilding() const { return m_building; }
    bool hasVodVariantIndex() const { return m_current != nullptr; }
    // Moves each time the index is stored or dropped.
    int vodVariantIndexRevision() const { return m_mapsGeneration; }
    bool vodVariantIndexCurrent() const;
    bool vodVariantIndexResumeArmed() const;
    // The loop's own time in the last stored sliced build (the rest ran on the worker).
    int64_t lastVodVariantIndexLoopMicros() const { return m_lastBuildLoopMicros; }
    // The current maps, else the stale ones; none before the first index.
    const VariantMaps* variantMaps() const;
    const VariantMaps* staleVariantMaps() const { return m_stale.get(); }

    // ---- the families ----
    static bool isVodMovieFamilyItem(const MediaItem& item);
    static bool vodVariantTitleCompatible(const MediaItem& a, const MediaItem& b);
    std::optional<QString> canonicalVodGroupKey(const MediaItem& item);
    // The visible members of the item's family, best first (the item alone when it has none).
    QList<MediaItem> vodVariantsFor(const MediaItem& item);
    // The member to show or play in the item's place.
    MediaItem resolveVodVariant(const MediaItem& item);
    // One item per family, in the input's order, each the family's resolved variant.
    QList<MediaItem> collapseVodVariants(const QList<MediaItem>& items);
    // The same, giving the loop back between slices (a page of 1,500 rows costs ~25 ms). Ends
    // early with what it has when the library goes away meanwhile.
    QCoro::Task<QList<MediaItem>> collapseVodVariantsYielding(QList<MediaItem> items);
    // Makes the item the chosen edition under every key its family is reached by, then saves.
    QCoro::Task<> setPreferredVodVariant(MediaItem item);
    VodFamilyLayout vodFamilyLayoutFor(const MediaItem& item);
    int vodVariantCountFor(const MediaItem& item);
    // How many sources carry the item's family among its visible variants.
    int vodFamilySourceCount(const MediaItem& item);

    // ---- the search family overlay ----
    FamilyOverlay vodSearchFamilyIndex(const QList<MediaItem>& hits);
    FamilyOverlay vodHydrateOverlayIndex(const MediaItem& item, const QList<MediaItem>& rows);
    // Past 800 keys the overlay starts again empty.
    void mergeVodSearchFamilyOverlay(const FamilyOverlay& overlay, bool notify = false);
    // Finds the item's editions in the catalogue database once per family.
    QCoro::Task<> hydrateVodFamilyFromDb(MediaItem item, bool notify = true);
    const FamilyOverlay& vodSearchFamilyOverlay() const { return m_overlay; }
    int vodSearchFamilyOverlayRevision() const { return m_overlayRevision; }
    const QSet<QString>& vodHydratedFamilyKeys() const { return m_hydratedKeys; }
    const QSet<QString>& vodHydratingFamilyKeys() const { return m_hydratingKeys; }

    // ---- the search haystacks ----
    void scheduleVodSearchHayBuild();
    // Item id → search text of every title in memory; none before the first build.
    const std::optional<QHash<QString, QString>>& vodSearchHay() const { return m_hay; }
    std::optional<int> vodSearchHayRevision() const { return m_hayRevision; }
    bool vodSearchHayBuilding() const { return m_hayBuilding; }
    // The category fetch, the item replacement and the local search keep them current in place.
    void putVodSearchHay(const MediaItem& item);
    void clearVodSearchHay();

Q_SIGNALS:
    void familiesChanged();
    // What the home shelves built from on-demand families is stale.
    void homeShelvesReset();

private:
    // One item of a collapse: appended unless its family already is.
    void collapseInto(const MediaItem& item, QSet<QString>& seen, QList<MediaItem>& out);
    QCoro::Task<> finishVodVariantIndexBuild(std::size_t stamp);
    QCoro::Task<> runSlicedBuild(std::size_t stamp, bool& restart);
    void endVodVariantIndexBuild(std::size_t stamp, bool restart);
    void resumeDeferredVodVariantIndex();
    void buildVodVariantIndexSync(const QList<MediaItem>& pool, std::size_t stamp);
    QCoro::Task<> finishVodSearchHayBuild(int revision);
    void storeIndex(std::shared_ptr<VariantMaps> maps, std::size_t stamp);
    void discardOffLoop(std::shared_ptr<VariantMaps> maps);

    QList<MediaItem> computeVariants(const MediaItem& item);
    std::size_t variantsStamp() const;
    bool indexGateOpen() const;
    bool deferred() const;
    void setDeferred(bool on);
    bool visible(const MediaItem& item) const;
    QStringList preferredContentLangs() const;
    const QList<MediaItem>& categoryItems() const;
    std::optional<MediaItem> memberById(const QString& id) const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;

    std::optional<QList<MediaItem>> m_poolCache;
    std::size_t m_poolCacheStamp = 0;
    std::shared_ptr<VariantMaps> m_current;
    std::shared_ptr<VariantMaps> m_stale;
    std::optional<std::size_t> m_indexStamp;
    int m_indexEpoch = 0;
    bool m_building = false;
    // A merge is on a worker: no full build is started meanwhile.
    bool m_merging = false;
    int64_t m_lastBuildLoopMicros = 0;
    std::unique_ptr<LoopTimer> m_resumeTimer;
    mutable QHash<QString, qsizetype> m_catalogIds;
    mutable int64_t m_catalogIdsStamp = -1;
    // Bumped by every change of the maps (store, merge, invalidation).
    int m_mapsGeneration = 0;
    QHash<QString, QList<MediaItem>> m_variantsCache;
    std::size_t m_variantsStamp = 0;
    std::optional<CatalogIdentity> m_identity;
    std::size_t m_identityStamp = 0;

    FamilyOverlay m_overlay;
    QSet<QString> m_hydratedKeys;
    QSet<QString> m_hydratingKeys;
    int m_overlayRevision = 0;

    std::optional<QHash<QString, QString>> m_hay;
    std::optional<int> m_hayRevision;
    bool m_hayBuilding = false;
};

} // namespace zelv
