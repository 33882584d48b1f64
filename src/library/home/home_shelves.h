#pragma once

// What the home and catalogue rows need besides their contents: one visible tile per title, the
// content stamp by which the home screen knows its inputs changed, the reset of the derived home
// caches, the caption under a tile, whether a recommended item is backed by the library, and the
// idle-time hydrate of the families of painted titles (one pump, at most one task pending).

#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class HomeShelves final : public QObject {
    Q_OBJECT

public:
    static constexpr int kNotifyEveryHydrates = 4;

    HomeShelves(LibraryContext& ctx, LibraryProvider& lib);
    ~HomeShelves() override;

    // One item per title of visible sources, each film as its family's preferred variant, at
    // most limit (at least 1).
    QList<MediaItem> collapseHomeShelfItems(const QList<MediaItem>& items, int limit);
    // The same ids in the same order.
    static bool sameShelfIds(const QList<MediaItem>& a, const QList<MediaItem>& b);
    // Changes whenever anything the home rows are built from changes; reads lengths, revisions
    // and the first two history entries only.
    int64_t homeShelfContentStamp();
    // The derived home caches go (recommendations, previews, continue watching); no
    // notification.
    void invalidateHomeShelfCaches();
    bool isLibraryBackedShelfItem(const MediaItem& item);
    // A count of sources for a family spanning several, "SIMKL" for tracker progress, else the
    // source's label.
    QString shelfSourceLabelFor(const MediaItem& item);
    // Distinct sources among the visible variants of the item's family.
    int vodSourceCountFor(const MediaItem& item);

    // Queues the families of painted titles for their hydrate from the catalogue database.
    void enqueueHomeFamilyHydrate(const QList<MediaItem>& items);
    void scheduleHomeFamilyHydratePump();
    QCoro::Task<> pumpHomeFamilyHydrate();
    int homeFamilyHydrateQueued() const { return int(m_queue.size()); }
    bool homeFamilyHydratePumpScheduled() const { return m_pumpScheduled; }
    bool homeFamilyHydratePumping() const { return m_pumping; }

Q_SIGNALS:
    // The caches that other objects keep for the home rows are stale.
    void homeShelfCachesInvalidated();

private:
    bool pumpMayRun() const;
    bool looksLikeSimklEpisodeProgress(const MediaItem& item) const;
    bool isGenericOriginSourceLabel(const QString& label) const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    QList<MediaItem> m_queue;
    QSet<QString> m_queued;
    bool m_pumping = false;
    bool m_pumpScheduled = false;
};

} // namespace zelv
