#include "foundation/async/promise.h"
#include "foundation/background/work_cancelled_error.h"
#include "ingest/sync_worker/sync_client.h"

#include "base/zelv_error.h"
#include "foundation/diagnostics/zelv_log.h"

#include "support/coro_test.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;

SyncJob liveJob(const QString& sourceId = u"box1"_s) {
    IptvSource::Fields f;
    f.id = sourceId;
    f.name = u"Box"_s;
    f.type = IptvSourceType::xtream;
    f.serverUrl = u"http://127.0.0.1:9"_s;
    SyncJob job;
    job.op = SyncOp::xtreamLive;
    job.profileId = u"default"_s;
    job.source = IptvSource(f);
    return job;
}

QString failureOf(std::function<void()> run) {
    try {
        run();
    } catch (const ZelvError& e) {
        return e.message();
    }
    return u"(no failure)"_s;
}

bool logged(const QString& text) {
    for (const QString& line : ZelvLog::instance().recentLines())
        if (line.contains(text)) return true;
    return false;
}

// Spins the loop until the condition holds (or a generous bound passes, which fails the test).
void waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer bound(60000);
    while (!condition() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(condition());
}

class SyncClientTest : public ::testing::Test {
protected:
    SyncClientOptions optionsFor(const QString& scenario) {
        SyncClientOptions o;
        o.program = QStringLiteral(ZELV_FAKE_SYNC_WORKER_PATH);
        o.timers = &timers;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"FAKE_SYNC_SCENARIO"_s, scenario);
        env.insert(u"FAKE_SYNC_RECORD"_s, dir.filePath(u"record.txt"_s));
        o.environment = env;
        o.scheduler = &scheduler;
        return o;
    }

    FakeClock clock;
    FakeTimerSource timers{clock};
    SyncScheduler scheduler;
    QTemporaryDir dir;
};

TEST_F(SyncClientTest, StartsThisProgramAsWorkerAndPassesProgressOn) {
    SyncClient client(optionsFor(u"progress"_s));
    QList<SyncEvent> events;
    const SyncJobResult result =
        runTask(client.run(liveJob(), [&events](const SyncEvent& e) { events.append(e); }));
    EXPECT_EQ(result, (SyncJobResult{false, 7, true}));
    // Only the progress lines, in order; the bad lines are dropped and the job goes on.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].committed, std::optional<int64_t>(1));
    EXPECT_EQ(events[1].status, std::optional<QString>(u"parsing"_s));
    EXPECT_EQ(events[1].committed, std::optional<int64_t>(2));
    EXPECT_TRUE(logged(
        u"bad worker line: {\"v\":1,\"t\":\"progress\",\"phase\":\"epg\",\"status\":\"parsing\",\"committed\":\"x\""_s));

    SyncClient recorder(optionsFor(u"record"_s));
    const SyncJob job = liveJob(u"box2"_s);
    runTask(recorder.run(job, {}));
    QFile record(dir.filePath(u"record.txt"_s));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(record.readAll());
    EXPECT_TRUE(text.contains(u"args=1:--zelv-sync\n"_s)) << text.toStdString();
    EXPECT_TRUE(
        text.contains(u"cwd=" + QFileInfo(QStringLiteral(ZELV_FAKE_SYNC_WORKER_PATH)).absolutePath() + u'\n'))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"worker=1\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"job=" + QString::fromStdString(job.toJson()) + u'\n')) << text.toStdString();
}

