// The search screen's state over 100,000 titles in the catalogue database (ZELV_BENCH_ROWS when
// set): film families in two sources, series, Cyrillic and Greek titles. Thirty queries are
// typed key by key through SearchView; the figure is the time from the debounced search's start
// to that query's rows in the results model (p50, p95, max; target p95 < 50 ms), beside the same
// local searches run straight on the library, with the ratio; and the loop's worst lateness
// while typing (<= 16 ms).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "bench_loop_probe.h"
#include "library/core/library_provider.h"
#include "library/search/library_search.h"
#include "library/search/local_search.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"
#include "ui/screens/search/search_view.h"
#include "ui/widgets/ui_clock.h"

#include <QGuiApplication>

#include <cstdio>

namespace zelv {
namespace {

// These lists feed both titleOf and the typed queries, so a query can find stored titles: "star
// river" matches family 8. The moduli 8 and 4 used with them are the array lengths and must change
// with them.
const char* const kWords[] = {"star", "river", "night", "storm", "garden", "silver", "winter", "harbor"};
const char* const kCyrillic[] = {"звезда", "река", "ночь", "буря"};
const char* const kGreek[] = {"αστέρι", "ποτάμι", "νύχτα", "καταιγίδα"};

// Indexes 2n and 2n+1 form one family with the same name, kind, group and year; only the index and
// source in the id tell them apart. With 100,000 titles, 16 and 17 are both "star river 63352",
// stored as "a-16" and "b-17". Family 17 becomes "река 17" and family 19 "καταιγίδα 19"; a family
// divisible by both 17 and 19 takes the Cyrillic name, as that test comes first.
MediaItem titleOf(int i, int total, const QString& source) {
    MediaItem::Data d;
    d.id = source + u'-' + QString::number(i);
    const int family = i / 2;
    QString name;
    if (family % 17 == 0)
        name = QString::fromUtf8(kCyrillic[family % 4]) + u' ' + QString::number(family % 977);
    else if (family % 19 == 0)
        name = QString::fromUtf8(kGreek[family % 4]) + u' ' + QString::number(family % 977);
    else
        name = QString::fromLatin1(kWords[family % 8]) + u' ' +
               QString::fromLatin1(kWords[(family / 8) % 8]) + u' ' +
               QString::number((family * 7919) % total);
    d.title = name;
    d.kind = family % 10 == 9 ? MediaKind::series : MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = source;
    d.group = QStringLiteral("Films ") + QString::number(1 + family % 40);
    d.playUrl = QStringLiteral("http://127.0.0.1/movie/") + d.id + QStringLiteral(".mp4");
    d.year = 1950 + family % 70;
    return MediaItem(std::move(d));
}

// The id must equal the sourceId that titleOf puts on its items. No playlist address is set,
// because main writes the rows straight into the database.
IptvSource customSource(const QString& id) {
    IptvSource::Fields f;
    f.id = id;
    f.type = IptvSourceType::m3u;
    f.name = id.toUpper();
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

} // namespace
} // namespace zelv

int main(int argc, char** argv) {
    using namespace zelv;
    // Qt picks its platform plugin while QGuiApplication is constructed, so the default has to be
    // in place before that. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LibraryBenchEnv env(false);
    const int total = bench::benchRows(100000);
    std::printf("search screen over %s titles\n", bench::countLabel(total).c_str());

    auto lib =
        bench::openBenchLibrary(env, {customSource(QStringLiteral("a")), customSource(QStringLiteral("b"))});
    lib->markHomeRevealSettled(QStringLiteral("bench"));
    for (const QString& source : {QStringLiteral("a"), QStringLiteral("b")}) {
        QList<VodCatalogRow> rows;
        rows.reserve(total / 2);
        // Source "a" takes the even indexes and "b" the odd ones, which puts one member of each
        // family in each source.
        for (int i = source == u"a" ? 0 : 1; i < total; i += 2)
            rows.append(VodCatalogDb::packItem(titleOf(i, total, source)));
        bench::runOnLoop(lib->vodDb().replaceSourceVodPacked(rows, source));
    }
    bench::runOnLoop(lib->vod().store().enableVodDb(QStringLiteral("bench")));
    bench::runOnLoop(lib->vod().store().ensureVodDiskHydrated());

    // The debounce runs on a fake clock: the figure is the search itself, not the 280 ms wait.
    FakeClock clock(DateTime::utc(2026, 3, 1, 12));
    // Installed before the view is created, so no timer of the view can start on the real source.
    FakeTimerSource timers(clock);
    UiClock::instance().useTimerSource(&timers);
    SearchView view;
    view.setLibrary(lib.get());

    QStringList queries;
    // Query 0 is "star river" and query 9 "river night". Queries 3, 13 and 23 are Cyrillic, and 7,
    // 17 and 27 Greek, each a single word; 3 and 23 are both "буря", so a few queries repeat.
    for (int i = 0; i < 30; ++i) {
        if (i % 10 == 3)
            queries.append(QString::fromUtf8(kCyrillic[i % 4]));
        else if (i % 10 == 7)
            queries.append(QString::fromUtf8(kGreek[i % 4]));
        else
            queries.append(QString::fromLatin1(kWords[i % 8]) + u' ' +
                           QString::fromLatin1(kWords[(i / 8 + 1) % 8]));
    }

    bench::Runs screen;
    bench::LatenessRuns lateness;
    for (const QString& query : std::as_const(queries)) {
        bench::LoopProbe probe;
        view.clearQuery();
        for (int k = 1; k <= query.size(); ++k) {
            view.setQueryText(query.left(k));
            QCoreApplication::processEvents();
            // Each key moves the fake clock 40 ms, less than the debounce, so no search falls due
            // between keys as long as a key restarts the wait.
            timers.advance(std::chrono::milliseconds(40));
        }
        // Read before the clock moves, because the advance itself can run the debounce timer and
        // start the search inside that call.
        const auto start = std::chrono::steady_clock::now();
        timers.advance(SearchView::kDebounce);
        // Not searching is no proof of an answer by itself, as it also holds before a search
        // begins; the model's query shows whose rows it has. The comparison is with the trimmed
        // text. After 10 s the loop gives up, and that run still enters the figures with its long
        // time.
        while (view.searching() || view.results()->query() != query.trimmed()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Timers already due are run without moving the fake clock any further.
            timers.runDue();
            if (bench::msSince(start) > 10000) break;
        }
        screen.values.push_back(bench::msSince(start));
        probe.stop();
        lateness.add(probe.lateness());
    }
    // The run number is the query's index, so both sides search the same 30 texts with the same
    // row limit.
    const bench::Runs direct = bench::timeRuns(int(queries.size()), [&](int run) {
        (void)bench::runOnLoop(lib->search().local().searchLocalLibrary(queries[run], SearchView::kLocalLimit,
                                                                        {.collapse = false}));
    });
    std::printf("30 queries typed key by key\n");
    bench::printRuns("search start to the query's rows (SearchView)", screen);
    bench::printRuns("searchLocalLibrary alone", direct);
    std::printf("  p50 %.1f ms, p95 %.1f ms (target < 50 ms), max %.1f ms; view / direct p95 %.2f\n",
                screen.median(), screen.p95(), screen.max(), screen.p95() / direct.p95());
    bench::printLateness("typing, worst lateness", lateness);

    // The UiClock instance outlives main's locals, so it must let go of the fake source before
    // that is destroyed.
    UiClock::instance().useTimerSource(nullptr);
    bench::runOnLoop(lib->dispose());
    return 0;
}
