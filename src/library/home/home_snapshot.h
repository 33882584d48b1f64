#pragma once

// What the home screen last painted, kept so that the next start shows the rows before anything
// has loaded: lean copies of every row (18 items, 12 live channels), the row order and the live
// section. A paint that changed makes a new snapshot, saved in idle time (one task pending at
// most; the write-behind flush saves it too); a paint without content deletes the file. Items of
// sources removed, disabled or hidden since are dropped once the source list is known.

#include "foundation/async/liveness.h"
#include "models/home_shelf_snapshot.h"
#include "models/media_item.h"
#include "models/recommendations/home_type_affinity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

namespace zelv {

class LibraryPersistence;
class LibraryProvider;
struct LibraryContext;

// The rows as the home screen painted them.
struct HomeShelfPaint {
    QList<MediaItem> continueWatching{};
    QList<MediaItem> watching{};
    QList<MediaItem> movies{};
    QList<MediaItem> series{};
    QList<MediaItem> forYou{};
    QList<MediaItem> myList{};
    QList<MediaItem> trending{};
    QList<MediaItem> popular{};
    QList<MediaItem> recentLive{};
    bool watchLive = false;
    QList<HomeContentType> typeOrder{};
};

class HomeSnapshot final : public QObject {
    Q_OBJECT

public:
    static constexpr int kLeanCap = 18;
    static constexpr int kLeanLiveCap = 12;
    static constexpr int kStampItems = 24;
    static constexpr int kStampLiveItems = 12;

    HomeSnapshot(LibraryContext& ctx, LibraryProvider& lib);
    ~HomeSnapshot() override;

    // On every build of the home screen: hashes lengths and the first ids of each row, and
    // queues the families of the painted titles for hydrate.
    void noteHomeShelfPaint(const HomeShelfPaint& paint);
    // The current snapshot reduced to visible sources; none when nothing visible remains.
    std::optional<HomeShelfSnapshot> homeShelfSnapshot() const;
    // Adopts a saved snapshot (one without content is ignored); it is not saved again unchanged.
    void applyHomeShelfSnapshot(const HomeShelfSnapshot& snapshot);
    // Reads the saved snapshot when none with content is current (start-up).
    QCoro::Task<> loadHomeShelfSnapshotEarly();
    void pruneHomeShelfSnapshotToVisibleSources();
    void scheduleHomeShelfSnapshotPersist();
    QCoro::Task<> persistHomeShelfSnapshotNow();
    // What a persist writes, decided now: a delete of the file, or a save of the snapshot (not the
    // one saved last). The write then needs nothing of this object but, to forget a failed
    // save's stamp, the owner while it lives.
    struct SnapshotWrite {
        std::optional<HomeShelfSnapshot> save{};
        int64_t stamp = 0;
    };
    std::optional<SnapshotWrite> takeSnapshotWrite();
    static QCoro::Task<> writeSnapshot(std::shared_ptr<LibraryPersistence> persistence, SnapshotWrite write,
                                       HomeSnapshot* owner, LivenessToken alive);
    void clearHomeShelfSnapshot();
    std::optional<HomeShelfSnapshot> visibleHomeShelfSnapshot(const HomeShelfSnapshot& snapshot) const;
    bool homeSnapshotItemAllowed(const MediaItem& item) const;
    static QList<MediaItem> leanShelfItems(const QList<MediaItem>& items, int cap = kLeanCap);

    // Bumped whenever the current snapshot is adopted, replaced by pruning or cleared.
    int homeSnapshotGeneration() const { return m_generation; }
    bool homeSnapshotPersistScheduled() const { return m_persistScheduled; }

private:
    static int64_t paintStamp(const HomeShelfPaint& paint);
    static QString countsOf(const HomeShelfSnapshot& s);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    std::optional<HomeShelfSnapshot> m_snapshot;
    std::optional<int64_t> m_savedStamp;
    std::optional<int64_t> m_paintStamp;
    bool m_persistScheduled = false;
    int m_generation = 0;
};

} // namespace zelv