TEST_F(SyncClientTest, OutcomesOfTheWorkerLines) {
    struct Case {
        const char* scenario;
        std::optional<SyncJobResult> result;
        QString failure;
    };
    const Case cases[] = {
        {"error-then-done", std::nullopt, u"guide server refused"_s},
        {"done-then-crash", SyncJobResult{true, 5, false}, {}},
        {"bad-utf8", SyncJobResult{true, 4, false}, {}},
        // What the library's sync status shows after a run that kept a damaged guide aside.
        {"damaged",
         SyncJobResult{
             false, 3, true, {u"http://guide.test/b.xml"_s}, {u"epg_programs.db.damaged-20260101T000000Z"_s}},
         {}},
        {"exit-3", std::nullopt, u"sync worker exited 3"_s},
        {"none", std::nullopt, u"sync worker finished without done event"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        SyncClient client(optionsFor(QString::fromUtf8(c.scenario)));
        QList<SyncEvent> events;
        SyncEventSink sink = [&events](const SyncEvent& e) { events.append(e); };
        if (c.result) {
            EXPECT_EQ(runTask(client.run(liveJob(), sink)), *c.result);
        } else {
            EXPECT_EQ(failureOf([&] { runTask(client.run(liveJob(), sink)); }), c.failure);
        }
        if (QByteArray(c.scenario) == "bad-utf8") {
            // Decoded with replacement characters, not stopped at.
            ASSERT_EQ(events.size(), 1);
            EXPECT_EQ(events[0].status, std::optional<QString>(u"sav\uFFFD\uFFFDing"_s));
        }
    }
}

TEST_F(SyncClientTest, ASilentWorkerIsKilledByTheCheckAfterTheSilenceLimit) {
    SyncClient client(optionsFor(u"silent"_s));
    int progress = 0;
    std::optional<QString> failure;
    bool done = false;
    auto drive = [](SyncClient* c, SyncJob job, int* progress, std::optional<QString>* failure,
                    bool* done) -> QCoro::Task<> {
        try {
            co_await c->run(std::move(job), [progress](const SyncEvent&) { ++*progress; });
        } catch (const ZelvError& e) {
            *failure = e.message();
        }
        *done = true;
    };
    QCoro::Task<> task = drive(&client, liveJob(), &progress, &failure, &done);
    waitFor([&] { return progress == 1; });
    timers.advance(std::chrono::seconds(150));
    EXPECT_FALSE(logged(u"worker idle"_s));
    EXPECT_FALSE(done);
    timers.advance(std::chrono::seconds(60)); // the check at 210 s sees more than 180 s of silence
    EXPECT_TRUE(logged(u"worker idle 210s \u2014 killing op=xtreamLive"_s));
    waitFor([&] { return done; });
    EXPECT_EQ(failure, std::optional<QString>(u"sync worker exited -9"_s));
}

// A client destroyed while its worker runs kills the worker and waits for its end; the run then
// ends with the kill on the loop's next pass, and neither it nor its timers touch the client.
TEST_F(SyncClientTest, AClientGoneWhileItsWorkerRunsLeavesARunThatTouchesNothingOfIt) {
    auto client = std::make_unique<SyncClient>(optionsFor(u"silent"_s));
    int progress = 0;
    std::optional<QString> failure;
    bool done = false;
    auto drive = [](SyncClient* c, SyncJob job, int* progress, std::optional<QString>* failure,
                    bool* done) -> QCoro::Task<> {
        try {
            co_await c->run(std::move(job), [progress](const SyncEvent&) { ++*progress; });
        } catch (const ZelvError& e) {
            *failure = e.message();
        }
        *done = true;
    };
    QCoro::Task<> task = drive(client.get(), liveJob(), &progress, &failure, &done);
    waitFor([&] { return progress == 1; });
    const auto idleLines = [] {
        int n = 0;
        for (const QString& line : ZelvLog::instance().recentLines())
            n += line.contains(u"worker idle"_s) ? 1 : 0;
        return n;
    };
    const int idleBefore = idleLines();
    client.reset();
    EXPECT_FALSE(done);
    // The run's silence check comes due before the run hears of the end: it finds no client.
    timers.advance(std::chrono::seconds(210));
    EXPECT_EQ(idleLines(), idleBefore);
    waitFor([&] { return done; });
    EXPECT_EQ(failure, std::optional<QString>(u"sync worker exited -9"_s));
}

TEST_F(SyncClientTest, WarningAndErrorLinesOfTheWorkerReachTheLog) {
    SyncClient client(optionsFor(u"stderr"_s));
    runTask(client.run(liveJob(), {}));
    EXPECT_TRUE(logged(u"worker stderr: 2026-01-01T00:00:00.000Z W/epg: feed kept its old programmes"_s));
    EXPECT_TRUE(logged(u"worker stderr: E/sync: worker failed: boom"_s));
    EXPECT_TRUE(logged(u"worker stderr: a line with an error inside"_s));
    EXPECT_FALSE(logged(u"worker stderr: 2026-01-01T00:00:00.000Z I/sync"_s));
    EXPECT_FALSE(logged(u"plain noise"_s));
}

TEST_F(SyncClientTest, AWorkerThatCannotStartFailsTheJobAndFreesTheQueue) {
    SyncClientOptions o = optionsFor(u"progress"_s);
    o.program = dir.filePath(u"no-such-program"_s);
    SyncClient client(o);
    EXPECT_TRUE(failureOf([&] {
                    runTask(client.run(liveJob(), {}));
                }).startsWith(u"sync worker failed to start: "_s));
    EXPECT_EQ(scheduler.depth(), 0);
    SyncClient next(optionsFor(u"progress"_s));
    EXPECT_EQ(runTask(next.run(liveJob(), {})).sqlCount, 7);
}

TEST_F(SyncClientTest, AProcessStartedAsAWorkerStartsNoWorkerOfItsOwn) {
    qputenv("ZELV_SYNC_WORKER", "1");
    SyncClient client(optionsFor(u"progress"_s));
    const QString failure = failureOf([&] { runTask(client.run(liveJob(), {})); });
    qunsetenv("ZELV_SYNC_WORKER");
    EXPECT_EQ(failure, u"sync worker not started: this process is itself a sync worker"_s);
    EXPECT_EQ(scheduler.depth(), 0);
    SyncClient next(optionsFor(u"progress"_s));
    EXPECT_EQ(runTask(next.run(liveJob(), {})).sqlCount, 7);
}

TEST_F(SyncClientTest, InProcessRunsTheEngineInTurnWithoutAProcess) {
    qputenv("ZELV_SYNC_INPROCESS", "1");
    SyncClientOptions o = optionsFor(u"progress"_s);
    o.program = dir.filePath(u"no-such-program"_s);
    SyncClient client(o);
    QList<SyncEvent> events;
    const SyncJobResult result =
        runTask(client.runXmltvEpg({u" "_s}, {}, u"default"_s, SyncReason::idle, {},
                                   [&events](const SyncEvent& e) { events.append(e); }));
    qunsetenv("ZELV_SYNC_INPROCESS");
    client.cancel(); // nothing to kill
    EXPECT_EQ(result, (SyncJobResult{true, 0, false}));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].t, u"done"_s);
    EXPECT_EQ(scheduler.depth(), 0);
}

