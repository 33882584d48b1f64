#include "foundation/async/timer_source.h"

#include "foundation/async/loop_post.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

using namespace zelv;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> mark(FakeTimerSource* t, std::vector<std::pair<int, int64_t>>* fired, int id, int ms) {
    co_await t->sleep(std::chrono::milliseconds(ms));
    fired->emplace_back(id, t->nowMillis());
}

// Sleeps again from inside a firing.
QCoro::Task<> chain(FakeTimerSource* t, std::vector<std::pair<int, int64_t>>* fired) {
    co_await t->sleep(100ms);
    fired->emplace_back(10, t->nowMillis());
    co_await t->sleep(100ms);
    fired->emplace_back(11, t->nowMillis());
}

TEST(FakeTimerSource, FiresInDueOrderAtTheDueTime) {
    FakeClock clock;
    FakeTimerSource timers(clock);
    std::vector<std::pair<int, int64_t>> fired;
    auto a = mark(&timers, &fired, 1, 300);
    auto b = mark(&timers, &fired, 2, 100);
    auto c = mark(&timers, &fired, 3, 100); // same time: in start order
    auto d = mark(&timers, &fired, 4, 0);
    auto e = chain(&timers, &fired);
    EXPECT_TRUE(fired.empty()); // even a zero wait waits for the test
    timers.runDue();
    EXPECT_EQ(fired, (std::vector<std::pair<int, int64_t>>{{4, 0}}));
    timers.advance(250ms);
    EXPECT_EQ(fired,
              (std::vector<std::pair<int, int64_t>>{{4, 0}, {2, 100}, {3, 100}, {10, 100}, {11, 200}}));
    EXPECT_EQ(timers.nowMillis(), 250);
    EXPECT_EQ(timers.nextDueInMillis(), 50);
    timers.runAll();
    EXPECT_EQ(fired.back(), (std::pair<int, int64_t>{1, 300}));
    EXPECT_EQ(timers.pendingTimers(), 0);
    EXPECT_EQ(timers.nextDueInMillis(), -1);
}

// Fake timers: one-shot and repeating timers fire as the clock moves, in due order with the
// waits, and can be stopped, restarted or destroyed at any point, even from their own function.
TEST(FakeTimerSource, TimersFireAsTheClockMoves) {
    FakeClock clock;
    FakeTimerSource timers(clock);
    std::vector<std::pair<int, int64_t>> fired;
    auto once = timers.newTimer([&] { fired.emplace_back(1, timers.nowMillis()); });
    auto every = timers.newTimer([&] { fired.emplace_back(2, timers.nowMillis()); });
    EXPECT_EQ(timers.liveTimers(), 2);
    EXPECT_EQ(timers.pendingTimers(), 0); // made stopped
    EXPECT_FALSE(once->isActive());

    once->start(250ms, false);
    every->start(100ms, true);
    auto w = mark(&timers, &fired, 3, 150);
    EXPECT_TRUE(once->isActive());
    EXPECT_EQ(timers.nextDueInMillis(), 100);
    timers.advance(350ms);
    EXPECT_EQ(fired,
              (std::vector<std::pair<int, int64_t>>{{2, 100}, {3, 150}, {2, 200}, {1, 250}, {2, 300}}));
    EXPECT_FALSE(once->isActive()); // one shot
    EXPECT_TRUE(every->isActive());
    EXPECT_EQ(timers.nextDueInMillis(), 50);

    // A late timer (the loop was held) fires once, then again one period after it fired.
    fired.clear();
    clock.advanceMillis(1000);
    timers.runDue();
    EXPECT_EQ(fired, (std::vector<std::pair<int, int64_t>>{{2, 1350}}));
    EXPECT_EQ(timers.nextDueInMillis(), 100);

    // Restarting moves the due time; stopping and destroying drop it.
    every->start(300ms, true);
    EXPECT_EQ(timers.nextDueInMillis(), 300);
    EXPECT_EQ(timers.pendingTimers(), 1);
    every->stop();
    EXPECT_EQ(timers.pendingTimers(), 0);
    once->start(10ms, false);
    once.reset();
    EXPECT_EQ(timers.liveTimers(), 1);
    EXPECT_EQ(timers.pendingTimers(), 0);
    fired.clear();
    timers.advance(1000ms);
    EXPECT_TRUE(fired.empty());
}

