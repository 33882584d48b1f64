/*
 * Drives promises, shared tasks, a semaphore, task scopes, workers and channels through their
 * ordinary and their failing paths. Small coroutines in the anonymous namespaces wait on one
 * primitive each, and runTask takes them to their end and hands back the result or rethrows the
 * error. Tasks run as soon as they are called, up to their first real wait, so a test can set up
 * waiters first and then release them. Where a real thread takes part, its end is reached by a
 * join or by awaiting its answer before the results are checked.
 */
#include "foundation/async/async_semaphore.h"
#include "foundation/async/loop_post.h"
#include "foundation/async/promise.h"
#include "foundation/async/shared_task.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/worker.h"
#include "foundation/async/worker_mailbox.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

using namespace zelv;
using zelv::test::runTask;

namespace {
// Takes the promise by value: the copies share one state, so completing the test's own p resumes a
// task that holds another copy.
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

// One awaiter is already suspended when the promise fails and the other comes afterwards; both get
// the stored exception rethrown.
TEST(Promise, ErrorReachesEveryAwaiter) {
    Promise<int> p;
    auto a = awaitPromise(p);
    p.fail(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_THROW(runTask(std::move(a)), std::runtime_error);
    EXPECT_THROW(runTask(awaitPromise(p)), std::runtime_error);
}

namespace {
QCoro::Task<int> countedWork(int* runs) {
    // Counted before the first suspension, so the number tells how often the work was started, not
    // how often it was finished.
    ++*runs;
    // Keeps the work unfinished while the callers attach; without a wait here it would be complete
    // before the first of them awaited it.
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
// The semaphore, the gate and the order are held by reference and must outlive the task. The id is
// noted only once a slot is granted, so the vector records the order of the grants.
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
    // Tasks 1 and 2 took the two slots inside their calls and now wait at the gate; task 3 is
    // still waiting in acquire().
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(sem.waiting(), 1);
    // Opening the gate lets the holders release their slots. Task 3 then gets one, finds the gate
    // already open and releases it in turn, which brings the count back to 2.
    gate.complete();
    runTask(std::move(t3));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sem.available(), 2);
}

namespace {
// The token is the coroutine's own copy, so it can still be asked after the scope it came from is
// gone.
QCoro::Task<> touchAfterWait(LivenessToken token, Promise<>& gate, int* touched) {
    co_await gate;
    // The check belongs between the wait and the write: the owner may end while the coroutine is
    // suspended.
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
    // The lambda captures nothing because its closure is a temporary that dies with this
    // statement, while the coroutine is still suspended.
    scope.start(
        []() -> QCoro::Task<> {
            co_await nextLoopPass();
            throw std::runtime_error("bad");
        }(),
        [&](std::exception_ptr e) { seen = e; });
    // The error is thrown on a later loop pass, so the loop has to turn before the handler's
    // result can be checked.
    runTask(TimerSource::system().sleep(std::chrono::milliseconds(0)));
    runTask(nextLoopPass());
    EXPECT_TRUE(seen);
    EXPECT_EQ(scope.running(), 0);
}

namespace {
QCoro::Task<std::vector<int>> drain(Worker<int>& w) {
    std::vector<int> got;
    // The loop ends on an empty optional, not on a zero value: the first item of the streaming
    // test is 0 and is kept.
    while (auto v = co_await w.next())
        got.push_back(*v);
    co_return got;
}
} // namespace

TEST(Worker, StreamsChunksInOrderThroughABoundedChannel) {
    auto w = Worker<int>::start(
        [](std::stop_token stop, Channel<int>& out) {
            // With room for 2 of the 1000 items, the job keeps waiting in send() until drain()
            // takes some; a refused send ends the job.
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
    // Declared before the worker, so both outlive the job that writes to them, and atomic because
    // that job runs on another thread.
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
    // Can be read at once because reset() joined the job, which sets the flag whether it left by
    // the loop's condition or by a refused send.
    EXPECT_TRUE(sawStop);
}

TEST(RunOnWorkerThread, ResultAndErrorComeBack) {
    const auto mainThread = std::this_thread::get_id();
    auto id = runTask(runOnWorkerThread<std::thread::id>([] { return std::this_thread::get_id(); }));
    EXPECT_NE(id, mainThread);
    auto failing = runOnWorkerThread<int>([]() -> int { throw std::logic_error("x"); });
    EXPECT_THROW(runTask(std::move(failing)), std::logic_error);
}

TEST(RunOnWorkerThread, WorkWithoutAResultRunsAndFails) {
    std::atomic<bool> ran{false};
    runTask(runOnWorkerThread<void>([&ran] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_THROW(runTask(runOnWorkerThread<void>([] { throw std::logic_error("y"); })), std::logic_error);
}

namespace {
// Records the thread its last copy dies on.
struct DeathWitness {
    std::shared_ptr<std::thread::id> diedOn;
    explicit DeathWitness(std::shared_ptr<std::thread::id> d) : diedOn(std::move(d)) {}
    // Moving empties the source's pointer, so moved-from witnesses record nothing when they die.
    // Declaring the move also removes the copy, which makes a job holding a witness move-only.
    DeathWitness(DeathWitness&& o) noexcept = default;
    ~DeathWitness() {
        if (diedOn) *diedOn = std::this_thread::get_id();
    }
};
} // namespace

// The job crosses as it is (move-only captures too) and dies on its thread before the caller resumes.
TEST(RunOnWorkerThread, TheJobIsMovedInAndDestroyedOnItsThread) {
    auto diedOn = std::make_shared<std::thread::id>();
    auto value = std::make_unique<int>(41);
    const auto [worker, seenBeforeResume] = runTask(
        [](std::unique_ptr<int> v, DeathWitness w,
           std::shared_ptr<std::thread::id> d) -> QCoro::Task<std::pair<std::thread::id, std::thread::id>> {
            const std::thread::id ranOn =
                co_await runOnWorkerThread<std::thread::id>([v = std::move(v), w = std::move(w)]() mutable {
                    (void)w;
                    ++*v;
                    return std::this_thread::get_id();
                });
            // Reads the record right after resuming: it would still be the default id if the job
            // were alive, and another id if it had died on another thread.
            co_return std::pair{ranOn, *d};
        }(std::move(value), DeathWitness(diedOn), diedOn));
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(seenBeforeResume, worker);
}

TEST(Channel, AThreadReceivesInOrderThenTheEndOrTheError) {
    struct Case {
        const char* name;
        std::exception_ptr error;
    };
    const Case cases[] = {{"plain end", nullptr},
                          {"error", std::make_exception_ptr(std::runtime_error("producer failed"))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Channel<int> ch(2);
        std::thread producer([&] {
            for (int i = 0; i < 100; ++i)
                ASSERT_TRUE(ch.send(i));
            ch.close(c.error);
        });
        // The items queued before the close come out first; only the call after the hundredth sees
        // the end or the error.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(ch.receive(), i);
        if (c.error)
            EXPECT_THROW(ch.receive(), std::runtime_error);
        else
            EXPECT_EQ(ch.receive(), std::nullopt);
        producer.join();
        EXPECT_TRUE(ch.isFinished());
    }
}

TEST(Channel, CloseKeepsWhatIsQueuedAndRefusesMore) {
    Mailbox<int> box;
    for (int i = 0; i < 10000; ++i) // unbounded: the loop's sends never wait
        ASSERT_TRUE(box.send(i));
    box.close();
    EXPECT_FALSE(box.send(-1));
    // Closed is not yet finished: the 10000 queued items must be taken first.
    EXPECT_FALSE(box.isFinished());
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(box.tryNext(), i);
    EXPECT_EQ(box.receive(), std::nullopt);
    EXPECT_TRUE(box.isFinished());
}

TEST(Channel, AStopTokenEndsAWaitOnEitherSide) {
    Mailbox<int> box;
    std::stop_source stopReceive;
    std::thread receiver([&] { EXPECT_EQ(box.receive(stopReceive.get_token()), std::nullopt); });
    // The stop may come before the receiver waits or during its wait; receive() has to return
    // empty in both cases.
    stopReceive.request_stop();
    receiver.join();

    Channel<int> full(1);
    ASSERT_TRUE(full.send(1));
    std::stop_source stopSend;
    std::thread sender([&] { EXPECT_FALSE(full.send(2, stopSend.get_token())); });
    stopSend.request_stop();
    sender.join();
    // Only the first item comes out: the stopped send left nothing in the queue.
    EXPECT_EQ(full.tryNext(), 1);
    EXPECT_EQ(full.tryNext(), std::nullopt);
}

TEST(Channel, AbandonReleasesABlockedSenderAndCloseToo) {
    for (bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "abandon");
        Channel<int> full(1);
        ASSERT_TRUE(full.send(1));
        // Sent without a stop token, so only close() or abandon() can end this wait; otherwise the
        // join would hang.
        std::thread sender([&] { EXPECT_FALSE(full.send(2)); });
        if (byClose)
            full.close();
        else
            full.abandon();
        sender.join();
    }
}

// A send past the bound queues at once on a full queue, in order with the others; it is still
// refused once the queue is closed.
TEST(Channel, ASendPastTheBoundNeverWaitsForRoom) {
    Channel<int> full(1);
    ASSERT_TRUE(full.send(1));
    for (int i = 2; i <= 5; ++i)
        ASSERT_TRUE(full.sendPastBound(i));
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(full.tryNext(), i);
    full.close();
    EXPECT_FALSE(full.sendPastBound(6));
    EXPECT_EQ(full.tryNext(), std::nullopt);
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
    // The awaiter's copy went with its coroutine. Destroying the temporary awaiter twice would
    // drop the count below the two owners left.
    EXPECT_EQ(value.use_count(), 2);
}