TEST(SyncClientGuideSource, IsTheSyntheticMergedSource) {
    const IptvSource s = SyncClient::guideSource({u"http://127.0.0.1/a.xml"_s, u"http://127.0.0.1/b.xml"_s});
    EXPECT_EQ(s.id(), u"xmltv-merged"_s);
    EXPECT_EQ(s.name(), u"XMLTV"_s);
    EXPECT_EQ(s.type(), IptvSourceType::xmltv);
    EXPECT_EQ(s.createdAt(), DateTime::utc(1970, 1, 1));
    EXPECT_EQ(s.epgUrl(), std::optional<QString>(u"http://127.0.0.1/a.xml"_s));
    EXPECT_FALSE(SyncClient::guideSource({}).epgUrl().has_value());
    SyncJob guide;
    guide.source = s;
    EXPECT_EQ(SyncClient::labelOf(guide), u"xmltvEpg:xmltv-merged"_s);
}

// ---- the queue ----

QCoro::Task<SyncJobResult> waitThen(Promise<SyncJobResult> gate, QStringList* order, QString name) {
    order->append(name + u" start");
    SyncJobResult r = co_await gate;
    order->append(name + u" end");
    co_return r;
}

QCoro::Task<SyncJobResult> failAfter(Promise<> gate, QStringList* order) {
    order->append(u"a start"_s);
    co_await gate;
    order->append(u"a end"_s);
    throw ZelvError(u"first failed"_s);
}

