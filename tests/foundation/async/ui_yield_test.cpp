/*
 * Drives the UI loop's pauses and the helpers built on them: budgeted yields, pumps, yielding map
 * and filter, limited byte collection and persisting after a frame. Each coroutine runs through
 * test::runTask on the fixture's fake clock, so elapsed time changes only where a test or its
 * callback advances it. The recording scheduler then shows which pauses were asked for, with kind,
 * label and longest wait. Yields pile up in that one scheduler, so tests that count them per round
 * clear it first.
 */
#include "foundation/async/ui_yield.h"

#include "foundation/async/loop_post.h"
#include "support/coro_test.h"
#include "ui_test_env.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelv {
namespace {

using Kind = YieldKind;

class UiYieldTest : public test::UiEnv {};

TEST_F(UiYieldTest, YieldIfDueWaitsOnlyOnceTheBudgetIsSpent) {
    SliceWatch watch;
    clock.advanceMillis(7);
    test::runTask(yieldUiIfDue(watch, QStringLiteral("rows")));
    EXPECT_TRUE(scheduler.yields().empty());
    EXPECT_EQ(watch.elapsedMs(), 7);
    EXPECT_EQ(UiStallWatchdog::lastYieldAgeMs(), 0); // no yield noted

    // The first call left the watch running, so this makes 7 + 1 = 8 ms, the first reading at
    // which a yield is due.
    clock.advanceMillis(1);
    test::runTask(yieldUiIfDue(watch, QStringLiteral("rows")));
    ASSERT_EQ(scheduler.yields().size(), 1u);
    EXPECT_EQ(scheduler.yields()[0].kind, Kind::Slice);
    EXPECT_EQ(scheduler.yields()[0].label, QStringLiteral("rows"));
    EXPECT_EQ(scheduler.yields()[0].maxWait, std::chrono::milliseconds(1));
    EXPECT_EQ(watch.elapsedMs(), 0); // restarted
    clock.advanceMillis(3);
    EXPECT_EQ(UiStallWatchdog::lastYieldAgeMs(), 3); // noted at the yield
}

// An index is a checkpoint when all the mask's bits are set in it, so a mask is one less than a
// power of two. With mask 63, index 127 qualifies (127 & 63 = 63) but 64 does not (64 & 63 = 0).
// Index 0 is no checkpoint either, so a loop does not pause on its first item.
TEST_F(UiYieldTest, YieldSliceTestsTheBudgetOnlyAtCheckpoints) {
    struct Case {
        int mask;
        int64_t index;
        bool yields;
    };
    const Case cases[] = {{63, 0, false},  {63, 62, false}, {63, 63, true}, {63, 64, false},
                          {63, 127, true}, {7, 7, true},    {7, 8, false},  {7, 15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " index " << c.index);
        scheduler.clear();
        SliceWatch watch;
        // Far more than a slice's budget, so the index alone decides whether a case yields.
        clock.advanceMillis(50);
        test::runTask(yieldUiSlice(watch, c.index, c.mask));
        EXPECT_EQ(scheduler.yields().size(), c.yields ? 1u : 0u);
    }
}

// A pump does not look at a budget: both calls yield although the clock has not moved.
TEST_F(UiYieldTest, PumpNotesAYieldUnderItsLabelAndServesAFrame) {
    test::runTask(pumpUi());
    test::runTask(pumpUi(QStringLiteral("download")));
    ASSERT_EQ(scheduler.yields().size(), 2u);
    EXPECT_EQ(scheduler.yields()[0].kind, Kind::Pump);
    EXPECT_EQ(scheduler.yields()[0].label, QStringLiteral("pumpUi"));
    EXPECT_EQ(scheduler.yields()[0].maxWait, std::chrono::milliseconds(16));
    EXPECT_EQ(scheduler.yields()[1].label, QStringLiteral("download"));
}

TEST_F(UiYieldTest, AfterIsolateChunkIsAShortWaitNotAYield) {
    test::runTask(yieldAfterIsolateChunk());
    ASSERT_EQ(scheduler.yields().size(), 1u);
    EXPECT_EQ(scheduler.yields()[0].kind, Kind::ChunkWait);
    EXPECT_EQ(UiStallWatchdog::lastYieldAgeMs(), 0);
}

TEST_F(UiYieldTest, MapAndFilterKeepOrderAndYieldAtSpentCheckpoints) {
    EXPECT_TRUE(test::runTask(mapYielding(QList<int>{}, [](int v) { return v; })).isEmpty());
    EXPECT_TRUE(test::runTask(filterYielding(QList<int>{}, [](int) { return true; })).isEmpty());
    EXPECT_TRUE(scheduler.yields().empty());

    QList<int> items;
    for (int i = 0; i < 200; ++i)
        items << i;
    // Each item costs 1 ms, so every checkpoint (63, 127, 191) finds the slice spent.
    const QList<QString> mapped = test::runTask(mapYielding(
        items,
        [this](int v) {
            clock.advanceMillis(1);
            return QString::number(v);
        },
        QStringLiteral("rows")));
    ASSERT_EQ(mapped.size(), 200);
    EXPECT_EQ(mapped.front(), QStringLiteral("0"));
    EXPECT_EQ(mapped.back(), QStringLiteral("199"));
    EXPECT_EQ(scheduler.count(Kind::Slice), 3);
    EXPECT_EQ(scheduler.yields()[0].label, QStringLiteral("rows"));

    scheduler.clear();
    const QList<int> even = test::runTask(filterYielding(items, [](int v) { return v % 2 == 0; }));
    ASSERT_EQ(even.size(), 100);
    EXPECT_EQ(even[1], 2);
    EXPECT_EQ(even.back(), 198);
    EXPECT_TRUE(scheduler.yields().empty()); // no time passed
}

// Streams the given chunks, moving the clock before each one, so chunk n arrives at n * msBetween.
// A null clock leaves time alone. The flag is set when the coroutine's frame is destroyed or its
// body ends, which covers both a stream read to its end and one dropped at a co_yield. The clock
// is a bare pointer and must outlive the generator.
QCoro::AsyncGenerator<QByteArray> chunksOf(QList<QByteArray> chunks, FakeClock* clock, int64_t msBetween,
                                           std::shared_ptr<bool> closed) {
    struct OnClose {
        std::shared_ptr<bool> flag;
        ~OnClose() {
            if (flag) *flag = true;
        }
    } onClose{closed};
    for (QByteArray c : chunks) { // a copy shares the bytes
        if (clock) clock->advanceMillis(msBetween);
        co_yield c;
    }
}

// Delivers one good chunk before failing, so a collector already holds bytes when the error
// reaches it.
QCoro::AsyncGenerator<QByteArray> failingStream() {
    co_yield QByteArray("abc");
    throw std::runtime_error("connection reset");
}

// The limit is inclusive: 6 + 4 = 10 bytes pass a limit of 10.
TEST_F(UiYieldTest, CollectBytesHonoursTheLimitExactly) {
    const QByteArray a(6, 'a'), b(4, 'b');
    const QByteArray all =
        test::runTask(collectBytesYielding(chunksOf({a, b}, nullptr, 0, nullptr), 10, QStringLiteral("big")));
    EXPECT_EQ(all, a + b);

    auto closed = std::make_shared<bool>(false);
    try {
        // The second chunk brings the total to 10, over the limit of 9, with a third still to
        // come.
        test::runTask(collectBytesYielding(chunksOf({a, b, a}, nullptr, 0, closed), 9,
                                           QStringLiteral("Guide is too large")));
        FAIL() << "expected the limit to fail";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Guide is too large"));
        EXPECT_TRUE(*closed); // the stream was cancelled
    }
}

TEST_F(UiYieldTest, CollectBytesReturnsNothingOrTheOneChunkItself) {
    EXPECT_TRUE(
        test::runTask(collectBytesYielding(chunksOf({}, nullptr, 0, nullptr), 10, QStringLiteral("x")))
            .isEmpty());
    const QByteArray only(1000, 'z');
    const QByteArray got =
        test::runTask(collectBytesYielding(chunksOf({only}, nullptr, 0, nullptr), 5000, QStringLiteral("x")));
    // Comparing addresses works because the chunk list and the generator share the bytes too; a
    // deep copy at any step would give another address.
    EXPECT_EQ(got.constData(), only.constData()); // not copied
    EXPECT_THROW(test::runTask(collectBytesYielding(failingStream(), 100, QStringLiteral("x"))),
                 std::runtime_error);
}

// Three separate things cause a pump: an empty chunk, enough bytes, or enough time since the last
// one.
TEST_F(UiYieldTest, CollectBytesPumpsOnEmptyChunksBytesAndTime) {
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        int64_t msBetween;
        int pumps;
    };
    const QByteArray half(131072, 'h');
    // Each case trips at most one cause. Two halves make 2 * 131072 = 262144 bytes, which pumps
    // once and starts the count again, so the third half alone is not enough. At 5 ms apart the
    // last chunk comes at 15 ms, short of 32.
    const Case cases[] = {
        {"empty chunk", {QByteArray("ab"), QByteArray(), QByteArray("cd")}, 0, 1},
        {"256 KiB", {half, half, half}, 0, 1},
        {"32 ms", {QByteArray("a"), QByteArray("b"), QByteArray("c")}, 5, 0},
        {"32 ms", {QByteArray("a"), QByteArray("b"), QByteArray("c")}, 11, 1}, // the third arrives at 33 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scheduler.clear();
        test::runTask(collectBytesYielding(chunksOf(c.chunks, &clock, c.msBetween, nullptr), 1 << 30,
                                           QStringLiteral("x")));
        EXPECT_EQ(scheduler.count(Kind::Pump), c.pumps);
        for (const auto& y : scheduler.yields()) {
            if (y.kind == Kind::Pump) {
                EXPECT_EQ(y.label, QStringLiteral("download"));
            }
        }
    }
}

