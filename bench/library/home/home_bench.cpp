// The home build over 100,000 titles in the catalogue database (ZELV_BENCH_ROWS when set): a
// rebuild of the recommendations (≤ 16 ms) beside LocalRecommender::recommend alone on the same
// pool, and an unchanged home build (content stamp, paint hook, cached recommendations and
// previews, ≤ 0.5 ms).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "bench_loop_probe.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/home/home_shelves.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "services/metadata/local_recommender.h"
#include "storage/stores/app_documents.h"
#include "storage/vod/vod_catalog_db.h"

#include <QCoreApplication>

#include <cstdio>

namespace zelv {
namespace {

// Fills the catalogue database with generated titles, hydrates the store and builds the group
// index, then cuts a history and a watchlist from the same items so that their ids match catalogue
// rows. The rebuild is timed first with the cache cleared on each run, then the recommender alone
// on a pool gathered beforehand. The unchanged build comes last because it relies on the
// recommendations those earlier calls left cached.
constexpr int kRuns = 21;

// Derives a title from its index alone. Multiplying by 7919 scatters the numbers in the names away
// from index order, and at 100,000 titles each number still occurs once: index 3 becomes "Film
// 23757 (1953)".
MediaItem titleOf(int i, int total) {
    MediaItem::Data d;
    d.id = QStringLiteral("b-") + QString::number(i);
    d.title = QStringLiteral("Film ") + QString::number((i * 7919) % total) + u" (" +
              QString::number(1950 + i % 70) + u')';
    d.kind = i % 10 == 9 ? MediaKind::series : MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = QStringLiteral("b");
    // The group also fixes kind and genre, since 40 is a multiple of both 10 and 2. Indexes ending
    // in 9 fall in groups 10, 20, 30 and 40, which therefore hold only series, all of them Drama.
    d.group = QStringLiteral("Films ") + QString::number(1 + i % 40);
    d.genres = {i % 2 ? QStringLiteral("Drama") : QStringLiteral("Comedy")};
    d.playUrl = QStringLiteral("http://127.0.0.1/movie/") + QString::number(i) + QStringLiteral(".mp4");
    d.year = 1950 + i % 70;
    d.popularity = double(i % 997);
    return MediaItem(std::move(d));
}

} // namespace
} // namespace zelv

int main(int argc, char** argv) {
    using namespace zelv;
    QCoreApplication app(argc, argv);
    // Line buffering makes each figure appear as soon as it is printed, even when the output goes
    // to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LibraryBenchEnv env(false);
    const int total = bench::benchRows(100000);
    std::printf("home build over %s titles\n", bench::countLabel(total).c_str());

    auto lib = bench::openBenchLibrary(env, {bench::benchCustomSource()});
    lib->markHomeRevealSettled(QStringLiteral("bench"));
    QList<VodCatalogRow> rows;
    QList<MediaItem> items;
    for (int i = 0; i < total; ++i) {
        items.append(titleOf(i, total));
        rows.append(VodCatalogDb::packItem(items.last()));
    }
    // The source id must be the one titleOf puts in each item. The steps below depend on this
    // order: rows are written before the store hydrates from disk, and the group index that later
    // serves the previews comes last.
    bench::runOnLoop(lib->vodDb().replaceSourceVodPacked(rows, QStringLiteral("b")));
    bench::runOnLoop(lib->vod().store().enableVodDb(QStringLiteral("bench")));
    bench::runOnLoop(lib->vod().store().ensureVodDiskHydrated());
    VodGroupIndex& groups = lib->vod().groups();
    bench::runOnLoop(groups.ensureVodGroupIndex());
    // A history of 60 titles and a list of 30.
    QList<MediaItem> history, watchlist;
    // Entries run newest first, an hour apart, with progress cycling through 0 to 0.8. Entry 7 is
    // item 91 at 0.4, watched seven hours before the start of 1 March. The data is copied, so the
    // catalogue items stay as they were.
    for (int i = 0; i < 60; ++i) {
        MediaItem::Data d = items.at(i * 13).data();
        d.progress = (i % 5) * 0.2;
        d.lastWatchedAt = DateTime::utc(2026, 3, 1).addSeconds(-i * 3600);
        history.append(MediaItem(std::move(d)));
    }
    // Uses indexes 1,000 to 1,493, clear of the history's highest, 767, so the two lists share no
    // title. The run needs at least 1,494 titles for this.
    for (int i = 0; i < 30; ++i)
        watchlist.append(items.at(1000 + i * 17));
    lib->history().setHistory(history);
    lib->setWatchlist(watchlist);

    Recommendations& recs = lib->home().recommendations();
    const bench::Runs rebuild = bench::timeRuns(kRuns, [&](int) {
        // Without the clear, runs after the first could answer from the cache and the median would
        // no longer describe a rebuild.
        recs.clearRecommendationsCache();
        (void)recs.recommendations();
    });
    // Gathered outside the timed call, so the figure for the recommender alone leaves out the cost
    // of fetching previews. A title that is in both a preview and the history goes in twice, as
    // nothing here removes duplicates.
    QList<MediaItem> pool = watchlist;
    pool.append(groups.vodPreview(Recommendations::kPreviewCount, false));
    pool.append(groups.vodPreview(Recommendations::kPreviewCount, true));
    pool.append(history.mid(0, Recommendations::kHistoryCandidates));
    LocalRecommender recommender;
    // The fixed time equals the newest history entry's, so ages do not depend on the day the bench
    // runs.
    const bench::Runs alone = bench::timeRuns(kRuns, [&](int) {
        (void)recommender.recommend(pool, history, {}, watchlist, DateTime::utc(2026, 3, 1));
    });
    std::printf("recommendations rebuild (%lld titles)\n",
                static_cast<long long>(recs.recommendations().size()));
    bench::printRuns("recommendations (rebuild)", rebuild);
    bench::printRuns("LocalRecommender::recommend alone", alone);
    std::printf("  rebuild median %.2f ms (target <= 16 ms), %.2f x recommend alone\n", rebuild.median(),
                rebuild.median() / alone.median());

    // An unchanged home build: every figure answers from what the last build left.
    HomeShelves& shelves = lib->home().shelves();
    HomeSnapshot& snapshot = lib->home().snapshot();
    auto build = [&] {
        (void)shelves.homeShelfContentStamp();
        const QList<MediaItem>& forYou = recs.recommendations();
        const QList<MediaItem> movies = groups.vodPreview(18, false);
        const QList<MediaItem> series = groups.vodPreview(18, true);
        snapshot.noteHomeShelfPaint({.movies = movies, .series = series, .forYou = forYou});
    };
    // One untimed build first, so that whatever a first pass has to prepare stays out of the
    // samples.
    build();
    const bench::Runs unchanged = bench::timeRuns(kRuns, [&](int) { build(); });
    bench::printRuns("unchanged home build", unchanged);
    std::printf("  median %.3f ms (target <= 0.5 ms)\n", unchanged.median());

    // Disposal is asynchronous, so it is run to its end while the application object and the
    // environment still exist.
    bench::runOnLoop(lib->dispose());
    return 0;
}
