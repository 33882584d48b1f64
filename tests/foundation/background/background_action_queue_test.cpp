/*
 * Drives BackgroundActionQueue on a fake clock and checks which actions run, in what order and at
 * which millisecond. An idle queue starts an action inside enqueue, so many tests first hold it
 * with a blocking action, pile up entries behind that, then complete the promise and run the
 * timers. Actions append to a RunLog, while the returned futures tell when an entry is finished
 * with, whether it ran or was dropped. Some futures complete on a later loop pass, hence the calls
 * to runPosted().
 */
#include "foundation/background/background_action_queue.h"

#include "background_test_support.h"
#include "foundation/async/loop_post.h"
#include "support/coro_test.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace zelv;
using namespace std::chrono_literals;
using zelv::test::LogCapture;
using zelv::test::RunLog;
using zelv::test::runTask;

namespace {

constexpr auto H = BackgroundPriority::high;
constexpr auto N = BackgroundPriority::normal;
constexpr auto L = BackgroundPriority::low;

// Delivers what the queue posted to the loop (disposal completes futures on a later pass).
void runPosted() {
    runTask(nextLoopPass());
}

// Member order matters: timers refers to clock, queue to timers, and actions write to runs, so
// each outlives what uses it. The queue begins unpaused with no resume behind it, so low entries
// face no grace yet.
class QueueTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeTimerSource timers{clock};
    LogCapture log;
    RunLog runs;
    BackgroundActionQueue queue{timers};

    // The name goes into the run log and the tag decides replacement and cancellation, so two
    // actions can share a tag and still be told apart. The coroutine takes the name by value and
    // never reads the lambda's captures.
    QCoro::Task<> add(QString name, QString tag, BackgroundPriority p) {
        return queue.enqueue([this, name] { return test::recordRun(&runs, name, &timers); }, std::move(tag),
                             p);
    }
    QCoro::Task<> add(QString name, BackgroundPriority p) { return add(name, name, p); }
    // An action that runs until `until` completes.
    QCoro::Task<> addBlocking(QString name, Promise<> until, BackgroundPriority p = N) {
        return queue.enqueue(
            [this, name, until] { return test::recordThenWait(&runs, name, &timers, until); }, name, p);
    }
    QCoro::Task<> addSleeping(QString name, int ms, BackgroundPriority p) {
        return queue.enqueue([this, name, ms] { return test::recordThenSleep(&runs, name, &timers, ms); },
                             name, p);
    }
    // Resumes from the initial state and lets the low-priority grace pass.
    void resumeAndPassGrace() {
        // The pause comes first because resuming a queue that is not paused counts as no change.
        // Ten seconds exceed the 8000 ms grace; from here on low entries are spaced 750 ms apart.
        queue.setPaused(true);
        queue.setPaused(false);
        timers.advance(10s);
    }
};

// ---- order and tags

struct OrderCase {
    const char* name;
    std::vector<std::tuple<const char*, const char*, BackgroundPriority>> enqueued; // name, tag, priority
    std::vector<const char*> expected;
};

