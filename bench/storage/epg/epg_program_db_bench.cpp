// The programme-guide database: 300,000 programmes (1,000 channels × 300) written straight
// and through a whole-feed replacement (under the loop probe), then channel-window queries and
// title searches awaited from the loop. Prints the figures.

#include "storage/epg/epg_program_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"

#include "bench_epg_load.h"
#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "bench_sqlite_load.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace zelv;

namespace {

// Measures writes and reads of the guide database on synthetic rows and prints the times beside
// their targets, which no exit code enforces. Each database call is a coroutine driven to its end
// from main, so one step finishes before the next starts. The replacement comparisons come first
// and work on temporary databases of their own. The database opened in main is then filled
// directly, cleared, filled through a replacement and replaced once more, and the window queries
// and title searches read what that last replacement left.
constexpr int kChannels = 1000;
constexpr int kPerChannel = 300;
// Half an hour, so the 300 slots of a channel cover 150 hours without gaps or overlaps.
constexpr int64_t kSlotMs = 30 * 60 * 1000;
constexpr int64_t kBaseMs = 1709251200000; // 2024-03-01

using bench::runOnLoop;

QList<EpgProgramRow> guide(const QString& prefix) {
    QList<EpgProgramRow> rows;
    rows.reserve(kChannels * kPerChannel);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < kPerChannel; ++i)
            rows.append(EpgProgramRow{
                .channelId = u"ch" + QString::number(c) + u".fr",
                .startMs = kBaseMs + i * kSlotMs,
                .endMs = kBaseMs + (i + 1) * kSlotMs,
                .title = prefix + u" programme " + QString::number(i % 97) + u" of " + QString::number(c),
                .description = QStringLiteral("A description of reasonable length for a guide."),
                .imageUrl = std::nullopt,
                .catchupId = std::nullopt,
                .hasArchive = 0});
    return rows;
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The rows are taken by value so that the coroutine owns them while it is suspended; the database
// is only pointed to and must outlive the task.
QCoro::Task<> insertDirect(EpgProgramDb* db, QList<EpgProgramRow> rows) {
    co_await db->insertPrograms(QStringLiteral("http://guide.invalid/direct.xml"), std::move(rows));
}

// Uses another feed address than insertDirect, so the two writes belong to separate feeds.
// Repeated calls hit the same feed, which makes the second one a replacement of the first one's
// rows.
QCoro::Task<> replace(EpgProgramDb* db, QList<EpgProgramRow> rows) {
    co_await db->replaceFeed(QStringLiteral("http://guide.invalid/feed.xml"), std::move(rows), {});
}

QCoro::Task<> windows(EpgProgramDb* db, std::vector<double>* times, int n) {
    // A fixed seed gives the same sequence of channels and starts in every run.
    std::mt19937 rng(7);
    for (int i = 0; i < n; ++i) {
        const QString channel = u"ch" + QString::number(int(rng() % kChannels)) + u".fr";
        // Leaves room for the whole window: the last start drawn is slot 287, and six hours are 12
        // slots, so the window ends at slot 299 of 300.
        const int64_t from = kBaseMs + int64_t(rng() % (kPerChannel - 12)) * kSlotMs;
        QElapsedTimer t;
        t.start();
        auto got = co_await db->programsForChannel(channel, from, from + 6 * 3600 * 1000);
        times->push_back(ms(t));
        // Every window lies inside the guide, so an empty answer means the rows are missing and
        // the time would be worthless.
        if (got.isEmpty()) throw std::runtime_error("empty window");
    }
}

QCoro::Task<> searches(EpgProgramDb* db, std::vector<double>* times, int n) {
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        // The time range spans the whole guide, so it excludes no programme, and the text changes
        // with each i.
        co_await db->searchTitles(u"programme " + QString::number(i % 97) + u" of 5", kBaseMs,
                                  kBaseMs + int64_t(kPerChannel) * kSlotMs, 50);
        times->push_back(ms(t));
    }
}

// The guide's rows by channel id (byte order) and start, as a feed written that way comes.
QList<EpgProgramRow> byChannelAndStart(QList<EpgProgramRow> rows) {
    // The ids are plain ASCII, so comparing them as strings gives byte order: ch1.fr, ch10.fr,
    // ch100.fr, then ch101.fr, since a dot sorts before the digits. The list was taken by value,
    // so the caller's order stays as it was.
    std::stable_sort(rows.begin(), rows.end(), [](const EpgProgramRow& a, const EpgProgramRow& b) {
        const int order = a.channelId.compare(b.channelId);
        return order != 0 ? order < 0 : a.startMs < b.startMs;
    });
    return rows;
}

