#include "vod_test_support.h"

#include "base/date_time.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/worker_thread.h"
#include "storage/vod/vod_sql_writer.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

namespace {

// The writer's worker side on a thread of its own, with a clock that moves only when the test
// moves it. Each batch is sent and its ack awaited, so a batch's report (made before its ack)
// is in when sendBatch returns.
struct WriterRun {
    VodFixture f;
    FakeClock clock;
    std::mutex mutex;
    QList<std::optional<int64_t>> reports;
    int failures = 0;
    std::shared_ptr<WorkerThread> thread = std::make_shared<WorkerThread>();
    std::shared_ptr<VodSqlWriterPort> port;
    int64_t sent = 0;

    WriterRun() { runTask(f.db->ensureOpen()); }
    void start() {
        VodSqlWriter::Events events{.progress =
                                        [this](std::optional<int64_t> v) {
                                            std::lock_guard lock(mutex);
                                            reports.append(v);
                                        },
                                    .failed =
                                        [this](std::exception_ptr) {
                                            std::lock_guard lock(mutex);
                                            ++failures;
                                        }};
        port = VodSqlWriter::serve(thread, std::move(events), clock);
        port->send({.t = QString(), .dbPath = f.path(), .sourceId = u"s"_s, .generation = 7});
    }
    bool batch(int rows) {
        const bool acked = port->sendBatch(vodRows(u"s"_s, rows, u"W"_s, int(sent)));
        sent += rows;
        return acked;
    }
    QList<std::optional<int64_t>> seen() {
        std::lock_guard lock(mutex);
        return reports;
    }
    void close() {
        port->send({.t = QStringLiteral("close")});
        thread->join();
    }
    int64_t staged(const QString& where = QStringLiteral("1")) const {
        const QByteArray sql = (u"SELECT COUNT(*) FROM vod_items_staging WHERE " + where).toUtf8();
        return f.raw()->queryValue(std::string_view(sql.constData(), size_t(sql.size()))).toInt();
    }
};

} // namespace

// A report after a batch once 2000 rows or 500 ms have gone by since the last report (the
// open's 0 starts the count); empty batches are acked without a report; the end reports what
// is left, then the end marker.
TEST(VodSqlWriter, ReportsProgressAfter2000RowsOr500Milliseconds) {
    WriterRun w;
    w.start();
    struct Step {
        int64_t advanceMs;
        int rows;
        std::optional<int64_t> report;
    };
    const Step steps[] = {
        {0, 300, std::nullopt},   // 300 rows, no time
        {499, 300, std::nullopt}, // 499 ms since the open
        {1, 300, 900},            // 500 ms
        {0, 1500, std::nullopt},  // 1500 rows since the last report
        {0, 500, 2900},           // 2000 rows since it
        {499, 10, std::nullopt},  // the window starts again at the last report
        {1, 10, 2920},
        {1000, 0, std::nullopt}, // an empty batch
        {0, 5, 2925},            // the time went by all the same
        {0, 5, std::nullopt},
    };
    QList<std::optional<int64_t>> expected{0};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "after " << w.sent << " rows, +" << step.advanceMs << " ms, "
                                        << step.rows << " rows");
        w.clock.advanceMillis(step.advanceMs);
        EXPECT_TRUE(w.batch(step.rows));
        if (step.report) expected.append(step.report);
        EXPECT_EQ(w.seen(), expected);
        // Acked means committed: another connection sees every row sent so far.
        EXPECT_EQ(w.staged(), w.sent);
    }
    w.close();
    expected.append(int64_t(2930));
    expected.append(std::nullopt);
    EXPECT_EQ(w.seen(), expected);
    EXPECT_EQ(w.staged(QStringLiteral("sync_generation = 7")), 2930);
}

TEST(VodSqlWriter, NoReportAtTheEndWhenTheLastBatchWasReported) {
    WriterRun w;
    w.start();
    EXPECT_TRUE(w.batch(2000));
    w.close();
    EXPECT_EQ(w.seen(), (QList<std::optional<int64_t>>{0, 2000, std::nullopt}));
}

// One batch is one transaction, however many insert chunks of 100 it takes: a failure in its
// third chunk leaves none of its rows, the batches before it stay, and the writer ends.
TEST(VodSqlWriter, AFailingBatchLeavesNoneOfItsRowsAndEndsTheWriter) {
    WriterRun w;
    w.f.raw()->exec("CREATE TRIGGER boom BEFORE INSERT ON vod_items_staging WHEN new.title = 'W 420' "
                    "BEGIN SELECT RAISE(ABORT, 'injected writer failure'); END");
    w.start();
    EXPECT_TRUE(w.batch(150));
    EXPECT_FALSE(w.batch(300)); // rows 150..449: the ack never comes
    w.thread->join();           // the queue has run: the writer has ended
    EXPECT_EQ(w.staged(), 150);
    EXPECT_EQ(w.staged(QStringLiteral("title = 'W 149'")), 1);
    EXPECT_EQ(w.staged(QStringLiteral("title = 'W 150' OR title = 'W 449'")), 0);
    EXPECT_EQ(w.seen(), (QList<std::optional<int64_t>>{0, 150, std::nullopt}));
    EXPECT_EQ(w.failures, 1);
    EXPECT_TRUE(w.port->isClosed());
    EXPECT_FALSE(w.batch(1));
}

// The close's 30 s limit runs on the writer's timer source; a worker that ends in time ends
// the wait and the limit goes with it.
TEST(VodSqlWriter, CloseWaitsOnTheInjectedTimersForTheEnd) {
    VodFixture f;
    runTask(f.db->ensureOpen());
    FakeClock clock;
    FakeTimerSource timers(clock);
    auto writer = runTask(VodSqlWriter::start(f.path(), 3, u"s"_s, VodSqlWriterMode::Staged, &timers));
    auto closing = writer->close();
    EXPECT_FALSE(closing.isReady());
    EXPECT_EQ(timers.nextDueInMillis(), 30000);
    runTask(std::move(closing));
    EXPECT_TRUE(writer->hasEnded());
    EXPECT_EQ(writer->failure(), nullptr);
    EXPECT_EQ(timers.liveTimers(), 0);
}

// A writer gone, closed or not, frees its port, its session and their callbacks with it.
TEST(VodSqlWriter, AWriterGoneFreesItsPortAndSession) {
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "not closed");
        VodFixture f;
        runTask(f.db->ensureOpen());
        FakeClock clock;
        FakeTimerSource timers(clock);
        auto writer = runTask(VodSqlWriter::start(f.path(), 3, u"s"_s, VodSqlWriterMode::Staged, &timers));
        ASSERT_TRUE(writer->port()->sendBatch(vodRows(u"s"_s, 3, u"W"_s, 0)));
        if (closed) runTask(writer->close());
        const std::weak_ptr<VodSqlWriterPort> port = writer->port();
        writer.reset();
        EXPECT_TRUE(port.expired());
    }
}
