/*
 * Checks that zelvCompute runs a callable on a thread other than the caller's and brings its
 * result or exception back through a task. The watchdog phase is read before and after the await,
 * and the scheduler's recorded yields show whether a wait followed.
 */
#include "foundation/async/zelv_compute.h"

#include "support/coro_test.h"
#include "ui_test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zelv {
namespace {

class ZelvComputeTest : public test::UiEnv {};

// The computation blocks until release is set, which the test does only after reading the phase.
// Were it run on the caller's thread, released.wait() would never return.
TEST_F(ZelvComputeTest, RunsOnItsOwnThreadUnderThePhaseAndBreathesAfter) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto loopThread = std::this_thread::get_id();
    QCoro::Task<std::thread::id> task = zelvCompute([released] {
        released.wait();
        return std::this_thread::get_id();
    });
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("compute")); // held while the worker runs
    release.set_value();
    EXPECT_NE(test::runTask(std::move(task)), loopThread);
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("-"));
    EXPECT_EQ(scheduler.count(YieldKind::ChunkWait), 1);
}

TEST_F(ZelvComputeTest, LabelNamesThePhaseAndAFailureSkipsTheWait) {
    EXPECT_EQ(test::runTask(zelvCompute([] { return 6 * 7; }, QStringLiteral("hash-pin"))), 42);
    EXPECT_TRUE(UiStallWatchdog::recentMarks().endsWith(QStringLiteral("hash-pin")));

    // Drops the yield recorded by the successful run above, so the empty list below speaks for the
    // failing run alone.
    scheduler.clear();
    EXPECT_THROW(test::runTask(zelvCompute([]() -> int { throw std::invalid_argument("bad input"); })),
                 std::invalid_argument);
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("-"));
    EXPECT_TRUE(scheduler.yields().empty());

    auto ran = std::make_shared<std::atomic<bool>>(false);
    test::runTask(zelvCompute([ran] { ran->store(true); }));
    EXPECT_TRUE(ran->load());
}

// A move-only computation crosses as it is, under its label until the caller resumes.
TEST_F(ZelvComputeTest, AMoveOnlyComputationKeepsItsLabel) {
    auto factor = std::make_unique<int>(6);
    // Capturing a unique_ptr makes the lambda move-only, so a copy on the way to the worker would
    // not compile.
    QCoro::Task<int> task = zelvCompute([factor = std::move(factor)]() mutable { return *factor * 7; },
                                        QStringLiteral("live-ingest"));
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("live-ingest"));
    EXPECT_EQ(test::runTask(std::move(task)), 42);
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("-"));
}

} // namespace
} // namespace zelv