TEST(FakeTimerSource, ATimerMayStopOrRestartItselfWhenItFires) {
    FakeClock clock;
    FakeTimerSource timers(clock);
    std::vector<int64_t> ticks;
    std::unique_ptr<LoopTimer> backoff;
    backoff = timers.newTimer([&] {
        ticks.push_back(timers.nowMillis());
        backoff->start(std::chrono::milliseconds(10 << ticks.size()), true);
    });
    backoff->start(10ms, true);
    timers.advance(200ms);
    EXPECT_EQ(ticks, (std::vector<int64_t>{10, 30, 70, 150}));

    int stops = 0;
    std::unique_ptr<LoopTimer> stopper;
    stopper = timers.newTimer([&] {
        ++stops;
        stopper->stop();
    });
    stopper->start(0ms, true); // a zero period repeats no faster than every millisecond
    timers.advance(100ms);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(stopper->isActive());
}

TEST(FakeTimerSource, ATimerOutlivingItsSourceIsInert) {
    FakeClock clock;
    auto timers = std::make_unique<FakeTimerSource>(clock);
    auto t = timers->newTimer([] { FAIL() << "fired after its source was gone"; });
    t->start(10ms, true);
    timers.reset();
    EXPECT_FALSE(t->isActive());
    t->start(10ms, true);
    t->stop();
}

// A wait still pending when its source goes ends then, with an error, instead of never: the
// waiting coroutine unwinds and frees what it holds.
TEST(FakeTimerSource, AWaitOutlivingItsSourceEndsWithAnError) {
    FakeClock clock;
    auto timers = std::make_unique<FakeTimerSource>(clock);
    QCoro::Task<> wait = timers->sleep(10ms);
    EXPECT_FALSE(wait.isReady());
    timers.reset();
    ASSERT_TRUE(wait.isReady());
    bool threw = false;
    [](QCoro::Task<> w, bool* out) -> QCoro::Task<> {
        try {
            co_await std::move(w);
        } catch (const std::exception&) {
            *out = true;
        }
    }(std::move(wait), &threw);
    EXPECT_TRUE(threw);
}

QCoro::Task<> sleepThenNote(std::chrono::milliseconds ms, std::vector<QString>* order) {
    co_await TimerSource::system().sleep(ms);
    order->push_back(QStringLiteral("resumed"));
}

// Zero and negative waits never resume inside the call: only once the loop has served the
// events queued before them.
TEST(SystemTimerSource, ZeroWaitResumesOnTheNextLoopPass) {
    for (const auto ms : {0ms, -5ms}) {
        SCOPED_TRACE(ms.count());
        std::vector<QString> order;
        postToCurrentLoop([&order] { order.push_back(QStringLiteral("queued before")); });
        auto waiting = sleepThenNote(ms, &order);
        order.push_back(QStringLiteral("after the call"));
        EXPECT_FALSE(waiting.isReady());
        QCoreApplication::processEvents();
        EXPECT_TRUE(waiting.isReady());
        EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("after the call"),
                                               QStringLiteral("queued before"), QStringLiteral("resumed")}));
    }
}

TEST(SystemTimerSource, TimersAreMadeStoppedAndStopWhenAsked) {
    int fired = 0;
    auto timer = TimerSource::system().newTimer([&fired] { ++fired; }, TimerPrecision::Coarse);
    EXPECT_FALSE(timer->isActive());
    timer->start(1h, true);
    EXPECT_TRUE(timer->isActive());
    timer->stop();
    EXPECT_FALSE(timer->isActive());
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(&TimerSource::system().clock(), &Clock::system());
}

} // namespace
