#include "foundation/async/timer_source.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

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

TEST(SystemTimerSource, ZeroWaitResumesOnTheNextLoopPass) {
    zelv::test::runTask(TimerSource::system().sleep(0ms));
    SUCCEED();
}

} // namespace
