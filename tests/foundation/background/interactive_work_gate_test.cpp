#include "foundation/background/interactive_work_gate.h"

#include "foundation/async/loop_post.h"
#include "foundation/background/work_cancelled_error.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace zelv;
using namespace std::chrono_literals;
using zelv::test::runTask;

namespace {

class GateTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeTimerSource timers{clock};
    InteractiveWorkGate gate{timers};
};

QCoro::Task<int> valueAfter(Promise<> until, int value) {
    co_await until.future();
    co_return value;
}

QCoro::Task<> failAfter(Promise<> until) {
    co_await until.future();
    throw std::runtime_error("load failed");
}

// Takes a slot, notes the order in which slots were granted.
QCoro::Task<> takeSlot(InteractiveWorkGate* gate, std::vector<int>* granted, int id) {
    co_await gate->acquireBackgroundHttp();
    granted->push_back(id);
}

// ---- background slots

TEST_F(GateTest, TwoBackgroundSlotsThenRequestsWait) {
    std::vector<int> granted;
    auto a = takeSlot(&gate, &granted, 1);
    auto b = takeSlot(&gate, &granted, 2);
    auto c = takeSlot(&gate, &granted, 3);
    EXPECT_EQ(granted, (std::vector<int>{1, 2}));
    EXPECT_EQ(gate.backgroundInFlight(), 2);
    EXPECT_EQ(gate.backgroundWaiting(), 1);
    gate.releaseBackgroundHttp();
    EXPECT_EQ(granted, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(gate.backgroundInFlight(), 2);
}

TEST_F(GateTest, ReleaseWithoutASlotKeepsTheCountAtZero) {
    gate.releaseBackgroundHttp();
    gate.releaseBackgroundHttp();
    EXPECT_EQ(gate.backgroundInFlight(), 0);
    // The limit is still two, not more.
    std::vector<int> granted;
    auto a = takeSlot(&gate, &granted, 1);
    auto b = takeSlot(&gate, &granted, 2);
    auto c = takeSlot(&gate, &granted, 3);
    EXPECT_EQ(granted, (std::vector<int>{1, 2}));
    gate.releaseBackgroundHttp();
    gate.releaseBackgroundHttp();
    gate.releaseBackgroundHttp();
    gate.releaseBackgroundHttp();
    EXPECT_EQ(gate.backgroundInFlight(), 0);
}

TEST_F(GateTest, InteractiveWorkHoldsWaitingRequestsUntilItEnds) {
    std::vector<int> granted;
    auto a = takeSlot(&gate, &granted, 1);
    auto b = takeSlot(&gate, &granted, 2);
    auto c = takeSlot(&gate, &granted, 3);

    Promise<> done;
    auto load = gate.run([done](RequestContext) { return valueAfter(done, 7); });
    EXPECT_EQ(gate.activeCount(), 1);
    EXPECT_FALSE(gate.isIdle());

    // A freed slot does not let a waiter through while the user waits; holders carry on.
    gate.releaseBackgroundHttp();
    auto d = takeSlot(&gate, &granted, 4);
    EXPECT_EQ(granted, (std::vector<int>{1, 2}));
    EXPECT_EQ(gate.backgroundInFlight(), 1);
    EXPECT_EQ(gate.backgroundWaiting(), 2);

    done.complete();
    EXPECT_EQ(runTask(std::move(load)), 7);
    EXPECT_TRUE(gate.isIdle());
    // Woken in the order they asked; the limit is two again.
    EXPECT_EQ(granted, (std::vector<int>{1, 2, 3}));
    gate.releaseBackgroundHttp();
    EXPECT_EQ(granted, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(GateTest, NoBackgroundSlotWhileInteractiveWorkRunsEvenWhenAllAreFree) {
    Promise<> done;
    auto load = gate.run([done](RequestContext) { return valueAfter(done, 1); });
    std::vector<int> granted;
    auto a = takeSlot(&gate, &granted, 1);
    EXPECT_TRUE(granted.empty());
    EXPECT_EQ(gate.backgroundInFlight(), 0);
    done.complete();
    EXPECT_EQ(granted, std::vector<int>{1});
}

TEST_F(GateTest, FailedInteractiveTaskStillReleasesWaiters) {
    std::vector<int> granted;
    auto a = takeSlot(&gate, &granted, 1);
    auto b = takeSlot(&gate, &granted, 2);
    auto c = takeSlot(&gate, &granted, 3);
    Promise<> fail;
    auto load = gate.run([fail](RequestContext) { return failAfter(fail); });
    gate.releaseBackgroundHttp();
    EXPECT_EQ(granted.size(), 2u);
    fail.complete();
    EXPECT_THROW(runTask(std::move(load)), std::runtime_error);
    EXPECT_TRUE(gate.isIdle());
    EXPECT_EQ(granted, (std::vector<int>{1, 2, 3}));
}

TEST_F(GateTest, OverlappingInteractiveTasksAreCounted) {
    Promise<> first, second;
    auto t1 = gate.run([first](RequestContext) { return valueAfter(first, 1); });
    auto t2 = gate.run([second](RequestContext) { return valueAfter(second, 2); });
    EXPECT_EQ(gate.activeCount(), 2);
    auto idle = gate.waitUntilIdle();
    first.complete();
    EXPECT_FALSE(idle.isReady());
    second.complete();
    EXPECT_TRUE(idle.isReady());
    EXPECT_EQ(runTask(std::move(t1)) + runTask(std::move(t2)), 3);
    EXPECT_TRUE(gate.waitUntilIdle().isReady());
}

// ---- slot as a value: given back exactly once

TEST_F(GateTest, SlotValueReleasesExactlyOnce) {
    auto s1 = runTask(gate.acquireBackgroundSlot());
    auto s2 = runTask(gate.acquireBackgroundSlot());
    std::vector<int> granted;
    auto waiter = takeSlot(&gate, &granted, 3);
    ASSERT_TRUE(granted.empty());

    s1.release();
    EXPECT_EQ(granted, std::vector<int>{3});
    s1.release(); // a second release gives nothing back
    BackgroundHttpSlot moved = std::move(s2);
    EXPECT_FALSE(s2.isHeld());
    s2.release();
    EXPECT_EQ(gate.backgroundInFlight(), 2);
    { BackgroundHttpSlot gone = std::move(moved); }
    EXPECT_EQ(gate.backgroundInFlight(), 1);
    moved.release();
    EXPECT_EQ(gate.backgroundInFlight(), 1);
}

TEST_F(GateTest, UnawaitedSlotGivesItsSlotBack) {
    {
        auto s1 = gate.acquireBackgroundSlot();
        auto s2 = gate.acquireBackgroundSlot();
        EXPECT_EQ(gate.backgroundInFlight(), 2);
    }
    EXPECT_EQ(gate.backgroundInFlight(), 0);
}

// ---- yields

TEST_F(GateTest, YieldToInteractiveWaitsAtMostTwoSeconds) {
    struct Case {
        const char* name;
        int taskEndsAfterMs; // -1: no interactive task
        int64_t expectedReturnMs;
    };
    const Case cases[] = {{"idle gate returns at once", -1, 0},
                          {"task ends first", 500, 500},
                          {"task runs longer", 5000, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InteractiveWorkGate g(timers);
        Promise<> done;
        std::optional<QCoro::Task<int>> load;
        if (c.taskEndsAfterMs >= 0) {
            load.emplace(g.run([done](RequestContext) { return valueAfter(done, 0); }));
            QCoro::Task<> ender = [](FakeTimerSource* t, int ms, Promise<> p) -> QCoro::Task<> {
                co_await t->sleep(std::chrono::milliseconds(ms));
                p.complete();
            }(&timers, c.taskEndsAfterMs, done);
            (void)ender;
        }
        const int64_t start = timers.nowMillis();
        auto y = g.yieldToInteractive();
        int64_t returnedAt = y.isReady() ? timers.nowMillis() : -1;
        while (returnedAt < 0 && timers.nextDueInMillis() >= 0) {
            timers.advance(std::chrono::milliseconds(timers.nextDueInMillis()));
            if (y.isReady()) returnedAt = timers.nowMillis();
        }
        EXPECT_EQ(returnedAt - start, c.expectedReturnMs);
        EXPECT_NO_THROW(runTask(std::move(y)));
        timers.runAll();
    }
}

TEST_F(GateTest, WaitUntilIdleCompletesAtOnceWhenIdle) {
    EXPECT_TRUE(gate.waitUntilIdle().isReady());
    Promise<> done;
    auto load = gate.run([done](RequestContext) { return valueAfter(done, 0); });
    auto idle = gate.waitUntilIdle();
    EXPECT_FALSE(idle.isReady());
    done.complete();
    EXPECT_TRUE(idle.isReady());
}

// ---- the interactive marker travels with the context

QCoro::Task<bool> zoneAfterAwait(RequestContext ctx, Promise<> until) {
    co_await until.future();
    co_return InteractiveWorkGate::inInteractiveZone(ctx);
}

QCoro::Task<std::vector<bool>> interactiveLoad(RequestContext ctx, Promise<> step) {
    std::vector<bool> seen;
    seen.push_back(InteractiveWorkGate::inInteractiveZone(ctx));
    co_await step.future();
    // Started after an await, from a derived context.
    Promise<> later;
    auto child = zoneAfterAwait(ctx.withLabel(QStringLiteral("poster")), later);
    later.complete();
    seen.push_back(co_await std::move(child));
    co_return seen;
}

TEST_F(GateTest, InteractiveZoneFollowsTheContextIntoChildTasks) {
    Promise<> step;
    auto load = gate.run([step](RequestContext ctx) { return interactiveLoad(ctx, step); },
                         RequestContext::background(BackgroundPriority::low, QStringLiteral("details")));
    // Work started elsewhere while the interactive task runs stays background.
    Promise<> other;
    auto elsewhere = zoneAfterAwait(RequestContext::background(), other);
    step.complete();
    other.complete();
    EXPECT_EQ(runTask(std::move(load)), (std::vector<bool>{true, true}));
    EXPECT_FALSE(runTask(std::move(elsewhere)));
    EXPECT_FALSE(InteractiveWorkGate::inInteractiveZone(RequestContext{}));
}

TEST(RequestContext, KeepsLabelAndPriorityAndDescribesItself) {
    const auto bg = RequestContext::background(BackgroundPriority::low, QStringLiteral("epg"));
    EXPECT_FALSE(bg.isInteractive());
    EXPECT_EQ(bg.priority(), BackgroundPriority::low);
    EXPECT_EQ(bg.toDiagnosticString(), QStringLiteral("background priority=low label=epg"));
    EXPECT_EQ(RequestContext{}.toDiagnosticString(), QStringLiteral("background priority=normal"));

    FakeClock clock;
    FakeTimerSource timers(clock);
    InteractiveWorkGate gate(timers);
    auto described = runTask(
        gate.run([](RequestContext ctx) -> QCoro::Task<QString> { co_return ctx.toDiagnosticString(); }, bg));
    EXPECT_EQ(described, QStringLiteral("interactive label=epg"));
}

TEST(BackgroundPriority, NamesAndRank) {
    struct Case {
        BackgroundPriority value;
        const char16_t* name;
    };
    const Case cases[] = {{BackgroundPriority::high, u"high"},
                          {BackgroundPriority::normal, u"normal"},
                          {BackgroundPriority::low, u"low"}};
    for (const auto& c : cases) {
        EXPECT_EQ(toName(c.value), QString::fromUtf16(c.name));
        EXPECT_EQ(backgroundPriorityFromName(QString::fromUtf16(c.name)), c.value);
        EXPECT_EQ(toDiagnosticString(c.value),
                  QStringLiteral("BackgroundPriority.") + QString::fromUtf16(c.name));
    }
    EXPECT_EQ(backgroundPriorityFromName(u"High"), std::nullopt);
    EXPECT_LT(int(BackgroundPriority::high), int(BackgroundPriority::low));
}

// ---- the gate going away

TEST(InteractiveWorkGateLifetime, DestroyedGateCancelsParkedRequestsLater) {
    FakeClock clock;
    FakeTimerSource timers(clock);
    auto gate = std::make_unique<InteractiveWorkGate>(timers);
    auto s1 = runTask(gate->acquireBackgroundSlot());
    auto s2 = runTask(gate->acquireBackgroundSlot());
    auto parked = gate->acquireBackgroundHttp();
    Promise<> done;
    auto load = gate->run([done](RequestContext) { return valueAfter(done, 5); });
    auto idle = gate->waitUntilIdle();

    gate.reset();
    // Nothing resumes inside the destructor.
    EXPECT_FALSE(parked.isReady());
    EXPECT_FALSE(idle.isReady());
    runTask(nextLoopPass());
    EXPECT_THROW(runTask(std::move(parked)), WorkCancelledError);
    EXPECT_NO_THROW(runTask(std::move(idle)));

    // A task still running and slots still held touch nothing when they end.
    done.complete();
    EXPECT_EQ(runTask(std::move(load)), 5);
    s1.release();
}

} // namespace
