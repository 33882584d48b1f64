#include "foundation/async/async_semaphore.h"
#include "foundation/async/loop_post.h"
#include "foundation/async/promise.h"
#include "foundation/async/shared_task.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/worker.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace zelv;
using zelv::test::runTask;

namespace {
QCoro::Task<int> awaitPromise(Promise<int> p) {
    co_return co_await p;
}
} // namespace

TEST(Promise, ManyAwaitersGetTheOneValue) {
    Promise<int> p;
    auto a = awaitPromise(p);
    auto b = awaitPromise(p);
    EXPECT_FALSE(a.isReady());
    EXPECT_TRUE(p.complete(7));
    EXPECT_FALSE(p.complete(8)); // one-shot
    EXPECT_EQ(runTask(std::move(a)), 7);
    EXPECT_EQ(runTask(std::move(b)), 7);
    EXPECT_EQ(runTask(awaitPromise(p)), 7); // late awaiter
}

TEST(Promise, ErrorReachesEveryAwaiter) {
    Promise<int> p;
    auto a = awaitPromise(p);
    p.fail(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_THROW(runTask(std::move(a)), std::runtime_error);
    EXPECT_THROW(runTask(awaitPromise(p)), std::runtime_error);
}

namespace {
QCoro::Task<int> countedWork(int* runs) {
    ++*runs;
    co_await nextLoopPass();
    co_return 42;
}
QCoro::Task<int> awaitShared(SharedTask<int> t) {
    co_return co_await t;
}
} // namespace

TEST(SharedTask, SecondCallerGetsTheRunningWork) {
    int runs = 0;
    SharedTask<int> shared(countedWork(&runs));
    auto a = awaitShared(shared);
    auto b = awaitShared(shared);
    EXPECT_EQ(runTask(std::move(a)), 42);
    EXPECT_EQ(runTask(std::move(b)), 42);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(shared.isCompleted());
}

namespace {
QCoro::Task<> holdSlot(AsyncSemaphore& sem, Promise<>& gate, std::vector<int>& order, int id) {
    co_await sem.acquire();
    order.push_back(id);
    co_await gate;
    sem.release();
}
} // namespace

TEST(AsyncSemaphore, TwoSlotsServeWaitersInOrder) {
    AsyncSemaphore sem(2);
    Promise<> gate;
    std::vector<int> order;
    auto t1 = holdSlot(sem, gate, order, 1);
    auto t2 = holdSlot(sem, gate, order, 2);
    auto t3 = holdSlot(sem, gate, order, 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(sem.waiting(), 1);
    gate.complete();
    runTask(std::move(t3));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sem.available(), 2);
}

namespace {
QCoro::Task<> touchAfterWait(LivenessToken token, Promise<>& gate, int* touched) {
    co_await gate;
    if (!token) co_return;
    ++*touched;
}
} // namespace

TEST(TaskScope, DisposedOwnerIsNotTouched) {
    Promise<> gate;
    int touched = 0;
    {
        TaskScope scope;
        scope.start(touchAfterWait(scope.token(), gate, &touched));
        EXPECT_EQ(scope.running(), 1);
    }
    gate.complete();
    EXPECT_EQ(touched, 0);
}

TEST(TaskScope, ErrorsGoToTheHandler) {
    TaskScope scope;
    std::exception_ptr seen;
    scope.start(
        []() -> QCoro::Task<> {
            co_await nextLoopPass();
            throw std::runtime_error("bad");
        }(),
        [&](std::exception_ptr e) { seen = e; });
    runTask(TimerSource::system().sleep(std::chrono::milliseconds(0)));
    runTask(nextLoopPass());
    EXPECT_TRUE(seen);
    EXPECT_EQ(scope.running(), 0);
}

namespace {
QCoro::Task<std::vector<int>> drain(Worker<int>& w) {
    std::vector<int> got;
    while (auto v = co_await w.next())
        got.push_back(*v);
    co_return got;
}
} // namespace

TEST(Worker, StreamsChunksInOrderThroughABoundedChannel) {
    auto w = Worker<int>::start(
        [](std::stop_token stop, Channel<int>& out) {
            for (int i = 0; i < 1000; ++i)
                if (!out.send(i, stop)) return;
        },
        2);
    auto got = runTask(drain(*w));
    ASSERT_EQ(got.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(got[size_t(i)], i);
}

TEST(Worker, ErrorReachesTheAwaitingCoroutine) {
    auto w = Worker<int>::start([](std::stop_token stop, Channel<int>& out) {
        out.send(1, stop);
        throw std::runtime_error("parse failed at line 3");
    });
    try {
        runTask(drain(*w));
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "parse failed at line 3");
    }
}

TEST(Worker, CancellationStopsARunningJob) {
    std::atomic<bool> sawStop{false};
    std::atomic<int> sent{0};
    auto w = Worker<int>::start(
        [&](std::stop_token stop, Channel<int>& out) {
            while (!stop.stop_requested()) {
                if (!out.send(1, stop)) break;
                ++sent;
            }
            sawStop = true;
        },
        1);
    auto first =
        runTask([](Worker<int>& wk) -> QCoro::Task<std::optional<int>> { co_return co_await wk.next(); }(*w));
    EXPECT_EQ(first, 1);
    w.reset(); // requests stop and joins: a job blocked on a full channel must wake
    EXPECT_TRUE(sawStop);
}

TEST(RunOnWorkerThread, ResultAndErrorComeBack) {
    const auto mainThread = std::this_thread::get_id();
    auto id = runTask(runOnWorkerThread<std::thread::id>([] { return std::this_thread::get_id(); }));
    EXPECT_NE(id, mainThread);
    auto failing = runOnWorkerThread<int>([]() -> int { throw std::logic_error("x"); });
    EXPECT_THROW(runTask(std::move(failing)), std::logic_error);
}

namespace {
QCoro::Task<long> holdShared(Promise<std::shared_ptr<int>> p) {
    auto v = co_await p.future();
    co_return v.use_count();
}
} // namespace

// A temporary awaiter is destroyed once: the shared value keeps its count.
TEST(Promise, SharedValueKeepsItsReferenceCount) {
    Promise<std::shared_ptr<int>> p;
    auto t = holdShared(p);
    auto value = std::make_shared<int>(5);
    p.complete(value);
    EXPECT_EQ(runTask(std::move(t)), 3); // ours, the promise's, the awaiter's copy
    EXPECT_EQ(value.use_count(), 2);
}
