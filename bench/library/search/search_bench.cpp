// The library search over 100,000 titles in the catalogue database (ZELV_BENCH_ROWS when set):
// a local search of two tokens through the library (p95, beside VodCatalogDb::searchFts alone,
// ≤ 1.3, and ≤ 80 ms), the loop's lateness in a burst of searches (≤ 16 ms), the worker scan of
// 100,000 haystacks beside a plain one-thread contains loop (≤ 30 ms), and collapseSearchHits
// on 300 hits (≤ 3 ms).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "bench_loop_probe.h"
#include "ingest/plans/vod_search_index.h"
#include "library/core/library_provider.h"
#include "library/search/library_search.h"
#include "library/search/local_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/iptv_search_query.h"
#include "storage/stores/app_documents.h"
#include "storage/vod/vod_catalog_db.h"

#include <QCoreApplication>

#include <cstdio>

namespace zelv {
namespace {

// Shared by the timed sections; the burst below makes its own five rounds instead.
constexpr int kRuns = 21;
constexpr int kBurst = 6;

const char* const kWords[] = {"river", "night", "storm", "garden", "silver", "winter", "shadow", "harbor"};

// Builds title i from its index alone, so two runs with the same row count search the same
// catalogue. For i = 8 and 100,000 titles it gives "river night 63352", a film in group "Films 9"
// of 1958. Every tenth item, from i = 9, is a series.
MediaItem titleOf(int i, int total) {
    MediaItem::Data d;
    d.id = QStringLiteral("b-") + QString::number(i);
    // The word pair repeats every 64 items. "river" and "night" occur together at i % 64 = 8 and,
    // reversed, at 1, which is 3126 of 100,000 titles. 7919 shares no factor with 100,000, so at
    // the default size the numbers all differ.
    d.title = QString::fromLatin1(kWords[i % 8]) + u' ' + QString::fromLatin1(kWords[(i / 8) % 8]) + u' ' +
              QString::number((i * 7919) % total) + (i % 3 == 0 ? QStringLiteral(" 4K") : QString());
    d.kind = i % 10 == 9 ? MediaKind::series : MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = QStringLiteral("b");
    d.group = QStringLiteral("Films ") + QString::number(1 + i % 40);
    d.playUrl = QStringLiteral("http://127.0.0.1/movie/") + QString::number(i) + QStringLiteral(".mp4");
    d.year = 1950 + i % 70;
    return MediaItem(std::move(d));
}

} // namespace
} // namespace zelv