// Replacement is removal plus a new entry at the back of its priority. With x1 and y pending at
// normal, x2 under tag x drops x1 and lands behind y, giving y, x2; if x2 is high it runs before
// y.
TEST_F(QueueTest, RunOrderFollowsPriorityThenEnqueueOrderAndTagReplacement) {
    const OrderCase cases[] = {
        {"high low normal high",
         {{"h1", "h1", H}, {"l", "l", L}, {"n", "n", N}, {"h2", "h2", H}},
         {"h1", "h2", "n", "l"}},
        {"equal priority keeps order", {{"a", "a", N}, {"b", "b", N}, {"c", "c", N}}, {"a", "b", "c"}},
        {"replaced entry runs in the second position",
         {{"x1", "x", N}, {"y", "y", N}, {"x2", "x", N}},
         {"y", "x2"}},
        {"replacement may change the rank", {{"x1", "x", L}, {"y", "y", N}, {"x2", "x", H}}, {"x2", "y"}},
        {"new high goes behind pending highs",
         {{"n", "n", N}, {"h1", "h1", H}, {"h2", "h2", H}},
         {"h1", "h2", "n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new queue for each row keeps grace and spacing from carrying over. It is declared
        // before got and so outlives it, which is why the row must run the queue empty before
        // ending.
        BackgroundActionQueue q(timers);
        RunLog got;
        Promise<> release;
        // Holds the queue until all entries are in. Without it the first entry would start as soon
        // as it was enqueued, and its priority and tag would never be weighed against the others.
        auto blocker = q.enqueue(
            [&, release] { return test::recordThenWait(&got, QStringLiteral("block"), &timers, release); },
            QStringLiteral("block"), N);
        for (const auto& [name, tag, p] : c.enqueued) {
            const QString n = QString::fromUtf8(name);
            (void)q.enqueue([&, n] { return test::recordRun(&got, n, &timers); }, QString::fromUtf8(tag), p);
        }
        release.complete();
        timers.runAll();
        QStringList expected{QStringLiteral("block")};
        for (const char* e : c.expected)
            expected.append(QString::fromUtf8(e));
        EXPECT_EQ(got.names(), expected);
        EXPECT_EQ(q.pendingCount(), 0);
    }
}

// The replaced future becomes ready inside the second enqueue, while the blocker still runs. Ready
// does not mean the work ran: first never reaches the run log.
TEST_F(QueueTest, ReplacedEntryCompletesAtOnceWithoutRunning) {
    Promise<> release;
    auto blocker = addBlocking(QStringLiteral("block"), release);
    auto first = queue.enqueue([this] { return test::recordRun(&runs, QStringLiteral("first"), &timers); },
                               QStringLiteral("same"), N);
    EXPECT_FALSE(first.isReady());
    auto second = queue.enqueue([this] { return test::recordRun(&runs, QStringLiteral("second"), &timers); },
                                QStringLiteral("same"), N);
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(queue.pendingCount(), 1);
    EXPECT_EQ(runs.names(), QStringList{QStringLiteral("block")});
    release.complete();
    timers.runAll();
    EXPECT_EQ(runs.names(), (QStringList{QStringLiteral("block"), QStringLiteral("second")}));
    EXPECT_TRUE(second.isReady());
}

// An entry leaves the pending list when it starts, so enqueuing its tag again finds nothing to
// replace. The running action keeps its future open and the new entry waits its turn.
TEST_F(QueueTest, RunningTagEnqueuedAgainRunsASecondTime) {
    Promise<> release;
    auto running = addBlocking(QStringLiteral("sync"), release);
    EXPECT_EQ(queue.pendingCount(), 0); // the running action is not pending
    auto again = add(QStringLiteral("sync-again"), QStringLiteral("sync"), N);
    EXPECT_FALSE(running.isReady());
    EXPECT_EQ(queue.pendingCount(), 1);
    release.complete();
    timers.runAll();
    EXPECT_TRUE(running.isReady());
    EXPECT_EQ(runs.names(), (QStringList{QStringLiteral("sync"), QStringLiteral("sync-again")}));
}

TEST_F(QueueTest, ShouldDeferIdleWorkOnlyWithAPendingHighEntry) {
    struct Case {
        std::vector<BackgroundPriority> pending;
        bool expected;
    };
    const Case cases[] = {{{}, false}, {{N, L}, false}, {{L}, false}, {{L, H}, true}, {{H}, true}};
    for (const auto& c : cases) {
        BackgroundActionQueue q(timers);
        // Pausing keeps the entries pending. Each gets its own number as tag, since a shared tag
        // would replace: low then high stay as 0 and 1, and the high one makes the answer true.
        q.setPaused(true);
        int i = 0;
        for (auto p : c.pending)
            (void)q.enqueue([] { return nextLoopPass(); }, QString::number(i++), p);
        EXPECT_EQ(q.shouldDeferIdleWork(), c.expected) << c.pending.size();
        q.dispose();
        runPosted();
    }
}

// ---- cancellation

TEST_F(QueueTest, CancelPendingRemovesOnlyMatchingPendingEntries) {
    Promise<> release;
    auto running = addBlocking(QStringLiteral("idle-vod-warm"), release);
    auto a = add(QStringLiteral("idle-source-sync"), L);
    auto b = add(QStringLiteral("tmdb-discovery"), N);
    auto c = add(QStringLiteral("for-you-remote"), L);
    log.clear();

    // Nothing matches: 0 and no line; the running action's tag matches nothing pending.
    EXPECT_EQ(queue.cancelPending({QStringLiteral("simkl-relink"), QStringLiteral("idle-vod-warm")}), 0);
    EXPECT_TRUE(log.messages(u"bg").isEmpty());
    EXPECT_FALSE(running.isReady());

    // Two of the three tags match. The result and dropped= count removed entries, but ids= repeats
    // the whole request, so simkl-relink appears there without ever having been queued.
    const QStringList tags{QStringLiteral("idle-source-sync"), QStringLiteral("for-you-remote"),
                           QStringLiteral("simkl-relink")};
    EXPECT_EQ(queue.cancelPending(tags), 2);
    EXPECT_EQ(
        log.messages(u"bg"),
        QStringList{QStringLiteral(
            "queue cancelPending dropped=2 pending=1 ids=idle-source-sync,for-you-remote,simkl-relink")});
    EXPECT_TRUE(a.isReady());
    EXPECT_TRUE(c.isReady());
    EXPECT_FALSE(b.isReady());
    EXPECT_EQ(queue.pendingTags(), QStringList{QStringLiteral("tmdb-discovery")});

    release.complete();
    timers.runAll();
    EXPECT_EQ(runs.names(), (QStringList{QStringLiteral("idle-vod-warm"), QStringLiteral("tmdb-discovery")}));
    EXPECT_EQ(queue.cancelPending(tags), 0); // empty queue
}

// ---- pause and resume

TEST_F(QueueTest, EnqueueWhilePausedWaitsForResume) {
    // No amount of time starts an entry on a paused queue. After the resume a normal entry is due
    // at once, since the grace holds back low ones only, so runDue() suffices without moving the
    // clock.
    queue.setPaused(true);
    auto f = add(QStringLiteral("deep-sync-pending"), N);
    timers.advance(60s);
    EXPECT_TRUE(runs.runs.empty());
    EXPECT_EQ(queue.pendingCount(), 1);
    EXPECT_FALSE(queue.isDraining());
    queue.setPaused(false);
    timers.runDue();
    EXPECT_EQ(runs.names(), QStringList{QStringLiteral("deep-sync-pending")});
    EXPECT_TRUE(f.isReady());
}

// Pausing does not interrupt the action in progress. When it ends, the loop leaves b pending and
// stops draining, so the resume has to set it going again.
TEST_F(QueueTest, PauseLetsTheRunningActionFinishAndStartsNothingMore) {
    Promise<> release;
    auto running = addBlocking(QStringLiteral("a"), release);
    auto next = add(QStringLiteral("b"), N);
    queue.setPaused(true);
    release.complete();
    timers.runAll();
    EXPECT_TRUE(running.isReady());
    EXPECT_EQ(runs.names(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(queue.pendingCount(), 1);
    EXPECT_FALSE(queue.isDraining());
    queue.setPaused(false);
    timers.runAll();
    EXPECT_EQ(runs.names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(QueueTest, StateChangesWriteOneLineAndRepeatsWriteNone) {
    queue.setPaused(false); // already running
    queue.setColdStartMode(false);
    EXPECT_TRUE(log.messages(u"bg").isEmpty());

    queue.setColdStartMode(true);
    queue.setColdStartMode(true);
    queue.setPaused(true);
    (void)add(QStringLiteral("x"), N);
    queue.setPaused(true);
    queue.setPaused(false);
    queue.setColdStartMode(false);
    // The order shows that x runs within setPaused(false), as its line precedes coldStart=off. The
    // pause line has pending=0 because x was enqueued after it, the resume line pending=1 because
    // x was waiting.
    EXPECT_EQ(log.messages(u"bg"),
              (QStringList{QStringLiteral("queue coldStart=on pending=0"),
                           QStringLiteral("queue pause pending=0"), QStringLiteral("queue resume pending=1"),
                           QStringLiteral("x ran in 0ms priority=normal depth=0"),
                           QStringLiteral("queue coldStart=off pending=0")}));
    timers.runAll();
}

// ---- grace and spacing on the fake clock

struct TimingCase {
    const char* name;
    bool coldStart;      // cold-start mode while the entries run
    bool coldStartEnded; // cold-start mode was on and ended before the entries
    bool resumed;        // a resume happened more than the grace ago
    std::vector<std::pair<const char*, BackgroundPriority>> entries;
    std::vector<std::pair<const char*, int64_t>> expectedStarts; // ms after the blocker ends, in run order
};

// Traced for the row with two lows in cold start: the blocker ends at 0, a 220 ms pause puts a at
// 220 and another puts b at 440. c is a low after a low, so it waits the spacing plus the pause,
// 440 + 1400 + 220 = 2060.
TEST_F(QueueTest, GraceAndSpacingTimeTheRuns) {
    const TimingCase cases[] = {
        {"lows follow each other before any resume",
         false,
         false,
         false,
         {{"a", L}, {"b", L}, {"c", L}},
         {{"a", 0}, {"b", 0}, {"c", 0}}},
        {"after a resume lows are 750 ms apart",
         false,
         false,
         true,
         {{"a", L}, {"b", L}, {"c", L}},
         {{"a", 0}, {"b", 750}, {"c", 1500}}},
        {"spacing only after a low",
         false,
         false,
         true,
         {{"a", L}, {"b", N}, {"c", L}},
         {{"b", 0}, {"a", 0}, {"c", 750}}},
        {"cold start pauses 220 ms and spaces lows 1400 ms",
         true,
         false,
         false,
         {{"a", N}, {"b", L}, {"c", L}},
         {{"a", 220}, {"b", 440}, {"c", 2060}}},
        {"cold start pauses between normals",
         true,
         false,
         false,
         {{"a", N}, {"b", N}},
         {{"a", 220}, {"b", 440}}},
        {"first low after cold start waits 750 ms",
         false,
         true,
         false,
         {{"a", L}, {"b", L}},
         {{"a", 750}, {"b", 750}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundActionQueue q(timers);
        // Ten seconds outlast the grace, so the row measures the spacing alone. The same three
        // lows start at 0, 0, 0 on a queue never resumed and at 0, 750, 1500 here.
        if (c.resumed) {
            q.setPaused(true);
            q.setPaused(false);
            timers.advance(10s);
        }
        if (c.coldStart || c.coldStartEnded) q.setColdStartMode(true);
        // Leaving cold start makes one spacing due: a waits 750 ms, but b follows it at the same
        // 750 because without a resume lows are not spaced.
        if (c.coldStartEnded) q.setColdStartMode(false);
        RunLog got;
        Promise<> release;
        (void)q.enqueue(
            [&, release] { return test::recordThenWait(&got, QStringLiteral("block"), &timers, release); },
            QStringLiteral("block"), N);
        for (const auto& [name, p] : c.entries) {
            const QString n = QString::fromUtf8(name);
            (void)q.enqueue([&, n] { return test::recordRun(&got, n, &timers); }, n, p);
        }
        const int64_t t0 = timers.nowMillis();
        release.complete();
        timers.runAll();
        std::vector<std::pair<QString, int64_t>> actual;
        for (size_t i = 1; i < got.runs.size(); ++i)
            actual.emplace_back(got.runs[i].first, got.runs[i].second - t0);
        std::vector<std::pair<QString, int64_t>> expected;
        for (const auto& [n, ms] : c.expectedStarts)
            expected.emplace_back(QString::fromUtf8(n), ms);
        EXPECT_EQ(actual, expected);
    }
}

// The grace counts from the resume, not from the enqueue: the low entry arrives at 1 s, still
// waits at 1000 + 2100 + 250 + 4600 = 7950 ms and starts between 8000 and 8250. Its wait does not
// block the queue, so the normal entry added at 3.1 s starts within 250 ms.
TEST_F(QueueTest, LowWaitsOutTheGraceWhileNormalWorkRunsAtOnce) {
    queue.setPaused(true);
    queue.setPaused(false);
    const int64_t resumedAt = timers.nowMillis();
    timers.advance(1s);
    (void)add(QStringLiteral("idle-vod-warm"), L);
    timers.advance(2100ms);
    EXPECT_TRUE(runs.runs.empty());

    (void)add(QStringLiteral("for-you-remote"), N);
    const int64_t normalEnqueuedAt = timers.nowMillis();
    timers.advance(250ms);
    ASSERT_EQ(runs.names(), QStringList{QStringLiteral("for-you-remote")});
    EXPECT_LE(runs.startOf(QStringLiteral("for-you-remote")) - normalEnqueuedAt, 250);

    timers.advance(4600ms); // 7.95 s after the resume
    EXPECT_EQ(runs.runs.size(), 1u);
    timers.runAll();
    const int64_t lowStart = runs.startOf(QStringLiteral("idle-vod-warm"));
    EXPECT_GE(lowStart - resumedAt, 8000);
    EXPECT_LE(lowStart - resumedAt, 8250);
}

// Leaving cold start makes a 750 ms spacing due. The exact 8000 ms shows that the resume dropped
// it and that the grace is the only wait left.
TEST_F(QueueTest, ResumeClearsADueSpacing) {
    queue.setColdStartMode(true);
    queue.setColdStartMode(false); // spacing due
    queue.setPaused(true);
    queue.setPaused(false);
    const int64_t resumedAt = timers.nowMillis();
    (void)add(QStringLiteral("idle-source-sync"), L);
    timers.runAll();
    EXPECT_EQ(runs.startOf(QStringLiteral("idle-source-sync")) - resumedAt, 8000);
}

// a has just run, so the loop is waiting out the spacing before b when the pause comes. It ends
// draining instead of waiting on, and b later starts a full 8000 ms after the new resume.
TEST_F(QueueTest, PauseDuringTheSpacingWaitLeavesTheLoop) {
    resumeAndPassGrace();
    Promise<> release;
    (void)addBlocking(QStringLiteral("block"), release);
    (void)add(QStringLiteral("a"), L);
    (void)add(QStringLiteral("b"), L);
    release.complete();
    timers.runDue();
    ASSERT_EQ(runs.names(), (QStringList{QStringLiteral("block"), QStringLiteral("a")}));
    timers.advance(100ms); // inside the 750 ms spacing
    queue.setPaused(true);
    timers.advance(5s);
    EXPECT_EQ(runs.runs.size(), 2u);
    EXPECT_FALSE(queue.isDraining());

    // A new resume starts a new grace for the low entry.
    queue.setPaused(false);
    const int64_t resumedAt = timers.nowMillis();
    timers.runAll();
    EXPECT_EQ(runs.startOf(QStringLiteral("b")) - resumedAt, 8000);
}

// ---- failures and log lines

TEST_F(QueueTest, FailingActionFailsItsFutureAndTheNextStillRuns) {
    // The error reaches the caller only through the future, when runTask awaits it. The queue
    // still writes the ordinary completion line, at Info level, and goes on to the next entry.
    auto bad = queue.enqueue([this] { return test::recordThenThrow(&runs, QStringLiteral("bad"), &timers); },
                             QStringLiteral("trakt-watchlist-sync"), N);
    auto good = add(QStringLiteral("simkl-relink"), N);
    timers.runAll();
    ASSERT_TRUE(bad.isReady());
    try {
        runTask(std::move(bad));
        ADD_FAILURE() << "expected the action's error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
    EXPECT_NO_THROW(runTask(std::move(good)));
    EXPECT_EQ(runs.names(), (QStringList{QStringLiteral("bad"), QStringLiteral("simkl-relink")}));
    const auto* line = log.find(QStringLiteral("trakt-watchlist-sync ran in 0ms priority=normal depth=0"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->level, LogLevel::Info);
}

// The lambda has no co_await or co_return, so it is an ordinary function and throws from the call
// itself, before there is a task to carry the error. The queue must catch there too, or good would
// not run.
TEST_F(QueueTest, ActionThatThrowsBeforeReturningATaskFailsOnlyItsFuture) {
    auto bad =
        queue.enqueue([]() -> QCoro::Task<> { throw std::logic_error("no task"); }, QStringLiteral("bad"), N);
    auto good = add(QStringLiteral("good"), N);
    timers.runAll();
    EXPECT_THROW(runTask(std::move(bad)), std::logic_error);
    EXPECT_EQ(runs.names(), QStringList{QStringLiteral("good")});
    EXPECT_TRUE(good.isReady());
}

// The limit is inclusive: 499 ms logs at Info, 500 ms at Warning. The sleep uses the fake clock,
// so the logged duration is exact, and with no resume these low entries face no grace.
TEST_F(QueueTest, CompletionLineIsAWarningFrom500ms) {
    struct Case {
        int ms;
        LogLevel level;
    };
    const Case cases[] = {
        {0, LogLevel::Info}, {499, LogLevel::Info}, {500, LogLevel::Warning}, {1200, LogLevel::Warning}};
    for (const auto& c : cases) {
        log.clear();
        (void)addSleeping(QStringLiteral("live-category-prefetch-resume"), c.ms, L);
        timers.runAll();
        const QString expected =
            QStringLiteral("live-category-prefetch-resume ran in %1ms priority=low depth=0").arg(c.ms);
        const auto* line = log.find(expected);
        ASSERT_NE(line, nullptr) << expected.toStdString();
        EXPECT_EQ(line->level, c.level) << c.ms;
        EXPECT_EQ(line->tag, QStringLiteral("bg"));
    }
}

// The logger's throw arises in the loop itself, outside the actions. The queue reports it as an
// error line and loops again for a and b; block is not run a second time. The thrown flag limits
// the fault to one line.
TEST_F(QueueTest, UnexpectedFailureOfTheLoopRestartsItForTheRemainingEntries) {
    Promise<> release;
    (void)addBlocking(QStringLiteral("block"), release);
    auto a = add(QStringLiteral("a"), N);
    auto b = add(QStringLiteral("b"), N);
    // The completion line of "block" throws out of the drain loop.
    bool thrown = false;
    LogCapture failing([&](const test::CapturedLine& line) {
        if (!thrown && line.message.startsWith(u"block ran in")) {
            thrown = true;
            throw std::runtime_error("log failed");
        }
    });
    release.complete();
    timers.runAll();
    const QStringList errors = failing.messages(LogLevel::Error);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(runs.names(), (QStringList{QStringLiteral("block"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(a.isReady() && b.isReady());
    EXPECT_FALSE(queue.isDraining());
    EXPECT_EQ(errors, QStringList{QStringLiteral("queue drain failed: log failed")});
}

// ---- actions that drive the queue

TEST_F(QueueTest, ActionsMayEnqueueCancelAndPauseFromInside) {
    Promise<> release;
    (void)addBlocking(QStringLiteral("block"), release);
    (void)queue.enqueue(
        [this] {
            // Its own tag again: a second run; the running entry is not pending.
            (void)add(QStringLiteral("driver-2"), QStringLiteral("driver"), N);
            // The queue is called here while it is starting this very action. The cancel works on
            // the spot, the pause only once the action ends, so driver is still logged while
            // driver-2 and keep stay pending.
            queue.cancelPending({QStringLiteral("drop")});
            queue.setPaused(true);
            return test::recordRun(&runs, QStringLiteral("driver"), &timers);
        },
        QStringLiteral("driver"), N);
    auto dropped = add(QStringLiteral("drop"), N);
    (void)add(QStringLiteral("keep"), L);
    release.complete();
    timers.runAll();
    EXPECT_EQ(runs.names(), (QStringList{QStringLiteral("block"), QStringLiteral("driver")}));
    EXPECT_TRUE(dropped.isReady());
    EXPECT_EQ(queue.pendingTags(), (QStringList{QStringLiteral("driver"), QStringLiteral("keep")}));

    queue.setPaused(false);
    timers.runAll();
    EXPECT_EQ(runs.names(), (QStringList{QStringLiteral("block"), QStringLiteral("driver"),
                                         QStringLiteral("driver-2"), QStringLiteral("keep")}));
}

// ---- disposal

TEST_F(QueueTest, DisposedQueueRunsNothingMoreAndRefusesNewWork) {
    Promise<> release;
    auto running = addBlocking(QStringLiteral("idle-source-sync"), release);
    auto pending = add(QStringLiteral("deep-sync-pending"), H);
    // Disposal empties the pending list at once, but the dropped future is checked only after a
    // loop pass. A refused entry differs: its future is ready as soon as add returns.
    queue.dispose();
    EXPECT_TRUE(queue.isDisposed());
    EXPECT_EQ(queue.pendingCount(), 0);
    EXPECT_FALSE(queue.shouldDeferIdleWork());

    auto refused = add(QStringLiteral("tmdb-discovery"), H);
    EXPECT_TRUE(refused.isReady());
    queue.setPaused(true);
    queue.setPaused(false); // a resume after disposal starts nothing either

    // The running action finishes; its caller still hears of it.
    release.complete();
    EXPECT_TRUE(running.isReady());
    runPosted();
    EXPECT_TRUE(pending.isReady());
    timers.runAll();
    EXPECT_EQ(runs.names(), QStringList{QStringLiteral("idle-source-sync")});
}

// Disposal arrives 1 s into the 8 s grace. runAll() then fires whatever timers are left, so a wait
// that woke and ran the entry would show in the log.
TEST_F(QueueTest, DisposalDuringAGraceWaitStartsNothing) {
    queue.setPaused(true);
    queue.setPaused(false);
    auto low = add(QStringLiteral("idle-vod-warm"), L);
    timers.advance(1s);
    queue.dispose();
    timers.runAll();
    runPosted();
    EXPECT_TRUE(runs.runs.empty());
    EXPECT_TRUE(low.isReady());
}

// The drain loop is suspended on action a when its queue is destroyed. Once resumed, it has to
// find the queue gone before it looks for b. Both futures complete, though b never ran.
TEST_F(QueueTest, DestroyedQueueLetsTheRunningActionFinishSafely) {
    auto q = std::make_unique<BackgroundActionQueue>(timers);
    Promise<> release;
    auto running = q->enqueue(
        [&, release] { return test::recordThenWait(&runs, QStringLiteral("a"), &timers, release); },
        QStringLiteral("a"), N);
    auto pending = q->enqueue([&] { return test::recordRun(&runs, QStringLiteral("b"), &timers); },
                              QStringLiteral("b"), N);
    q.reset();
    release.complete(); // resumes the drain loop of the destroyed queue
    timers.runAll();
    runPosted();
    EXPECT_TRUE(running.isReady());
    EXPECT_TRUE(pending.isReady());
    EXPECT_EQ(runs.names(), QStringList{QStringLiteral("a")});
}

// The owner is alive at the enqueue and gone when the entry's turn comes, so the token must be
// checked at that later point. The skipped entry's future still completes, so an awaiter is not
// stranded.
TEST_F(QueueTest, ActionOfAGoneOwnerNeverRuns) {
    auto owner = std::make_unique<Liveness>();
    Liveness keeper;
    Promise<> release;
    (void)addBlocking(QStringLiteral("block"), release);
    auto orphan = queue.enqueue([this] { return test::recordRun(&runs, QStringLiteral("orphan"), &timers); },
                                QStringLiteral("orphan"), N, owner->token());
    auto kept = queue.enqueue([this] { return test::recordRun(&runs, QStringLiteral("kept"), &timers); },
                              QStringLiteral("kept"), N, keeper.token());
    owner.reset();
    release.complete();
    timers.runAll();
    EXPECT_TRUE(orphan.isReady());
    EXPECT_TRUE(kept.isReady());
    EXPECT_EQ(runs.names(), (QStringList{QStringLiteral("block"), QStringLiteral("kept")}));
}

TEST_F(QueueTest, AwaiterThatDestroysTheQueueOnCompletionIsSafe) {
    auto q = std::make_unique<BackgroundActionQueue>(timers);
    auto first = q->enqueue([&] { return test::recordRun(&runs, QStringLiteral("a"), &timers); },
                            QStringLiteral("a"), N);
    // Awaits the first future and destroys the queue the moment it completes.
    auto killer = [](QCoro::Task<> f, std::unique_ptr<BackgroundActionQueue>* owner) -> QCoro::Task<> {
        co_await std::move(f);
        owner->reset();
    };
    Promise<> release;
    // Completing release ends b, whose future resumes killer, which destroys the queue, all within
    // that one call. The drain loop must not touch the queue after completing a future, and c
    // stays unrun.
    auto blocked = q->enqueue(
        [&, release] { return test::recordThenWait(&runs, QStringLiteral("b"), &timers, release); },
        QStringLiteral("b"), N);
    auto watcher = killer(std::move(blocked), &q);
    (void)q->enqueue([&] { return test::recordRun(&runs, QStringLiteral("c"), &timers); },
                     QStringLiteral("c"), N);
    timers.runAll();
    release.complete();
    EXPECT_EQ(q, nullptr);
    timers.runAll();
    runPosted();
    EXPECT_TRUE(watcher.isReady());
    EXPECT_EQ(runs.names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    (void)first;
}

} // namespace

// ---- the idle wait

// An idle action's pause ends after its delay; high work queued meanwhile, or the queue's end,
// ends it at once, and normal or low work does not.
TEST_F(QueueTest, IdleWaitEndsEarlyOnlyForHighWorkOrDisposal) {
    struct Case {
        const char* name;
        std::optional<BackgroundPriority> queued; // none: the queue is disposed instead
        bool endsAtOnce;
    };
    const Case cases[] = {{"high", H, true}, {"normal", N, false}, {"low", L, false}, {"dispose", {}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto q = std::make_unique<BackgroundActionQueue>(timers);
        q->setPaused(true);
        bool done = false;
        // This closure is a temporary that is gone after the statement, so the coroutine takes its
        // pointers as parameters, which live in its own frame, and not as captures.
        auto wait = [](BackgroundActionQueue* queue, bool* d) -> QCoro::Task<> {
            co_await queue->idleWait(25s);
            *d = true;
        }(q.get(), &done);
        (void)wait;
        timers.advance(1s);
        EXPECT_FALSE(done);
        if (c.queued)
            (void)q->enqueue([] { return nextLoopPass(); }, QStringLiteral("w"), *c.queued);
        else
            q->dispose();
        runPosted();
        // The clock has not moved since the work was queued, so a wait that is over here ended
        // early. For normal and low, 25 s more make 26 s, past the delay.
        EXPECT_EQ(done, c.endsAtOnce);
        timers.advance(25s);
        runPosted();
        EXPECT_TRUE(done);
        q->dispose();
        runPosted();
    }
}
