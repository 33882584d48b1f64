#include "foundation/async/dropped_calls.h"
#include "foundation/async/loop_post.h"
#include "foundation/async/worker.h"
#include "foundation/async/worker_thread.h"

#include "support/child_test.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace zelv;
using namespace zelv::test;

namespace {

// Named, so that the kept calls' names show which wait each one ends.
struct AnswerOnTheWorker {
    int operator()() const { return 7; }
};

struct PassAwaitedAtTheEnd {};

QCoro::Task<> awaitAWorkerAnswer(WorkerThread* worker) {
    co_await worker->run<int>(AnswerOnTheWorker{});
}

QCoro::Task<> awaitAChannelItem(std::shared_ptr<Channel<PassAwaitedAtTheEnd>> channel) {
    co_await channel->next();
}

QCoro::Task<> awaitTheNextPass() {
    co_await nextLoopPass();
}

QCoro::Task<> awaitTheNextPassAfterTimers() {
    co_await nextLoopPassAfterTimers();
}

void printDroppedCalls() {
    for (const QString& name : callsDroppedAtExit())
        std::printf("dropped: %s\n", name.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

// Leaves coroutines waiting for answers the loop will never run, one for each way an answer is
// posted (a worker thread's result, a channel's item, the loop's next pass before and after the
// timers, a low-priority call),
// and ends. Runs only as the child of the test below (a *Child suite is not in the suite).
TEST(DroppedCallsChild, LeavesAnswersUnrunAtTheEnd) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only as the child of DroppedCalls";
    std::atexit(printDroppedCalls);
    WorkerThread worker;
    awaitAWorkerAnswer(&worker);
    worker.join(); // its answer is posted to the loop, which never runs again

    auto channel = std::make_shared<Channel<PassAwaitedAtTheEnd>>();
    awaitAChannelItem(channel);
    std::thread([channel] { channel->send(PassAwaitedAtTheEnd{}); }).join();

    awaitTheNextPass();
    awaitTheNextPassAfterTimers();
    auto held = std::make_shared<int>(1);
    postToCurrentLoopAtLowPriority([held] {});
    EXPECT_TRUE(callsDroppedAtExit().isEmpty()); // nothing is dropped while the program runs
}

// Calls the loop drops at the application's end are kept unrun, each named by the function that
// posted it; a sanitized build's leak check then finds nothing (the child would exit with an error).
TEST(DroppedCalls, AnswersLeftAtTheEndAreKeptUnrunAndNamed) {
    ChildTest child(QStringLiteral("DroppedCallsChild.LeavesAnswersUnrunAtTheEnd"));
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.finish(), 0) << child.outputText().toStdString();
    const QString out = child.outputText();
    EXPECT_TRUE(out.contains(u"[  PASSED  ] 1 test")) << out.toStdString();
    for (const char* name : {"AnswerOnTheWorker", "Channel<(anonymous namespace)::PassAwaitedAtTheEnd>",
                             "NextPass", "LeavesAnswersUnrunAtTheEnd"})
        EXPECT_TRUE(out.contains(QLatin1String(name))) << name << "\n" << out.toStdString();
    EXPECT_EQ(out.count(u"dropped: "), 5) << out.toStdString();
}

// While the program runs, a call dropped with its context is let go as before: only the end keeps calls.
TEST(DroppedCalls, ACallDroppedWithItsContextWhileRunningIsLetGo) {
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = held;
    bool ran = false;
    {
        LoopContext context;
        context.post([held = std::move(held), &ran] { ran = true; });
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(callsDroppedAtExit().isEmpty());
}
