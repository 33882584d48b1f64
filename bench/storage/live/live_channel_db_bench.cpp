// The live channel database at 100,000 channels (ZELV_BENCH_ROWS when set; scripts/bench runs
// several sizes and prints the growth): a streaming merge of them (nine listings in ten) into
// an empty source, beside a plain SQLite load of the same rows into the same schema, then again
// with a tenth of them changed and 5,000 replaced (beside a plain load of the new rows), then
// listing pages of 60 awaited from the loop for every sort order, a group, and searches beside
// their full-text match alone. Prints the figures.

#include "models/iptv/iptv_search_query.h"
#include "storage/live/live_channel_db.h"
#include "storage/live/live_channel_db_plan.h"
#include "storage/live/live_streaming_merge.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"

#include "bench_figures.h"
#include "bench_live_plain_load.h"
#include "bench_loop_probe.h"
#include "bench_sqlite_load.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

using namespace zelv;

namespace {

const int kChannels = bench::benchRows(100000);
const std::string kCount = bench::countLabel(kChannels);
constexpr int kGroups = 200;

template <typename T> void run(QCoro::Task<T> task) {
    bench::runOnLoop(std::move(task));
}

const char* const kWords[] = {"Sport", "News", "Cinema", "Kids", "Music",
                              "Docu",  "Info", "Series", "Max",  "Plus"};

QList<LiveChannelRow> channels(int first, int changedEvery) {
    QList<LiveChannelRow> rows;
    rows.reserve(kChannels);
    for (int i = first; i < first + kChannels; ++i) {
        LiveChannelRow r;
        r.id = u"xtream-live-s-" + QString::number(i);
        r.sourceId = QStringLiteral("s");
        // One channel in five comes in a second quality: 90,000 listings.
        const bool twin = i % 10 == 1;
        const int base = twin ? i - 1 : i;
        const QString word =
            base % 100 == 7 ? QStringLiteral("BBC One") : QString::fromLatin1(kWords[base % 10]);
        r.title = word + u" " + QString::number(base, 36) +
                  (twin          ? QStringLiteral(" FHD")
                   : i % 10 == 0 ? QStringLiteral(" HD")
                                 : QString());
        if (changedEvery > 0 && i % changedEvery == 0) r.title += QStringLiteral(" (new)");
        r.playUrl = u"http://x.example/live/" + QString::number(i) + u".ts";
        r.origin = QStringLiteral("iptvXtream");
        r.thumbnailUrl = u"http://x.example/logo/" + QString::number(base) + u".png";
        r.groupName = u"Group " + QString::number(base % kGroups);
        r.streamId = QString::number(i);
        r.epgChannelId = u"ch" + QString::number(base) + u".example";
        r.catchupDays = base % 7 == 0 ? 3 : 0;
        r.isAdult = base % 97 == 0 ? 1 : 0;
        rows.append(r);
    }
    return rows;
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

struct Percentiles {
    double p50 = 0, p95 = 0, max = 0;
};
Percentiles percentiles(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[size_t(double(v.size()) * 0.95)], v.back()};
}

QCoro::Task<> mergePlan(LiveChannelDb* db, LiveIngestPlan plan, QString fp, bool quiet = false) {
    auto merge = db->beginStreamingMerge({}, QStringLiteral("s"));
    const int64_t total = plan.channels.size();
    QElapsedTimer t;
    t.start();
    for (qsizetype i = 0; i < plan.channels.size(); i += 400)
        co_await merge->addChannelChunk(plan.channels.mid(i, 400), total);
    const double channelsMs = ms(t);
    for (qsizetype i = 0; i < plan.listings.size(); i += 400)
        co_await merge->addListingChunk(plan.listings.mid(i, 400));
    for (qsizetype i = 0; i < plan.variants.size(); i += 400)
        co_await merge->addVariantChunk(plan.variants.mid(i, 400));
    const double stagedMs = ms(t);
    merge->setIndexFingerprint(plan.indexFingerprint);
    if (!co_await merge->finish(fp)) throw std::runtime_error("merge not committed");
    if (!quiet)
        std::printf("  (channel chunks %.0f ms, listing and variant chunks %.0f ms, finish %.0f ms)\n",
                    channelsMs, stagedMs - channelsMs, ms(t) - stagedMs);
}

// The processor time of the whole program (the loop and the database's worker): on a loaded
// machine it counts the page's own work, not the waits for a processor.
double processorMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct PageTimes {
    std::vector<double> wall;
    std::vector<double> processor;
    qsizetype rows = 0; // of the last page
};

QCoro::Task<> pages(LiveChannelDb* db, LivePageQuery base, PageTimes* times, int n, int maxOffset,
                    unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < n; ++i) {
        LivePageQuery q = base;
        q.offset = maxOffset > 0 ? int64_t(rng() % maxOffset) : 0;
        QElapsedTimer t;
        t.start();
        const double cpu = processorMs();
        auto got = co_await db->pageListings(q);
        times->processor.push_back(processorMs() - cpu);
        times->wall.push_back(ms(t));
        if (got.isEmpty()) throw std::runtime_error("empty page");
        times->rows = got.size();
    }
}

