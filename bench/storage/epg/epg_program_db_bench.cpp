// The programme-guide database: 300,000 programmes (1,000 channels × 300) written straight
// and through a whole-feed replacement (under the loop probe), then channel-window queries and
// title searches awaited from the loop. Prints the figures.

#include "storage/epg/epg_program_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"

#include "bench_figures.h"
#include "bench_loop_probe.h"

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

constexpr int kChannels = 1000;
constexpr int kPerChannel = 300;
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

QCoro::Task<> insertDirect(EpgProgramDb* db, QList<EpgProgramRow> rows) {
    co_await db->insertPrograms(QStringLiteral("http://guide.invalid/direct.xml"), std::move(rows));
}

QCoro::Task<> replace(EpgProgramDb* db, QList<EpgProgramRow> rows) {
    co_await db->replaceFeed(QStringLiteral("http://guide.invalid/feed.xml"), std::move(rows), {});
}

QCoro::Task<> windows(EpgProgramDb* db, std::vector<double>* times, int n) {
    std::mt19937 rng(7);
    for (int i = 0; i < n; ++i) {
        const QString channel = u"ch" + QString::number(int(rng() % kChannels)) + u".fr";
        const int64_t from = kBaseMs + int64_t(rng() % (kPerChannel - 12)) * kSlotMs;
        QElapsedTimer t;
        t.start();
        auto got = co_await db->programsForChannel(channel, from, from + 6 * 3600 * 1000);
        times->push_back(ms(t));
        if (got.isEmpty()) throw std::runtime_error("empty window");
    }
}

QCoro::Task<> searches(EpgProgramDb* db, std::vector<double>* times, int n) {
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        co_await db->searchTitles(u"programme " + QString::number(i % 97) + u" of 5", kBaseMs,
                                  kBaseMs + int64_t(kPerChannel) * kSlotMs, 50);
        times->push_back(ms(t));
    }
}

// The plain prepared insert of the same rows into the same table and indexes, one transaction.
constexpr const char* kPlainSchema[] = {
    "CREATE TABLE epg_programs (feed_url TEXT NOT NULL, channel_id TEXT NOT NULL, start_ms INTEGER NOT NULL, "
    "end_ms INTEGER NOT NULL, title TEXT NOT NULL, description TEXT, image_url TEXT, catchup_id TEXT, "
    "has_archive INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (feed_url, channel_id, start_ms, end_ms, title))",
    "CREATE INDEX idx_epg_prog_ch_start ON epg_programs(channel_id, start_ms)",
    "CREATE INDEX idx_epg_prog_ch_window ON epg_programs(channel_id, start_ms, end_ms)",
    "CREATE INDEX idx_epg_prog_feed ON epg_programs(feed_url)",
};

// With `old` given, the table holds those rows first and the transaction deletes them before the insert.
double plainInsert(const QString& folder, const QList<EpgProgramRow>& rows,
                   const QList<EpgProgramRow>& old = {}) {
    auto db = SqliteDb::open(QDir(folder).filePath(QStringLiteral("plain.db")));
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = NORMAL");
    for (const char* sql : kPlainSchema)
        db->exec(sql);
    const QString feed = QStringLiteral("http://guide.invalid/feed.xml");
    auto insert = [&db, &feed](const QList<EpgProgramRow>& list) {
        auto st = db->prepare("INSERT OR REPLACE INTO epg_programs VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const EpgProgramRow& r : list) {
            st.bind(1, feed).bind(2, r.channelId).bind(3, r.startMs).bind(4, r.endMs);
            st.bind(5, r.title.value_or(QStringLiteral("Program")))
                .bind(6, r.description)
                .bind(7, r.imageUrl);
            st.bind(8, r.catchupId).bind(9, r.hasArchive);
            st.step();
            st.reset();
        }
    };
    if (!old.isEmpty()) {
        db->exec("BEGIN IMMEDIATE");
        insert(old);
        db->exec("COMMIT");
    }
    QElapsedTimer t;
    t.start();
    db->exec("BEGIN IMMEDIATE");
    if (!old.isEmpty()) db->run("DELETE FROM epg_programs WHERE feed_url = ?", {feed});
    insert(rows);
    db->exec("COMMIT");
    return ms(t);
}