QCoro::Task<> collect(QCoro::Task<SyncJobResult> task, QString* outcome) {
    try {
        const SyncJobResult r = co_await std::move(task);
        *outcome = u"sql=" + QString::number(r.sqlCount);
    } catch (const ZelvError& e) {
        *outcome = e.message();
    }
}

TEST(SyncScheduler, RunsTasksOneAtATimeInOrderAndCountsThem) {
    SyncScheduler scheduler;
    QStringList order;
    Promise<> gateA;
    Promise<SyncJobResult> gateB;
    QString outA, outB;
    EXPECT_FALSE(scheduler.isCatalogWriterBusy());
    QCoro::Task<> a =
        collect(scheduler.enqueue([&] { return failAfter(gateA, &order); }, u"xtreamVod:s1"_s), &outA);
    QCoro::Task<> b = collect(
        scheduler.enqueue([&] { return waitThen(gateB, &order, u"b"_s); }, u"xmltvEpg:xmltv-merged"_s),
        &outB);
    EXPECT_EQ(scheduler.depth(), 2);
    EXPECT_EQ(scheduler.runningLabel(), std::optional<QString>(u"xtreamVod:s1"_s));
    EXPECT_TRUE(scheduler.isCatalogWriterBusy());
    EXPECT_EQ(order, QStringList{u"a start"_s});

    gateA.complete(); // the first fails; the second still runs
    EXPECT_EQ(outA, u"first failed"_s);
    EXPECT_EQ(scheduler.depth(), 1);
    EXPECT_EQ(scheduler.runningLabel(), std::optional<QString>(u"xmltvEpg:xmltv-merged"_s));
    EXPECT_FALSE(scheduler.isCatalogWriterBusy()) << "a guide job writes no catalogue";

    gateB.complete(SyncJobResult{false, 4, true});
    EXPECT_EQ(outB, u"sql=4"_s);
    EXPECT_EQ(scheduler.depth(), 0);
    EXPECT_FALSE(scheduler.runningLabel().has_value());
    EXPECT_EQ(order, (QStringList{u"a start"_s, u"a end"_s, u"b start"_s, u"b end"_s}));
}

TEST(SyncScheduler, CatalogWriterBusyFollowsTheRunningLabel) {
    struct Case {
        QString label;
        bool busy;
    };
    const Case cases[] = {
        {u"xtreamLive:s1"_s, true},
        {u"xtreamVod:s2"_s, true},
        {u"xmltvEpg:xmltv-merged"_s, false},
        {u"xtreamLiveish"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        SyncScheduler scheduler;
        Promise<SyncJobResult> gate;
        QStringList order;
        QString out;
        QCoro::Task<> t =
            collect(scheduler.enqueue([&] { return waitThen(gate, &order, u"x"_s); }, c.label), &out);
        EXPECT_EQ(scheduler.isCatalogWriterBusy(), c.busy);
        gate.complete(SyncJobResult{});
        EXPECT_FALSE(scheduler.isCatalogWriterBusy());
    }
}

// A job cancelled while it waits for its turn never starts its worker, and the jobs after it run.
TEST_F(SyncClientTest, ACancelledQueuedJobNeverStarts) {
    Promise<> ahead;
    QCoro::Task<SyncJobResult> first = scheduler.enqueue(
        [ahead]() -> QCoro::Task<SyncJobResult> {
            co_await ahead;
            co_return SyncJobResult{};
        },
        u"test:ahead"_s);
    SyncClient cancelled(optionsFor(u"progress"_s));
    QCoro::Task<SyncJobResult> queued = cancelled.run(liveJob(), {});
    cancelled.cancel();
    SyncClient next(optionsFor(u"progress"_s));
    QCoro::Task<SyncJobResult> after = next.run(liveJob(), {});
    ahead.complete();
    runTask(std::move(first));
    EXPECT_THROW(runTask(std::move(queued)), WorkCancelledError);
    EXPECT_EQ(runTask(std::move(after)).sqlCount, 7);
    EXPECT_EQ(scheduler.depth(), 0);
}

} // namespace
} // namespace zelv