constexpr int kPageRuns = 5;
constexpr int kPagesPerRun = 100;

// A search's first page: < 15 ms up to 100,000 channels, < 20 ms beyond (and at most 1.5 times
// the figure at 100,000, which scripts/bench prints as the growth).
const double kSearchTargetMs = kChannels > 100000 ? 20 : 15;

// Several runs of pages; each run's figure is its p95. Returns the median p95.
double printPages(LiveChannelDb& db, const char* label, const LivePageQuery& q, int maxOffset,
                  bool browse = true) {
    bench::Runs p50;
    bench::Runs p95;
    bench::Runs processor;
    qsizetype rows = 0;
    for (int r = 0; r < kPageRuns; ++r) {
        PageTimes times;
        run(pages(&db, q, &times, kPagesPerRun, maxOffset, 11 + unsigned(r)));
        const Percentiles p = percentiles(times.wall);
        p50.values.push_back(p.p50);
        p95.values.push_back(p.p95);
        processor.values.push_back(percentiles(times.processor).p50);
        rows = times.rows;
    }
    std::printf("  %-44s p95 of %d runs: min %.2f, median %.2f, max %.2f ms (target < %.0f); median p50 %.2f "
                "ms\n",
                label, kPageRuns, p95.min(), p95.median(), p95.max(), browse ? 5.0 : kSearchTargetMs,
                p50.median());
    std::printf("    processor time per page of %lld rows: median %.2f ms\n", static_cast<long long>(rows),
                processor.median());
    return p95.median();
}

// The full-text index's own floor for a search: the statement that only lists the rows its
// MATCH finds, on the same file, every hit read.
double printMatchFloor(const QString& path, const QString& search) {
    auto raw = SqliteDb::open(path, {.readOnly = true});
    auto st = raw->prepare("SELECT rowid FROM live_fts WHERE live_fts MATCH ?");
    const QString match = IptvSearchQuery::ftsMatchQuery(search);
    bench::Runs p95;
    int64_t hits = 0;
    for (int r = 0; r < kPageRuns; ++r) {
        std::vector<double> times;
        for (int i = 0; i < kPagesPerRun / 4; ++i) {
            QElapsedTimer t;
            t.start();
            st.bind(1, match);
            hits = 0;
            while (st.step())
                ++hits;
            st.reset();
            times.push_back(ms(t));
        }
        p95.values.push_back(percentiles(times).p95);
    }
    std::printf(
        "    limit: its MATCH alone (%lld hits)        p95 of %d runs: min %.2f, median %.2f, max %.2f ms\n",
        static_cast<long long>(hits), kPageRuns, p95.min(), p95.median(), p95.max());
    return p95.median();
}