QCoro::Task<> finished() {
    co_return;
}
// Suspends for one loop pass first, so the error is raised after the trigger that started the task
// has returned.
QCoro::Task<> failing() {
    co_await nextLoopPass();
    throw std::runtime_error("disk full");
}

// The work waits for a presented frame or a fallback timer. Both orders are tried, and the trigger
// that comes second must not run it again.
TEST_F(UiYieldTest, PersistAfterFrameRunsOnceWhicheverTriggerComesFirst) {
    for (const bool frameFirst : {true, false}) {
        SCOPED_TRACE(frameFirst);
        int runs = 0;
        QCoro::Task<> done = persistAfterFrame([&runs] {
            ++runs;
            return finished();
        });
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(scheduler.pendingTimers(), 1);
        if (frameFirst) {
            scheduler.presentFrame();
            scheduler.fireTimers();
        } else {
            scheduler.fireTimers();
            scheduler.presentFrame();
        }
        test::runTask(std::move(done));
        EXPECT_EQ(runs, 1);
    }
    // One request per round: the scheduler is not cleared between the two.
    EXPECT_EQ(scheduler.frameRequests(), 2);
}

// Takes the gate by value; the copies share one state, so completing the test's own gate resumes
// this coroutine. The flag is a plain pointer and must outlive it.
QCoro::Task<> markAfter(Promise<> gate, bool* finished) {
    co_await gate.future();
    *finished = true;
}

