#include "foundation/async/worker_thread.h"

#include "support/coro_test.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zelv;
using zelv::test::runTask;

namespace {

// The order the jobs ran in, from whichever thread.
struct Trail {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    void note(int n) {
        std::lock_guard lock(mutex);
        order.push_back(n);
        threads.push_back(std::this_thread::get_id());
    }
};

} // namespace

// Jobs posted and awaited run one at a time on the one thread, in the order they came;
// an awaited job's result or error comes back on the caller's thread.
TEST(WorkerThread, RunsJobsInOrderOnOneThreadAndAnswersOnTheLoop) {
    WorkerThread worker;
    Trail trail;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(worker.post([&trail, i] { trail.note(i); }));
    const auto loop = std::this_thread::get_id();
    std::thread::id ranOn;
    EXPECT_EQ(runTask(worker.run<int>([&] {
                  trail.note(5);
                  ranOn = std::this_thread::get_id();
                  return 42;
              })),
              42);
    EXPECT_EQ(std::this_thread::get_id(), loop);
    EXPECT_THROW(runTask(worker.run<void>([] { throw std::runtime_error("boom"); })), std::runtime_error);
    worker.join();
    EXPECT_EQ(trail.order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (const auto& id : trail.threads)
        EXPECT_EQ(id, ranOn);
    EXPECT_NE(ranOn, loop);
}

// A posted job that throws is logged with the thread's name, and the jobs after it still run.
TEST(WorkerThread, AThrowingJobIsLoggedAndTheNextRuns) {
    test::LogCapture log;
    WorkerThread worker(QStringLiteral("writer"));
    Trail trail;
    worker.post([] { throw std::runtime_error("disk full"); });
    worker.post([&trail] { trail.note(1); });
    worker.join();
    EXPECT_EQ(trail.order, (std::vector<int>{1}));
    EXPECT_EQ(log.messages(u"worker"), QStringList{QStringLiteral("writer: a job failed: disk full")});
}

// stop() refuses new jobs (destroyed without running, an awaited one fails) but runs every
// job already queued; join waits for them.
TEST(WorkerThread, StopDrainsTheQueueAndRefusesMore) {
    WorkerThread worker;
    Trail trail;
    std::latch gate(1);
    worker.post([&gate] { gate.wait(); });
    for (int i = 0; i < 3; ++i)
        worker.post([&trail, i] { trail.note(i); });
    worker.stop();
    auto refused = std::make_shared<int>(0);
    EXPECT_FALSE(worker.post([&trail, refused] { trail.note(99); }));
    EXPECT_EQ(refused.use_count(), 1); // the refused job is already gone
    EXPECT_THROW(runTask(worker.run<int>([] { return 1; })), WorkerThreadStopped);
    gate.count_down();
    worker.join();
    EXPECT_EQ(trail.order, (std::vector<int>{0, 1, 2}));
}

// The last holder may let go inside a job of the thread itself: the jobs queued after it
// still run and nothing waits for itself.
TEST(WorkerThread, ReleasedByItsOwnJobItFinishesTheQueue) {
    auto worker = std::make_shared<WorkerThread>();
    std::latch gate(1);
    std::promise<void> lastRan;
    worker->post([&gate] { gate.wait(); });
    worker->post([held = worker]() mutable { held.reset(); });
    worker->post([&lastRan] { lastRan.set_value(); });
    worker.reset(); // the second job now holds the last reference
    gate.count_down();
    lastRan.get_future().get();
}

// What an awaited job captured is destroyed on the worker thread, before the caller resumes.
TEST(WorkerThread, AnAwaitedJobDiesOnItsThread) {
    WorkerThread worker;
    struct Probe {
        std::thread::id* diedOn;
        ~Probe() {
            if (diedOn) *diedOn = std::this_thread::get_id();
        }
    };
    std::thread::id diedOn;
    std::thread::id ranOn;
    auto probe = std::unique_ptr<Probe>(new Probe{&diedOn});
    runTask(worker.run<void>([p = std::move(probe), &ranOn] { ranOn = std::this_thread::get_id(); }));
    EXPECT_EQ(diedOn, ranOn);
    EXPECT_NE(diedOn, std::this_thread::get_id());
}