// The guide's rows by channel id (byte order) and start, as a feed written that way comes.
QList<EpgProgramRow> byChannelAndStart(QList<EpgProgramRow> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const EpgProgramRow& a, const EpgProgramRow& b) {
        const int order = a.channelId.compare(b.channelId);
        return order != 0 ? order < 0 : a.startMs < b.startMs;
    });
    return rows;
}

// Feed replacements beside plain prepared inserts of the same rows, several runs each: into an
// empty file, or over the feed's old rows (the plain form deletes them in its transaction).
void printReplaceBesideLimit(const char* label, const QList<EpgProgramRow>& rows,
                             const QList<EpgProgramRow>& old = {}) {
    constexpr int kRuns = 3;
    bench::Runs ours;
    bench::Runs limit;
    bench::LatenessRuns late;
    for (int i = 0; i < kRuns; ++i) {
        QTemporaryDir dir;
        {
            EpgProgramDb db(QStringLiteral("bench"), dir.path());
            runOnLoop(db.ensureOpen());
            if (!old.isEmpty()) runOnLoop(replace(&db, old));
            QElapsedTimer t;
            t.start();
            bench::LoopProbe probe;
            runOnLoop(replace(&db, rows));
            ours.values.push_back(ms(t));
            probe.stop();
            late.add(probe.lateness());
        }
        limit.values.push_back(plainInsert(dir.path(), rows, old));
    }
    bench::printBeside(label, ours, "limit: plain prepared insert", limit, 1.1);
    std::printf("  (target < 2000 ms)\n");
    bench::printLateness("the replacement", late);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    EpgProgramDb db(QStringLiteral("bench"), dir.path());
    runOnLoop(db.ensureOpen());
    const QList<EpgProgramRow> first = guide(QStringLiteral("First"));
    printReplaceBesideLimit("feed replacement, 300,000 programmes into an empty feed", first);
    printReplaceBesideLimit("feed replacement, 300,000 programmes by channel and start into an empty feed",
                            byChannelAndStart(first));
    printReplaceBesideLimit("feed replacement, 300,000 programmes over 300,000",
                            guide(QStringLiteral("Second")), first);

    QList<EpgProgramRow> rows = guide(QStringLiteral("Direct"));
    QElapsedTimer t;
    t.start();
    runOnLoop(insertDirect(&db, std::move(rows)));
    std::printf("insertPrograms 300,000 programmes: %.0f ms (target < 2000)\n", ms(t));
    runOnLoop(db.clearFeed(QStringLiteral("http://guide.invalid/direct.xml")));

    rows = guide(QStringLiteral("First"));
    t.restart();
    runOnLoop(replace(&db, std::move(rows)));
    std::printf("feed replacement, 300,000 programmes into an empty feed: %.0f ms (target < 2000)\n", ms(t));
    rows = guide(QStringLiteral("Second"));
    t.restart();
    runOnLoop(replace(&db, std::move(rows)));
    std::printf("feed replacement, 300,000 programmes over 300,000: %.0f ms\n", ms(t));

    bench::Runs w;
    runOnLoop(windows(&db, &w.values, 2000));
    std::printf("window query (6 h, one channel) p50 %.3f ms, p95 %.3f ms (target < 2), max %.3f ms\n",
                w.median(), w.p95(), w.max());

    bench::Runs s;
    runOnLoop(searches(&db, &s.values, 20));
    std::printf("title search over 300,000 p50 %.1f ms, p95 %.1f ms\n", s.median(), s.p95());
    return 0;
}