// The persist task runs inside the caller's await: the caller is not done before the task is.
TEST_F(UiYieldTest, PersistAfterFrameIsDoneOnlyWhenItsTaskIs) {
    Promise<> gate;
    bool finished = false;
    QCoro::Task<> done = persistAfterFrame([gate, &finished] { return markAfter(gate, &finished); });
    scheduler.presentFrame();
    EXPECT_FALSE(finished);
    EXPECT_FALSE(done.isReady());
    // The task is still held at the gate here, so this covers a second trigger that arrives while
    // the work is running.
    scheduler.fireTimers(); // the second trigger starts nothing
    gate.complete();
    // No loop pass lies between, so completing the gate resumes the task and then its caller
    // inside that call.
    EXPECT_TRUE(finished);
    EXPECT_TRUE(done.isReady());
    test::runTask(std::move(done));
}

// Here the timer starts the work, and its error must come out of the caller's await rather than
// out of fireTimers.
TEST_F(UiYieldTest, PersistAfterFramePassesTheTaskErrorOn) {
    QCoro::Task<> done = persistAfterFrame([] { return failing(); });
    scheduler.fireTimers();
    EXPECT_THROW(test::runTask(std::move(done)), std::runtime_error);
    scheduler.presentFrame(); // the second trigger does nothing
}

} // namespace
} // namespace zelv
