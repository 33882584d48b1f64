// The snapshot of the home rows: identical paints save once, a change of progress makes a new
// snapshot, an empty paint deletes the file, a restored snapshot painted again is not saved, a
// failed save is written again by the next persist, and the rows lose removed sources' items
// once the source list is known (local items stay).

#include "library/core/library_test_env.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

MediaItem film(const QString& id, const QString& sourceId, double progress = 0) {
    return itemOf(id, MediaOrigin::iptvM3u, sourceId, {}, {.kind = MediaKind::vod, .progress = progress});
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.id());
    return out;
}

class HomeSnapshotTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    HomeSnapshot& snap() { return lib->home().snapshot(); }
    // The idle task of the persist, and the write it starts.
    void idle() {
        scheduler.runIdle();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(HomeSnapshotTest, IdenticalPaintsSaveOnceAndAnEmptyPaintDeletesTheFile) {
    const HomeShelfPaint paint{.continueWatching = {film(u"c"_s, u"a"_s, 0.3)},
                               .movies = {film(u"m"_s, u"a"_s)}};
    snap().noteHomeShelfPaint(paint);
    snap().noteHomeShelfPaint(paint);
    idle();
    EXPECT_EQ(persistence->snapshots, 1);
    runTask(lib->flushPendingWrites());
    EXPECT_EQ(persistence->snapshots, 1) << "the flush saves only a change";

    // Only the progress of the continue row changes: a new snapshot.
    snap().noteHomeShelfPaint(
        {.continueWatching = {film(u"c"_s, u"a"_s, 0.4)}, .movies = {film(u"m"_s, u"a"_s)}});
    idle();
    EXPECT_EQ(persistence->snapshots, 2);

    const int generation = snap().homeSnapshotGeneration();
    snap().noteHomeShelfPaint({});
    EXPECT_FALSE(snap().homeShelfSnapshot());
    EXPECT_GT(snap().homeSnapshotGeneration(), generation);
    idle();
    EXPECT_EQ(persistence->snapshotClears, 1);
    EXPECT_EQ(persistence->snapshots, 2);
}

TEST_F(HomeSnapshotTest, ARestoredSnapshotIsNotSavedAgainAndAFailedSaveIsRetried) {
    snap().applyHomeShelfSnapshot(HomeShelfSnapshot({.movies = {film(u"m"_s, u"a"_s)}}));
    runTask(lib->flushPendingWrites());
    EXPECT_EQ(persistence->snapshots, 0);

    persistence->failSnapshots = true;
    snap().noteHomeShelfPaint({.movies = {film(u"n"_s, u"a"_s)}});
    idle();
    EXPECT_EQ(persistence->snapshots, 1);
    persistence->failSnapshots = false;
    runTask(lib->flushPendingWrites());
    EXPECT_EQ(persistence->snapshots, 2) << "written again after the failure";
    runTask(lib->flushPendingWrites());
    EXPECT_EQ(persistence->snapshots, 2);
}

TEST_F(HomeSnapshotTest, RemovedSourcesAreDroppedOnceTheListIsKnown) {
    const MediaItem file =
        itemOf(u"file"_s, MediaOrigin::localFile, std::nullopt, {}, {.kind = MediaKind::local});
    const MediaItem channel = itemOf(u"ch"_s, MediaOrigin::iptvM3u, u"gone"_s, {}, {.kind = MediaKind::live});
    snap().applyHomeShelfSnapshot(HomeShelfSnapshot(
        {.movies = {film(u"keep"_s, u"a"_s), film(u"drop"_s, u"gone"_s), file}, .recentLive = {channel}}));
    // Unfiltered until the sources are read.
    ASSERT_TRUE(snap().homeShelfSnapshot());
    EXPECT_EQ(snap().homeShelfSnapshot()->movies().size(), 3);
    EXPECT_EQ(snap().homeShelfSnapshot()->recentLive().size(), 1);

    lib->sources().setSources({sourceOf(u"a"_s, T::m3u)});
    lib->sources().markSourceListLoaded();
    snap().pruneHomeShelfSnapshotToVisibleSources();
    ASSERT_TRUE(snap().homeShelfSnapshot());
    EXPECT_EQ(idsOf(snap().homeShelfSnapshot()->movies()), (QStringList{u"keep"_s, u"file"_s}));
    EXPECT_TRUE(snap().homeShelfSnapshot()->recentLive().isEmpty());
    idle();
    EXPECT_EQ(persistence->snapshots, 1);

    // Nothing visible left: the snapshot goes.
    lib->sources().setSources({});
    snap().applyHomeShelfSnapshot(HomeShelfSnapshot({.movies = {film(u"x"_s, u"a"_s)}}));
    snap().pruneHomeShelfSnapshotToVisibleSources();
    EXPECT_FALSE(snap().homeShelfSnapshot());
}

TEST_F(HomeSnapshotTest, LeanCopiesAreCappedAndKeepTheSyncFields) {
    QList<MediaItem> many;
    for (int i = 0; i < 30; ++i)
        many.append(film(QString::number(i), u"a"_s));
    EXPECT_EQ(HomeSnapshot::leanShelfItems(many).size(), HomeSnapshot::kLeanCap);
    EXPECT_EQ(HomeSnapshot::leanShelfItems(many, 12).size(), 12);
    EXPECT_TRUE(HomeSnapshot::leanShelfItems({}).isEmpty());
    EXPECT_EQ(HomeSnapshot::leanShelfItems(many).first().id(), u"0"_s);
}

} // namespace
} // namespace zelv::test