// Feed replacements beside plain multi-row inserts of the same rows into fresh files of the
// database's own schema, several runs each: into an empty file, or over the feed's old rows
// (the plain form deletes them in its transaction). replaceFeed answers once its rows are copied
// from the log into the file, so the plain form copies them too.
void printReplaceBesideLimit(const char* label, const QList<EpgProgramRow>& rows,
                             const QList<EpgProgramRow>& old = {}) {
    constexpr int kRuns = 3;
    bench::Runs ours;
    bench::Runs limit;
    bench::LatenessRuns late;
    for (int i = 0; i < kRuns; ++i) {
        // A new folder for each run, so no run finds rows or a grown file left by the one before.
        QTemporaryDir dir;
        {
            EpgProgramDb db(QStringLiteral("bench"), dir.path());
            runOnLoop(db.ensureOpen());
            // The old rows go in before the timer starts; only the replacement over them is
            // measured.
            if (!old.isEmpty()) runOnLoop(replace(&db, old));
            QElapsedTimer t;
            t.start();
            bench::LoopProbe probe;
            runOnLoop(replace(&db, rows));
            // Read before the probe is stopped, so that stopping it does not count towards the
            // replacement.
            ours.values.push_back(ms(t));
            probe.stop();
            late.add(probe.lateness());
        }
    }
    QTemporaryDir dir;
    QString pristine;
    {
        EpgProgramDb fresh(QStringLiteral("bench"), dir.path());
        runOnLoop(fresh.ensureOpen());
        pristine = fresh.filePath();
        // The file now holds the schema and no programmes. The database lets go of it before the
        // plain loads take it as their starting point.
        fresh.dispose();
    }
    const QString feed = QStringLiteral("http://guide.invalid/feed.xml");
    const std::vector<bench::LoadedTable> tables = {
        {.table = "epg_programs"}, {.table = "epg_channels"}, {.table = "epg_titles"}};
    // The titles folded and numbered beforehand: the limit only writes. Over old rows it drops
    // the feed's titles with its programmes and writes the new ones afresh.
    const bench::PlainTitles titles = bench::plainTitlesOf(rows);
    if (!old.isEmpty()) {
        const bench::PlainTitles oldTitles = bench::plainTitlesOf(old);
        const QString loaded = QDir(dir.path()).filePath(QStringLiteral("loaded.db"));
        bench::plainLoadMs(pristine, loaded, tables, true,
                           [&](SqliteDb& db) { bench::insertFeedPlainly(db, feed, old, {}, &oldTitles); });
        // From here the starting file is the one that already holds the old rows, so each limit
        // run has the same rows to delete as the replacement had.
        pristine = loaded;
    }
    std::printf("%s, limits (%d runs each):\n", label, kRuns);
    limit = bench::plainLoadLimit(
        pristine, QDir(dir.path()).filePath(QStringLiteral("plain.db")), tables, kRuns,
        [&](SqliteDb& db) {
            // The deletes run inside the measured load, because the replacement also has to remove
            // the old rows within its time. Emptying the whole title table is enough, as this file
            // holds a single feed.
            if (!old.isEmpty()) {
                db.run("DELETE FROM epg_programs WHERE feed_url = ?", {feed});
                db.exec("DELETE FROM epg_titles");
            }
            bench::insertFeedPlainly(db, feed, rows, {}, &titles);
        },
        bench::AfterCommit::Checkpoint);
    bench::printBeside(label, ours, "limit: plain multi-row load", limit, 1.1);
    std::printf("  (target < 2000 ms)\n");
    bench::printLateness("the replacement", late);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    EpgProgramDb db(QStringLiteral("bench"), dir.path());
    runOnLoop(db.ensureOpen());
    // Kept for the whole comparison: it is loaded as it stands, in sorted form, and as the old
    // rows under the second guide.
    const QList<EpgProgramRow> first = guide(QStringLiteral("First"));
    printReplaceBesideLimit("feed replacement, 300,000 programmes into an empty feed", first);
    printReplaceBesideLimit("feed replacement, 300,000 programmes by channel and start into an empty feed",
                            byChannelAndStart(first));
    printReplaceBesideLimit("feed replacement, 300,000 programmes over 300,000",
                            guide(QStringLiteral("Second")), first);

    // Built before the timer starts, here and for the later writes, so generating the rows is not
    // counted.
    QList<EpgProgramRow> rows = guide(QStringLiteral("Direct"));
    QElapsedTimer t;
    t.start();
    runOnLoop(insertDirect(&db, std::move(rows)));
    std::printf("insertPrograms 300,000 programmes: %.0f ms (target < 2000)\n", ms(t));
    // Without this the direct rows would stay in the file beside the other feed, and the queries
    // below would run over 600,000 programmes instead of 300,000.
    runOnLoop(db.clearFeed(QStringLiteral("http://guide.invalid/direct.xml")));

    // The list was moved from above, so it is filled again before its next use.
    rows = guide(QStringLiteral("First"));
    t.restart();
    runOnLoop(replace(&db, std::move(rows)));
    std::printf("feed replacement, 300,000 programmes into an empty feed: %.0f ms (target < 2000)\n", ms(t));
    rows = guide(QStringLiteral("Second"));
    t.restart();
    runOnLoop(replace(&db, std::move(rows)));
    std::printf("feed replacement, 300,000 programmes over 300,000: %.0f ms\n", ms(t));

    bench::Runs w;
    // The samples go straight into the figures' vector, which outlives the task because the call
    // returns only when the task is done.
    runOnLoop(windows(&db, &w.values, 2000));
    std::printf("window query (6 h, one channel) p50 %.3f ms, p95 %.3f ms (target < 2), max %.3f ms\n",
                w.median(), w.p95(), w.max());

    bench::Runs s;
    runOnLoop(searches(&db, &s.values, 20));
    std::printf("title search over 300,000 p50 %.1f ms, p95 %.1f ms\n", s.median(), s.p95());
    return 0;
}