// Ours beside its MATCH alone, in turns, in processor time: on a shared machine a processor's
// speed swings for tens of calls at a time, so runs taken one after the other can differ by
// more than the page's own work. Prints the medians and our overhead. (A MATCH of many hits
// cools the caches of a page read from its ranked tiers, which then reads slower than in a row.)
void printOverheadBesideMatch(LiveChannelDb& db, const LivePageQuery& q) {
    auto raw = SqliteDb::open(db.filePath(), {.readOnly = true});
    raw->exec("PRAGMA cache_size = -16384"); // as the database's own connection
    auto st = raw->prepare("SELECT rowid FROM live_fts WHERE live_fts MATCH ?");
    const QString match = IptvSearchQuery::ftsMatchQuery(*q.search);
    std::vector<double> floor, ours;
    for (int i = 0; i < kPagesPerRun; ++i) {
        const double start = processorMs();
        st.bind(1, match);
        while (st.step()) {
        }
        st.reset();
        floor.push_back(processorMs() - start);
        PageTimes times;
        run(pages(&db, q, &times, 1, 0, 1));
        ours.push_back(times.processor.front());
    }
    const double f = percentiles(floor).p50, o = percentiles(ours).p50;
    std::printf(
        "    taken in turns, processor time p50: MATCH alone %.2f ms, ours %.2f ms, overhead %.2f ms\n", f, o,
        o - f);
}

// Merges of the plan into fresh databases beside plain bulk loads of it, then of the second
// plan over the first beside a plain bulk load of the second, several runs each.
void printMergeBesideLimit(const LiveIngestPlan& plan, const LiveIngestPlan& over) {
    constexpr int kRuns = 3;
    bench::Runs ours, oursOver;
    bench::LatenessRuns late, lateOver;
    for (int i = 0; i < kRuns; ++i) {
        QTemporaryDir dir;
        {
            LiveChannelDb db(QStringLiteral("bench"), dir.path());
            run(db.ensureOpen());
            QElapsedTimer t;
            t.start();
            bench::LoopProbe probe;
            run(mergePlan(&db, plan, QStringLiteral("fp-1"), true));
            ours.values.push_back(ms(t));
            probe.stop();
            late.add(probe.lateness());
            t.restart();
            probe.start();
            run(mergePlan(&db, over, QStringLiteral("fp-2"), true));
            oursOver.values.push_back(ms(t));
            probe.stop();
            lateOver.add(probe.lateness());
            db.close();
        }
    }
    // The limits on fresh files of the database's own schema.
    QTemporaryDir dir;
    QString pristine;
    {
        LiveChannelDb fresh(QStringLiteral("bench"), dir.path());
        run(fresh.ensureOpen());
        pristine = fresh.filePath();
        fresh.dispose();
    }
    const QString path = QDir(dir.path()).filePath(QStringLiteral("plain.db"));
    std::printf("limits (%d runs each):\n", kRuns);
    const std::vector<const LiveChannelRow*> listed = bench::listedChannels(plan);
    const std::vector<const LiveChannelRow*> listedOver = bench::listedChannels(over);
    const bench::Runs limit =
        bench::plainLoadLimit(pristine, path, bench::kLiveLoadedTables, kRuns,
                              [&](SqliteDb& db) { bench::insertLivePlainly(db, plan, listed); });
    const bench::Runs limitOver =
        bench::plainLoadLimit(pristine, path, bench::kLiveLoadedTables, kRuns,
                              [&](SqliteDb& db) { bench::insertLivePlainly(db, over, listedOver); });
    const std::string into = "merge of " + kCount + " channels into an empty source";
    bench::printBeside(into.c_str(), ours, "limit: plain SQLite load", limit, 1.3);
    bench::printLateness("the merge into an empty source", late);
    std::printf("  (target < 3000 ms)\n");
    const std::string overLabel = "merge of " + kCount + " channels over them (10% changed, 5,000 replaced)";
    bench::printBeside(overLabel.c_str(), oursOver, "limit: plain SQLite load of the new rows", limitOver,
                       1.3);
    bench::printLateness("the merge over them", lateOver);
    std::printf("  (target < 3000 ms)\n");
    bench::printGrowthFigure("merge into empty, median ms", ours.median());
    bench::printGrowthFigure("merge over, median ms", oursOver.median());
}

