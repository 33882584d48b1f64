// Search and the home shelves through the program's library: 100,000 titles of an Xtream account
// through the worker, three of them editions of "The Matrix". A burst of "ma", "mat", "matrix"
// as the search screen types it costs one search: the first stops at its next check, the second
// returns without work, "matrix" gives one row for the three editions. The home rows, made as the
// home screen makes them, are reported and saved; the next start adopts the saved rows before
// either database opens, and drops the items of a source that is gone once the sources load.

#include "app/startup/program_library.h"
#include "app/startup/xtream_vod_catalog.h"
#include "app/zelv_app_state.h"
#include "library/home/home_shelves.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/search/library_search.h"
#include "library/search/local_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/source_sync_theme.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/profile_snapshot_files.h"
#include "storage/vod/vod_catalog_db.h"

#include <string>

namespace zelv::test {
namespace {

constexpr int kFilms = 90'000;
constexpr int kSeries = 10'000;

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.id());
    return out;
}

class ProgramSearchHome : public ProgramLibrary {
protected:
    void serve() override {
        serveXtreamVodCatalog(xtream, kFilms, kSeries);
        // Three of the films are editions of one title.
        std::string films = xtreamTitlesJson(kFilms - 3, "stream_id", "Film", 1, [](int n) {
            return std::to_string(n < kXtreamSmallCategory ? 40 : 1 + (n - kXtreamSmallCategory) % 39);
        });
        films.pop_back();
        int id = kFilms - 2;
        for (const char* name : {"The Matrix (1999)", "The Matrix 4K (1999)", "FR | The Matrix (1999)"})
            films += ",{\"stream_id\":" + std::to_string(id++) + ",\"name\":\"" + name +
                     "\",\"category_id\":\"1\",\"container_extension\":\"mp4\"}";
        xtream.setVodStreams(films + "]");
    }

    static bool spinLong(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(300000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }
};

TEST_F(ProgramSearchHome, ABurstCostsOneSearchAndTheHomeRowsComeBackBeforeTheDatabasesOpen) {
    start();
    SourceAddOptions add;
    add.vodEnabled = true;
    const IptvSource x = runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s,
                                                                u"alice"_s, u"s3cret"_s, add));
    ASSERT_TRUE(settleLiveFill(x.id()));
    runTask(lib->sync().syncSource(x.id(), false, u"manual"_s, true));
    ASSERT_TRUE(advanceUntil([&] { return lib->vodFetchSourceIds().contains(x.id()); }));
    timers.advance(VodPrefetch::kPrefetchPause);
    ASSERT_TRUE(spinLong([&] { return !lib->vodFetchSourceIds().contains(x.id()); }));
    ASSERT_EQ(runTask(lib->vodDb().countItems()), kFilms + kSeries);
    ASSERT_TRUE(advanceUntil([&] { return lib->manualSyncHoldIds().isEmpty(); }));

    // The search screen: each keystroke's search starts while the one before runs.
    LocalSearch& search = lib->search().local();
    QList<LocalSearchReport> reports;
    QObject::connect(&search, &LocalSearch::localSearchFinished,
                     [&reports](const LocalSearchReport& r) { reports.append(r); });
    QCoro::Task<QList<MediaItem>> ma = search.searchLocalLibrary(u"ma"_s, 60, {.collapse = false});
    QCoro::Task<QList<MediaItem>> mat = search.searchLocalLibrary(u"mat"_s, 60, {.collapse = false});
    QCoro::Task<QList<MediaItem>> matrix = search.searchLocalLibrary(u"matrix"_s, 60, {.collapse = false});
    EXPECT_TRUE(runTask(std::move(ma)).isEmpty());
    EXPECT_TRUE(runTask(std::move(mat)).isEmpty());
    const QList<MediaItem> hits = runTask(std::move(matrix));
    EXPECT_EQ(hits.size(), 3);
    ASSERT_EQ(reports.size(), 2) << "the second search does no work";
    EXPECT_EQ(reports[0].generation, 1);
    EXPECT_EQ(reports[0].mode, u"superseded"_s);
    EXPECT_EQ(reports[1].generation, 3);
    EXPECT_EQ(reports[1].mode, u"fts5"_s);
    const QList<MediaItem> rows = lib->search().collapse().collapseSearchHits(hits, 80, u"matrix"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id(), lib->vod().families().resolveVodVariant(hits[0]).id());
    EXPECT_TRUE(rows[0].title().contains(u"Matrix"_s));

    // The home screen: the previews, the recommendations, one tile per title.
    VodGroupIndex& groups = lib->vod().groups();
    runTask(groups.ensureVodGroupIndex());
    HomeShelves& shelves = lib->home().shelves();
    const QList<MediaItem> movies = shelves.collapseHomeShelfItems(groups.vodPreview(24, false), 17);
    const QList<MediaItem> series = shelves.collapseHomeShelfItems(groups.vodPreview(24, true), 18);
    const QList<MediaItem>& recommended = lib->home().recommendations().recommendations();
    EXPECT_EQ(&recommended, &lib->home().recommendations().recommendations()) << "cached while unchanged";
    const QList<MediaItem> forYou = shelves.collapseHomeShelfItems(recommended, 18);
    ASSERT_FALSE(movies.isEmpty());
    ASSERT_FALSE(series.isEmpty());
    ASSERT_FALSE(forYou.isEmpty());
    // A title of a source that is gone by the next start.
    MediaItem::Data goneData = movies[0].data();
    goneData.id = u"gone-1"_s;
    goneData.sourceId = u"gone"_s;
    QList<MediaItem> paintedMovies = movies;
    paintedMovies.prepend(MediaItem(goneData));
    lib->home().snapshot().noteHomeShelfPaint({.movies = paintedMovies, .series = series, .forYou = forYou});
    lib->home().snapshot().noteHomeShelfPaint({.movies = paintedMovies, .series = series, .forYou = forYou});
    runTask(lib->flushPendingWrites());
    runTask(lib->dispose());
    lib.reset();

    // The next start, as the program makes it: the saved rows go to the library it composes.
    std::optional<HomeShelfSnapshot> saved = runTask(ZelvAppState::loadHomeShelfSnapshot(u"p1"_s));
    ASSERT_TRUE(saved);
    lib = runTask(composeLibrary(
        u"p1"_s, saved,
        {.timers = &timers, .clock = &clock, .syncWorkerProgram = QStringLiteral(ZELV_PROGRAM)}));
    ASSERT_TRUE(lib);
    std::optional<HomeShelfSnapshot> shown = lib->home().snapshot().homeShelfSnapshot();
    ASSERT_TRUE(shown);
    EXPECT_EQ(idsOf(shown->movies()), idsOf(paintedMovies));
    EXPECT_EQ(idsOf(shown->series()), idsOf(series));
    EXPECT_EQ(idsOf(shown->forYou()), idsOf(forYou));
    EXPECT_FALSE(lib->vodDb().isOpen());
    EXPECT_FALSE(lib->liveDb().isOpen());

    runTask(lib->startup().bootstrap());
    timers.advance(std::chrono::milliseconds(48));
    runTask(lib->startup().bootstrapDeferredFinished());
    shown = lib->home().snapshot().homeShelfSnapshot();
    ASSERT_TRUE(shown);
    EXPECT_EQ(idsOf(shown->movies()), idsOf(movies));
    EXPECT_EQ(idsOf(shown->forYou()), idsOf(forYou));
}

} // namespace
} // namespace zelv::test
