// Linking tracker shells through the on-demand catalogue database: 500 watching shells (titles the
// catalogue holds, with a year the rows do not carry, so the id and title index finds none) linked
// by full text over 100,000 rows (ZELV_BENCH_ROWS when set), beside 500 plain
// VodCatalogDb::searchFts calls for the same titles (ratio <= 1.3).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "library/core/library_provider.h"
#include "library/trackers/trackers_theme.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/trackers/tracker_list_shells.h"
#include "storage/vod/vod_catalog_db.h"

#include <QCoreApplication>

#include <cstdio>

namespace zelv {
namespace {

constexpr int kRuns = 5;
// The printed labels spell out 500 in text, so they have to change together with this number.
constexpr int kShells = 500;

const char* const kWords[] = {"river", "night", "storm", "garden", "silver", "winter", "shadow", "harbor"};

// The trailing number keeps titles distinct although the word pairs repeat every 64: 197 gives 197
// % 8 = 5 and (197 / 8) % 8 = 0, hence "winter river 197".
QString titleAt(int i) {
    return QString::fromLatin1(kWords[i % 8]) + u' ' + QString::fromLatin1(kWords[(i / 8) % 8]) + u' ' +
           QString::number(i);
}

MediaItem rowItem(int i) {
    MediaItem::Data d;
    d.id = QStringLiteral("b-") + QString::number(i);
    d.title = titleAt(i);
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = QStringLiteral("b");
    d.playUrl = QStringLiteral("http://127.0.0.1/movie/") + QString::number(i) + QStringLiteral(".mp4");
    return MediaItem(std::move(d));
}

// Shares its title with rowItem(i) but neither its id nor a source or play address, so the title
// is what can lead from shell to row.
MediaItem shellFor(int i) {
    MediaItem::Data d;
    d.id = QStringLiteral("simkl:") + QString::number(900000 + i);
    d.title = titleAt(i);
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::url;
    d.tags = {QStringLiteral("simkl-watching")};
    return MediaItem(std::move(d));
}

} // namespace
} // namespace zelv

int main(int argc, char** argv) {
    using namespace zelv;
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LibraryBenchEnv env(false);
    const int total = bench::benchRows(100000);
    std::printf("tracker shell linking over %s catalogue rows\n", bench::countLabel(total).c_str());

    auto lib = bench::openBenchLibrary(env, {bench::benchCustomSource()});
    lib->markHomeRevealSettled(QStringLiteral("bench"));
    QList<VodCatalogRow> rows;
    rows.reserve(total);
    for (int i = 0; i < total; ++i)
        rows.append(VodCatalogDb::packItem(rowItem(i)));
    // The source id has to equal the sourceId set in rowItem. Filling, enabling and hydrating all
    // finish before the first timed run, so neither side pays for them.
    bench::runOnLoop(lib->vodDb().replaceSourceVodPacked(rows, QStringLiteral("b")));
    bench::runOnLoop(lib->vod().store().enableVodDb(QStringLiteral("bench")));
    bench::runOnLoop(lib->vod().store().ensureVodDiskHydrated());

    QList<MediaItem> shells;
    // The step of 197 spreads the shells over the table: with 100,000 rows the last one is 499 *
    // 197 = 98,303. The remainder keeps the index on an existing row when fewer rows are asked
    // for.
    for (int i = 0; i < kShells; ++i)
        shells.append(shellFor((i * 197) % total));
    TrackersTheme& trackers = lib->trackers();
    int linked = 0;
    const bench::Runs ours = bench::timeRuns(kRuns, [&](int) {
        const QList<MediaItem> out =
            bench::runOnLoop(trackers.relinkTrackerShellsViaVodFts(shells, isSimklWatchingShell));
        // Reset in each run, so the figure printed below is the last run's count and not a sum
        // over five.
        linked = 0;
        for (const MediaItem& m : out)
            linked += isSimklWatchingShell(m) ? 0 : 1;
    });
    // One awaited search per title, with the hit limit taken from TrackersTheme, where the
    // measured side hands over the whole list in one call.
    const bench::Runs plain = bench::timeRuns(kRuns, [&](int) {
        for (const MediaItem& s : std::as_const(shells))
            (void)bench::runOnLoop(lib->vodDb().searchFts(
                VodSearchQuery{.query = s.title(), .limit = TrackersTheme::kFtsHits, .series = false}));
    });
    std::printf("%d of %d shells linked\n", linked, kShells);
    bench::printBeside("500 shells linked by full text", ours, "500 plain searchFts calls", plain, 1.3);

    // Disposal needs the event loop, so it runs while app still exists.
    bench::runOnLoop(lib->dispose());
    // The exit code depends on neither the linked count nor the ratio; both have to be read from
    // the output.
    return 0;
}
