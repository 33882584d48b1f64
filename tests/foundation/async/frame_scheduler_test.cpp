#include "foundation/async/frame_scheduler.h"

#include "foundation/async/loop_post.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace zelv {
namespace {

// Idle work waits for the normal-priority events queued around it, even those posted later.
TEST(WindowlessFrameScheduler, IdleWorkRunsAfterNormalEventsAndNoFrameIsEverBuilt) {
    WindowlessFrameScheduler scheduler;
    EXPECT_FALSE(scheduler.isBuildingFrame());
    std::vector<int> order;
    scheduler.callAtIdle([&] { order.push_back(3); });
    postToCurrentLoop([&] { order.push_back(1); });
    scheduler.callAfterNextFrame([&] { order.push_back(2); });
    test::runTask(nextLoopPass());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

QCoro::Task<> yieldThenNote(WindowlessFrameScheduler* scheduler, std::vector<QString>* order) {
    co_await scheduler->yieldLoop({.kind = YieldKind::Slice});
    order->push_back(QStringLiteral("resumed"));
}

// Work that yields after a slice resumes after the events queued and the timers that came due
// meanwhile: a due timer never waits for one more slice.
TEST(WindowlessFrameScheduler, AYieldResumesAfterQueuedEventsAndDueTimers) {
    WindowlessFrameScheduler scheduler;
    std::vector<QString> order;
    QTimer due;
    due.setSingleShot(true);
    due.setTimerType(Qt::PreciseTimer);
    QObject::connect(&due, &QTimer::timeout, [&] { order.push_back(QStringLiteral("timer")); });
    due.start(0);
    postToCurrentLoop([&] { order.push_back(QStringLiteral("posted")); });
    test::runTask(yieldThenNote(&scheduler, &order));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("posted"), QStringLiteral("timer"),
                                           QStringLiteral("resumed")}));
}

TEST(RecordingFrameScheduler, FrameBuildingAndIdleWorkFollowTheTest) {
    RecordingFrameScheduler scheduler;
    EXPECT_FALSE(scheduler.isBuildingFrame());
    scheduler.beginFrame();
    EXPECT_TRUE(scheduler.isBuildingFrame());
    bool builtDuringCallback = true;
    scheduler.callAfterNextFrame([&] { builtDuringCallback = scheduler.isBuildingFrame(); });
    scheduler.presentFrame();
    EXPECT_FALSE(builtDuringCallback); // post-frame callbacks run outside the build phase
    EXPECT_FALSE(scheduler.isBuildingFrame());

    int runs = 0;
    scheduler.callAtIdle([&] {
        ++runs;
        scheduler.callAtIdle([&] { ++runs; }); // queued for the next idle pass
    });
    EXPECT_EQ(scheduler.pendingIdle(), 1);
    scheduler.runIdle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(scheduler.pendingIdle(), 1);
    scheduler.runIdle();
    EXPECT_EQ(runs, 2);
}

} // namespace
} // namespace zelv