int main(int argc, char** argv) {
    using namespace zelv;
    QCoreApplication app(argc, argv);
    // Line buffering shows each figure as it is printed, even when the output goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Declared before lib, so it is destroyed after it.
    bench::LibraryBenchEnv env(false);
    const int total = bench::benchRows(100000);
    std::printf("library search over %s titles\n", bench::countLabel(total).c_str());

    auto lib = bench::openBenchLibrary(env, {bench::benchCustomSource()});
    lib->markHomeRevealSettled(QStringLiteral("bench"));
    // Kept beside the packed rows because the haystack scan and the collapse below work on the
    // items themselves.
    QList<MediaItem> items;
    QList<VodCatalogRow> rows;
    items.reserve(total);
    rows.reserve(total);
    for (int i = 0; i < total; ++i) {
        items.append(titleOf(i, total));
        rows.append(VodCatalogDb::packItem(items.last()));
    }
    // The rows go in before the store is enabled and hydrated, so both of those steps meet a
    // filled table.
    bench::runOnLoop(lib->vodDb().replaceSourceVodPacked(rows, QStringLiteral("b")));
    bench::runOnLoop(lib->vod().store().enableVodDb(QStringLiteral("bench")));
    bench::runOnLoop(lib->vod().store().ensureVodDiskHydrated());
    LocalSearch& search = lib->search().local();
    const QStringList queries = {QStringLiteral("river night"), QStringLiteral("storm garden"),
                                 QStringLiteral("silver winter"), QStringLiteral("shadow harbor")};

    // The local search (live, guide, catalogue and the full-text query) beside the query alone.
    int found = 0;
    // The 21 runs cycle through the four queries. The last one, run 20, is "river night" again, so
    // the hit count printed below belongs to that query.
    const bench::Runs ours = bench::timeRuns(kRuns, [&](int run) {
        found = int(
            bench::runOnLoop(search.searchLocalLibrary(queries[run % 4], 60, {.collapse = false})).size());
    });
    // Takes the queries in the same order as the runs above, so the two p95 figures compare the
    // same mix.
    const bench::Runs fts = bench::timeRuns(kRuns, [&](int run) {
        VodSearchQuery q;
        q.query = queries[run % 4];
        q.limit = 180;
        // Must be the id the rows were stored under, or the query finds nothing.
        q.allowedSourceIds = QStringList{QStringLiteral("b")};
        (void)bench::runOnLoop(lib->vodDb().searchFts(q));
    });
    std::printf("local search of two tokens (%d hits, %d runs)\n", found, kRuns);
    bench::printRuns("searchLocalLibrary", ours);
    bench::printRuns("VodCatalogDb::searchFts alone", fts);
    std::printf("  p95 %.1f ms (target <= 80 ms); ours / searchFts p95 %.2f (target <= 1.30)\n", ours.p95(),
                ours.p95() / fts.p95());

    // A burst as typing makes it: each search starts while the one before runs.
    bench::LatenessRuns lateness;
    for (int run = 0; run < 5; ++run) {
        bench::LoopProbe probe;
        // A QCoro task starts running when it is called, so all six searches are under way before
        // the first is awaited.
        std::vector<QCoro::Task<QList<MediaItem>>> burst;
        // Prefixes of 3 to 8 characters: "riv", "rive", "river", "river ", "river n", "river ni".
        for (int k = 1; k <= kBurst; ++k)
            burst.push_back(search.searchLocalLibrary(queries[run % 4].left(2 + k), 60, {.collapse = false}));
        // Every task is awaited before the probe stops, so the lateness covers the whole burst.
        for (auto& t : burst)
            (void)bench::runOnLoop(std::move(t));
        probe.stop();
        lateness.add(probe.lateness());
    }
    bench::printLateness("a burst of six searches", lateness);

    // The worker scan of the haystacks beside one thread's plain contains loop.
    QHash<QString, QString> hay;
    hay.reserve(total);
    for (const MediaItem& m : std::as_const(items))
        hay.insert(m.id(), IptvSearchQuery::hayForItem(m));
    const QStringList tokens = IptvSearchQuery::tokens(u"river night");
    // Packed once, outside the timing, so the worker's figure leaves out the cost of building its
    // input.
    const QStringList flat = VodSearchIndex::packFlat(hay);
    int plainHits = 0;
    const bench::Runs plain = bench::timeRuns(kRuns, [&](int) {
        // Reset in each run, so the printed count is that of one scan and can be held against the
        // worker's.
        plainHits = 0;
        for (auto it = hay.cbegin(); it != hay.cend(); ++it)
            plainHits += VodSearchIndex::matchesTokens(*it, tokens);
    });
    int workerHits = 0;
    const bench::Runs worker = bench::timeRuns(kRuns, [&](int) {
        // The time includes the wait on the event loop for the result, not just the scan.
        workerHits = int(bench::runOnLoop(vodSearchFilterInIsolate(flat, tokens)).size());
    });
    std::printf("haystack scan of %d titles (%d / %d hits)\n", total, workerHits, plainHits);
    bench::printRuns("plain contains loop, one thread", plain);
    bench::printRuns("vodSearchFilterInIsolate", worker);
    std::printf("  worker median %.1f ms (target <= 30 ms), %.2f x the plain loop\n", worker.median(),
                worker.median() / plain.median());

    // The collapse of 300 hits, a third of them editions of another.
    QList<MediaItem> hits;
    // Steps of 331 spread the hits over the catalogue. The last index is 299 * 331 = 98969, so
    // with 100,000 titles nothing wraps and no item is taken twice.
    for (int i = 0; i < 300; ++i)
        hits.append(items.at((i * 331) % total));
    const bench::Runs collapse = bench::timeRuns(kRuns, [&](int) {
        (void)lib->search().collapse().collapseSearchHits(hits, 80, QStringLiteral("river"));
    });
    bench::printRuns("collapseSearchHits, 300 hits", collapse);
    std::printf("  median %.2f ms (target <= 3 ms)\n", collapse.median());

    bench::runOnLoop(lib->dispose());
    return 0;
}
