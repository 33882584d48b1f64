// The catalogue tab's database reads on 100,000 titles (ZELV_BENCH_ROWS when set): a catalogue
// page through the library (its rows read, topped up, collapsed and ordered) beside a plain
// page of the same rows from the database; a "load more" read on from the last row, the 50th
// beside the first; the loop's lateness while the pages are read.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "bench_loop_probe.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/app_documents.h"
#include "storage/vod/vod_catalog_db.h"

#include <QCoreApplication>

#include <cstdio>

namespace zelv {
namespace {

constexpr int kRuns = 9;
constexpr int kPage = 60;
constexpr int kLoadMoreRows = 180;
constexpr int kLoadMores = 50;

QList<VodCatalogRow> catalogueRows(int total) {
    QList<VodCatalogRow> rows;
    rows.reserve(total);
    for (int i = 0; i < total; ++i) {
        MediaItem::Data d;
        d.id = QStringLiteral("b-") + QString::number(i);
        d.title = QStringLiteral("Film ") + QString::number((i * 7919) % total);
        d.kind = i % 10 == 9 ? MediaKind::series : MediaKind::vod;
        d.origin = MediaOrigin::iptvXtream;
        d.sourceId = QStringLiteral("b");
        d.group = QStringLiteral("Films ") + QString::number(1 + i % 40);
        d.playUrl = QStringLiteral("http://127.0.0.1/movie/") + QString::number(i) + QStringLiteral(".mp4");
        d.year = 1950 + i % 70;
        if (i % 3) d.popularity = double(i % 997);
        d.rating = double(i % 100) / 10.0;
        rows.append(VodCatalogDb::packItem(MediaItem(std::move(d))));
    }
    return rows;
}

IptvSource benchSource() {
    IptvSource::Fields f;
    f.id = QStringLiteral("b");
    f.type = IptvSourceType::xtream;
    f.name = QStringLiteral("Bench");
    f.serverUrl = QStringLiteral("http://127.0.0.1:9");
    f.username = QStringLiteral("u");
    f.password = QStringLiteral("p");
    f.vodEnabled = true;
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

} // namespace
} // namespace zelv

int main(int argc, char** argv) {
    using namespace zelv;
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LibraryBenchEnv env(false);
    const int total = bench::benchRows(100000);
    std::printf("catalogue browse over %s titles\n", bench::countLabel(total).c_str());

    auto lib = bench::openBenchLibrary(env, {benchSource()});
    bench::runOnLoop(lib->vodDb().replaceSourceVodPacked(catalogueRows(total), QStringLiteral("b")));
    bench::runOnLoop(lib->vod().store().enableVodDb(QStringLiteral("bench")));
    bench::runOnLoop(lib->vod().store().ensureVodDiskHydrated());
    VodBrowse& browse = lib->vod().browse();
    VodStore& store = lib->vod().store();
    const CatalogBrowsePrefs prefs({.sort = CatalogBrowseSort::titleAsc, .hideWatched = false});
    const QStringList allowed{QStringLiteral("b")};

    // A page of the whole catalogue: 1,500 rows read, then topped up, collapsed and ordered.
    bench::LatenessRuns lateness;
    int shown = 0;
    const bench::Runs page = bench::timeRuns(kRuns, [&](int) {
        store.touchVodCache(); // a fresh read every run, not the remembered rows
        bench::LoopProbe probe;
        shown =
            int(bench::runOnLoop(browse.queryVodCatalogAsync(prefs, QString(), kPage, false, std::nullopt))
                    .size());
        probe.stop();
        lateness.add(probe.lateness());
    });
    const bench::Runs plain = bench::timeRuns(kRuns, [&](int) {
        bench::runOnLoop(lib->vodDb().pageItems({.limit = VodBrowse::kPageRowFloor,
                                                 .order = VodCatalogOrder::title,
                                                 .series = false,
                                                 .allowedSourceIds = allowed}));
    });
    bench::printBeside("catalogue page of 60 over the catalogue (1,500 rows)", page, "plain pageItems", plain,
                       2.0);
    std::printf("  tiles shown %d\n", shown);
    bench::printLateness("while pages are read", lateness);

    // "Load more": each page reads the next rows after the last one, in two orders.
    for (const auto& [label, order] :
         {std::pair{"title", VodCatalogOrder::title}, std::pair{"popularity", VodCatalogOrder::popularity}}) {
        bench::Runs first, fiftieth;
        for (int run = 0; run < kRuns; ++run) {
            std::optional<VodPageCursor> cursor;
            for (int step = 1; step <= kLoadMores; ++step) {
                const auto start = std::chrono::steady_clock::now();
                const VodPage next = bench::runOnLoop(lib->vodDb().pageItemsAfter(
                    {.limit = kLoadMoreRows, .order = order, .series = false, .allowedSourceIds = allowed},
                    cursor));
                const double ms = bench::msSince(start);
                if (step == 1) first.values.push_back(ms);
                if (step == kLoadMores) fiftieth.values.push_back(ms);
                cursor = next.last;
            }
        }
        const std::string title =
            std::string("50th load more beside the first (") + label + " order, 180 rows each)";
        bench::printBeside(title.c_str(), fiftieth, "first page", first, 1.5);
    }

    bench::runOnLoop(lib->dispose());
    lib.reset();
    return shown == kPage ? 0 : 1;
}
