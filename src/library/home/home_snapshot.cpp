/*
 * Keeps a reduced copy of the last painted home rows and saves it, so that the next start has rows
 * to show before the library is read. noteHomeShelfPaint turns a paint with a new stamp into
 * m_snapshot, and an idle callback then writes or deletes the stored copy.
 * loadHomeShelfSnapshotEarly brings it back, and homeShelfSnapshot hands it out without the items
 * of hidden sources. m_paintStamp belongs to the last paint taken over and m_savedStamp to the
 * last write, while m_generation rises when the snapshot is restored, pruned or cleared, not when
 * a paint replaces it.
 */
#include "library/home/home_snapshot.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/async/task_scope.h"
#include "library/core/library_context.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "storage/stores/profile_snapshot_files.h"

namespace zelv {

namespace {

const QString kTag = QStringLiteral("shelf");

// Each hash seeds the next, so a changed order changes the result. Items past the cap have no
// influence.
size_t idsHash(const QList<MediaItem>& items, int cap) {
    size_t h = 0;
    for (qsizetype i = 0; i < items.size() && i < cap; ++i)
        h = qHashMulti(h, items[i].id());
    return h;
}

} // namespace

HomeSnapshot::HomeSnapshot(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

HomeSnapshot::~HomeSnapshot() = default;

// Passes each item through its sync JSON and back, so the copy holds only what that form carries.
// The cap counts input positions: with a cap of 5 and one unreadable item among the first five,
// four come back and the sixth does not move up.
QList<MediaItem> HomeSnapshot::leanShelfItems(const QList<MediaItem>& items, int cap) {
    QList<MediaItem> out;
    for (qsizetype i = 0; i < items.size() && i < cap; ++i) {
        const std::string json = items[i].toSyncJson();
        const std::optional<JsonDocument> doc = JsonDocument::tryParse(json);
        if (!doc || !doc->root().isObject()) continue;
        try {
            out.append(MediaItem::fromJson(doc->root().toObject()));
        } catch (const std::exception&) {
            // An item that does not read back is left out of the copy.
        }
    }
    return out;
}

// Combines the full size of each row with the ids at its head, so a swap beyond the capped part
// that keeps the size goes unnoticed.
int64_t HomeSnapshot::paintStamp(const HomeShelfPaint& p) {
    size_t types = 0;
    for (const HomeContentType t : p.typeOrder)
        types = qHashMulti(types, int(t));
    // Progress is hashed for this row only, so watching further gives a new stamp although the ids
    // stay the same.
    size_t progress = 0;
    for (qsizetype i = 0; i < p.continueWatching.size() && i < kStampItems; ++i)
        progress = qHashMulti(progress, p.continueWatching[i].id(), p.continueWatching[i].progress());
    return int64_t(qHashMulti(0, p.continueWatching.size(), p.watching.size(), p.movies.size(),
                              p.series.size(), p.forYou.size(), p.myList.size(), p.trending.size(),
                              p.popular.size(), p.recentLive.size(), p.watchLive, types, progress,
                              idsHash(p.watching, kStampItems), idsHash(p.movies, kStampItems),
                              idsHash(p.series, kStampItems), idsHash(p.forYou, kStampItems),
                              idsHash(p.myList, kStampItems), idsHash(p.trending, kStampItems),
                              idsHash(p.popular, kStampItems), idsHash(p.recentLive, kStampLiveItems)));
}

QString HomeSnapshot::countsOf(const HomeShelfSnapshot& s) {
    return u"cw=" + QString::number(s.continueWatching().size()) + u" movies=" +
           QString::number(s.movies().size()) + u" series=" + QString::number(s.series().size()) +
           u" forYou=" + QString::number(s.forYou().size()) + u" live=" +
           QString::number(s.recentLive().size()) + u" watchLive=" + (s.watchLive() ? u"true" : u"false");
}

void HomeSnapshot::noteHomeShelfPaint(const HomeShelfPaint& paint) {
    if (m_lib.isDisposed()) return;
    const int64_t stamp = paintStamp(paint);
    HomeShelves& shelves = m_lib.home().shelves();
    // Stands before the stamp test, so a repaint with an unchanged stamp still offers its titles.
    // The queue itself skips those already waiting or hydrated.
    for (const QList<MediaItem>* row :
         {&paint.movies, &paint.series, &paint.forYou, &paint.myList, &paint.trending, &paint.popular})
        shelves.enqueueHomeFamilyHydrate(*row);
    if (m_paintStamp == stamp) return;
    m_paintStamp = stamp;
    // Built in full before m_snapshot is touched, because only a copy with content may replace the
    // current one.
    HomeShelfSnapshot next({.savedAt = m_ctx.clock.now().toUtc(),
                            .continueWatching = leanShelfItems(paint.continueWatching),
                            .watching = leanShelfItems(paint.watching),
                            .movies = leanShelfItems(paint.movies),
                            .series = leanShelfItems(paint.series),
                            .forYou = leanShelfItems(paint.forYou),
                            .myList = leanShelfItems(paint.myList),
                            .trending = leanShelfItems(paint.trending),
                            .popular = leanShelfItems(paint.popular),
                            .recentLive = leanShelfItems(paint.recentLive, kLeanLiveCap),
                            .watchLive = paint.watchLive,
                            .typeOrder = paint.typeOrder});
    if (next.hasContent()) {
        m_snapshot = std::move(next);
        scheduleHomeShelfSnapshotPersist();
    } else {
        clearHomeShelfSnapshot();
    }
}

void HomeSnapshot::applyHomeShelfSnapshot(const HomeShelfSnapshot& snapshot) {
    if (!snapshot.hasContent()) return;
    m_snapshot = snapshot;
    // What was just read counts as saved, so the next persist does not write the same content
    // back.
    m_savedStamp = snapshot.contentStamp();
    m_paintStamp = snapshot.contentStamp();
    // The content stamp of the home shelves includes the snapshot generation, so this step tells
    // the home screen that its inputs changed.
    ++m_generation;
    // Its recent channels show until the live channels are read.
    m_lib.live().pins().seedFromHomeSnapshot(snapshot);
    logI(kTag, u"home snapshot restored " + countsOf(snapshot));
}

QCoro::Task<> HomeSnapshot::loadHomeShelfSnapshotEarly() {
    try {
        // A snapshot already in memory is at least as recent as the stored one and must not be
        // overwritten by it.
        if (m_snapshot && m_snapshot->hasContent()) co_return;
        // The folder is captured by value, so the path cannot change while the file object is in
        // use.
        HomeShelfSnapshotFile file([folder = m_lib.profileFolder()] { return folder; });
        std::optional<HomeShelfSnapshot> stored = file.load();
        if (m_lib.isDisposed() || !stored) co_return;
        applyHomeShelfSnapshot(*stored);
    } catch (...) {
        // Only a head start: the shelves are built again from the library.
    }
}

// Local files, downloads, direct addresses and torrents pass whatever the sources are, and so do
// items without a source id or with the local one. The others depend on their source, by a rule
// that differs between live and vod.
bool HomeSnapshot::homeSnapshotItemAllowed(const MediaItem& item) const {
    switch (item.origin()) {
    case MediaOrigin::localFile:
    case MediaOrigin::download:
    case MediaOrigin::url:
    case MediaOrigin::torrent:
        return true;
    default:
        break;
    }
    const std::optional<QString>& id = item.sourceId();
    if (!id || id->isEmpty() || *id == SourcesTheme::kLocalSourceId) return true;
    const SourcesTheme& sources = m_lib.sources();
    if (item.kind() != MediaKind::live && item.kind() != MediaKind::catchup)
        return sources.isListedVodSourceVisible(id);
    if (!sources.isSourceContentVisible(id)) return false;
    // Until the source list is loaded, a missing source proves nothing and the item passes.
    // Afterwards a channel whose source was removed is dropped.
    return !sources.sourceListLoaded() || sources.sourceById(*id).has_value();
}

std::optional<HomeShelfSnapshot>
HomeSnapshot::visibleHomeShelfSnapshot(const HomeShelfSnapshot& snapshot) const {
    // Before the list is loaded there is nothing to filter by, so the snapshot is returned whole;
    // this lets the rows appear early in a start.
    if (!m_lib.sources().sourceListLoaded()) return snapshot;
    HomeShelfSnapshot visible =
        snapshot.whereItems([this](const MediaItem& m) { return homeSnapshotItemAllowed(m); });
    if (!visible.hasContent()) return std::nullopt;
    return visible;
}

std::optional<HomeShelfSnapshot> HomeSnapshot::homeShelfSnapshot() const {
    if (!m_snapshot || !m_snapshot->hasContent()) return std::nullopt;
    return visibleHomeShelfSnapshot(*m_snapshot);
}

void HomeSnapshot::pruneHomeShelfSnapshotToVisibleSources() {
    // Pruning waits for the source list, since this result is stored and saved, unlike the
    // filtered copy that homeShelfSnapshot returns.
    if (!m_snapshot || !m_lib.sources().sourceListLoaded()) return;
    const std::optional<HomeShelfSnapshot> visible = visibleHomeShelfSnapshot(*m_snapshot);
    if (!visible || !visible->hasContent()) {
        clearHomeShelfSnapshot();
        return;
    }
    // If nothing was removed, the generation stays and no write is scheduled.
    if (visible->isIdenticalTo(*m_snapshot) || visible->contentStamp() == m_snapshot->contentStamp()) return;
    m_snapshot = *visible;
    // With no stamp to compare, the next paint is taken over even if it equals the one before the
    // pruning.
    m_paintStamp.reset();
    ++m_generation;
    scheduleHomeShelfSnapshotPersist();
}

// Several changes before the next idle moment lead to one write, which takes the snapshot as it is
// by then.
void HomeSnapshot::scheduleHomeShelfSnapshotPersist() {
    if (m_persistScheduled) return;
    m_persistScheduled = true;
    LivenessToken alive = m_ctx.liveness.token();
    FrameScheduler::current().callAtIdle([this, alive] {
        if (!alive) return;
        // Cleared before the write starts, so a change that arrives during it can schedule
        // another.
        m_persistScheduled = false;
        if (!m_lib.isDisposed()) m_ctx.scope.start(persistHomeShelfSnapshotNow());
    });
}

// Has three results: nullopt when this content is already saved, a write without a snapshot when
// the stored copy is to be deleted, and a filled one when it is to be saved.
std::optional<HomeSnapshot::SnapshotWrite> HomeSnapshot::takeSnapshotWrite() {
    if (!m_snapshot || !m_snapshot->hasContent()) return SnapshotWrite{};
    const int64_t stamp = m_snapshot->contentStamp();
    if (m_savedStamp == stamp) return std::nullopt;
    // Noted before the write has succeeded, so a second persist in the meantime does not repeat
    // it. writeSnapshot takes the stamp back if the save fails.
    m_savedStamp = stamp;
    return SnapshotWrite{.save = *m_snapshot, .stamp = stamp};
}

// Persistence and data are held by the coroutine's own parameters, so the write can finish after
// the owner is gone; owner is used only once alive has been tested. The stamp is compared too,
// because a newer write may have set its own, which a late failure of this one must not erase.
QCoro::Task<> HomeSnapshot::writeSnapshot(std::shared_ptr<LibraryPersistence> persistence,
                                          SnapshotWrite write, HomeSnapshot* owner, LivenessToken alive) {
    if (!write.save) {
        try {
            co_await persistence->clearHomeShelfSnapshot();
        } catch (...) {
            // A file that stays is read and pruned at the next start.
        }
        co_return;
    }
    try {
        co_await persistence->saveHomeShelfSnapshot(*write.save);
        logI(kTag, u"home snapshot saved " + countsOf(*write.save));
    } catch (const std::exception& e) {
        logW(kTag, u"home snapshot save failed: " + QString::fromUtf8(e.what()));
        // The next persist writes it again.
        if (alive && owner->m_savedStamp == write.stamp) owner->m_savedStamp.reset();
    }
}

QCoro::Task<> HomeSnapshot::persistHomeShelfSnapshotNow() {
    std::optional<SnapshotWrite> write = takeSnapshotWrite();
    if (!write) co_return;
    co_await writeSnapshot(m_lib.persistence(), std::move(*write), this, m_ctx.liveness.token());
}

void HomeSnapshot::clearHomeShelfSnapshot() {
    if (!m_snapshot && !m_paintStamp) return;
    m_snapshot.reset();
    m_paintStamp.reset();
    m_savedStamp = 0;
    ++m_generation;
    // The persist finds no snapshot and therefore deletes the stored copy; without it the old rows
    // would return at the next start.
    scheduleHomeShelfSnapshotPersist();
}

} // namespace zelv