// The search figures at this database's size: the median p95 of each query shape, beside the
// full-text index's floor for the same query.
std::vector<double> printSearches(LiveChannelDb& db, const LivePageQuery& base) {
    std::vector<double> p95;
    for (const char* text : {"sport 1", "1234", "bbc one hd"}) {
        LivePageQuery search = base;
        search.sort = LiveListingSort::name;
        search.search = QString::fromLatin1(text);
        const QByteArray label = QByteArray("search \"") + text + "\", first page";
        p95.push_back(printPages(db, label.constData(), search, 0, false));
        const double floor = printMatchFloor(db.filePath(), *search.search);
        std::printf("    ours / limit %.2f\n", p95.back() / floor);
        printOverheadBesideMatch(db, search);
        bench::printGrowthFigure(QByteArray(QByteArray("search \"") + text + "\" p95 ms").constData(),
                                 p95.back());
    }
    // A channel number's hits grow with the file (at 100,000 channels "1234" finds 12, at
    // 400,000 more than a page: 1234, 12340-12349, 123400-123499), and so does its first page.
    // The same 12 rows at every size show what the growing hits alone cost.
    LivePageQuery twelve = base;
    twelve.sort = LiveListingSort::name;
    twelve.search = QStringLiteral("1234");
    twelve.limit = 12;
    const double rows12 = printPages(db, "search \"1234\", its first 12 rows", twelve, 0, false);
    bench::printGrowthFigure("search \"1234\" first 12 rows p95 ms", rows12);
    return p95;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    LiveChannelDb db(QStringLiteral("bench"), dir.path());
    run(db.ensureOpen());

    QElapsedTimer t;
    t.start();
    LiveIngestPlan first = buildLiveIngestPlan(channels(0, 0), {}, {}, QStringLiteral("s"));
    std::printf("plan of %s channels: %.0f ms (%lld listings, %lld variants)\n", kCount.c_str(), ms(t),
                qlonglong(first.listings.size()), qlonglong(first.variants.size()));
    LiveIngestPlan second = buildLiveIngestPlan(channels(5000, 10), {}, {}, QStringLiteral("s"));
    // ZELV_BENCH_PART=pages leaves the merge figures out (for a quick look at the reads),
    // ZELV_BENCH_PART=merge everything after them.
    const QByteArray part = qgetenv("ZELV_BENCH_PART");
    if (part != "pages") printMergeBesideLimit(first, second);
    if (part == "merge") return 0;

    t.restart();
    run(mergePlan(&db, std::move(first), QStringLiteral("fp-1")));
    std::printf("merge of %s channels into an empty source: %.0f ms (target < 3000)\n", kCount.c_str(),
                ms(t));
    t.restart();
    run(mergePlan(&db, std::move(second), QStringLiteral("fp-2")));
    std::printf("merge of %s channels over them (10%% changed, 5,000 replaced): %.0f ms (target < 3000)\n",
                kCount.c_str(), ms(t));

    std::printf("listing page of 60 on %s channels:\n", kCount.c_str());
    const LivePageQuery base{.allowedSourceIds = {QStringLiteral("s"), QStringLiteral("other")},
                             .excludeAdult = true,
                             .limit = 60};
    auto with = [&base](LiveListingSort sort) {
        LivePageQuery q = base;
        q.sort = sort;
        return q;
    };
    printPages(db, "position, offsets 0-2000", with(LiveListingSort::position), 2000);
    printPages(db, "name, offsets 0-2000", with(LiveListingSort::name), 2000);
    printPages(db, "category, offsets 0-2000", with(LiveListingSort::category), 2000);
    printPages(db, "catch-up first, offsets 0-2000", with(LiveListingSort::catchupFirst), 2000);
    printPages(db, "name, first page", with(LiveListingSort::name), 0);
    printPages(db, "category, first page", with(LiveListingSort::category), 0);
    printPages(db, "catch-up first, first page", with(LiveListingSort::catchupFirst), 0);
    LivePageQuery group = with(LiveListingSort::name);
    group.groupName = QStringLiteral("Group 17");
    printPages(db, "one group by name, first page", group, 0);
    LivePageQuery catchup = with(LiveListingSort::position);
    catchup.catchupOnly = true;
    printPages(db, "catch-up only by position, offsets 0-500", catchup, 500);
    printSearches(db, base);
    db.close();
    return 0;
}
