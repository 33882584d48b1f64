#include "foundation/async/loop_post.h"
#include "foundation/async/worker.h"
#include "foundation/async/worker_thread.h"

#include "support/child_test.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace zelv;
using zelv::test::ChildTest;
using zelv::test::isChildTestRun;
using zelv::test::runTask;

namespace {
struct Outcome {
    int delivered = 0;
    int refused = 0;
};
} // namespace

// A delivered answer runs its call and never its refusal.
TEST(LoopContextAnswer, ADeliveredAnswerRunsItsCallOnly) {
    auto outcome = std::make_shared<Outcome>();
    LoopContext ctx;
    ctx.post([outcome] { ++outcome->delivered; }, [outcome] { ++outcome->refused; });
    postToCurrentLoop([outcome] { ++outcome->delivered; }, [outcome] { ++outcome->refused; });
    postToCurrentLoopAfterTimers([outcome] { ++outcome->delivered; }, [outcome] { ++outcome->refused; });
    runTask(nextLoopPassAfterTimers());
    EXPECT_EQ(outcome->delivered, 3);
    EXPECT_EQ(outcome->refused, 0);
}

// A context that goes while its answer is queued refuses the answer there, on its thread, and
// the call never runs later.
TEST(LoopContextAnswer, AnAnswerWhoseContextGoesFirstIsRefusedAtOnce) {
    auto outcome = std::make_shared<Outcome>();
    auto ctx = std::make_unique<LoopContext>();
    ctx->post([outcome] { ++outcome->delivered; }, [outcome] { ++outcome->refused; });
    ctx.reset();
    EXPECT_EQ(outcome->refused, 1);
    runTask(nextLoopPassAfterTimers());
    EXPECT_EQ(outcome->delivered, 0);
    EXPECT_EQ(outcome->refused, 1);
}

namespace {
// Prints how the awaited work ended: the parent reads it after the child's application is gone.
QCoro::Task<> report(std::string label, QCoro::Task<> work) {
    std::string outcome;
    try {
        co_await std::move(work);
        outcome = "answered";
    } catch (const std::exception& e) {
        outcome = e.what();
    }
    std::fprintf(stderr, "%s: %s\n", label.c_str(), outcome.c_str());
    std::fflush(stderr);
}

QCoro::Task<> awaitWorkerThread(std::shared_ptr<WorkerThread> thread) {
    co_await thread->run<int>([] { return 1; });
}

QCoro::Task<> awaitChannel(std::shared_ptr<Channel<int>> channel) {
    co_await channel->next();
}
} // namespace

// Started by the test below: every kind of wait is left with its answer queued when the test
// ends, and the application goes without running its loop again.
TEST(LoopContextAnswerChild, WaitsLeftQueuedAtTheEnd) {
    if (!isChildTestRun())
        GTEST_SKIP() << "started by LoopContextAnswer.WaitsLeftAtTheApplicationsEndEndWithAnError";
    auto thread = std::make_shared<WorkerThread>(QStringLiteral("answers"));
    report("worker thread", awaitWorkerThread(thread));
    thread->join(); // its answer is queued now

    auto channel = std::make_shared<Channel<int>>();
    report("channel", awaitChannel(channel));
    channel->send(7);

    report("next pass", nextLoopPass());
    report("after timers", nextLoopPassAfterTimers());
    std::fprintf(stderr, "the test ends\n");
    std::fflush(stderr);
}

// Answers still queued when the application ends can never be delivered: each wait ends with
// LoopGone instead of keeping its coroutine (and all it holds) to the exit.
TEST(LoopContextAnswer, WaitsLeftAtTheApplicationsEndEndWithAnError) {
    ChildTest child(QStringLiteral("LoopContextAnswerChild.WaitsLeftQueuedAtTheEnd"));
    ASSERT_TRUE(child.started());
    const int code = child.finish();
    const std::string out = child.output().toStdString();
    EXPECT_EQ(code, 0) << out;
    const size_t end = out.find("the test ends");
    ASSERT_NE(end, std::string::npos) << out;
    for (const char* label : {"worker thread", "channel", "next pass", "after timers"}) {
        const size_t at = out.find(std::string(label) + ": " + LoopGone().what());
        EXPECT_TRUE(at != std::string::npos && at > end) << label << "\n" << out;
    }
}
