#include "support/child_test.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zelv::test;

namespace {

// Out of line and named, so that the stack shows it.
[[gnu::noinline]] void crashOnPurposeInAWorker() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

// Crashes on a worker thread, not the main one: only a stack of the thread that crashed has the
// function above. Runs only as the child of the test below (a *Child suite is not in the suite).
TEST(CrashBacktraceChild, CrashesOnAWorkerThread) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only as the child of CrashBacktrace";
    std::thread worker([] { crashOnPurposeInAWorker(); });
    worker.join();
}

// The test programs' main prints the crashing thread's stack (in a sanitized build the
// sanitizer's report does), so a crash in ctest's output comes with its cause.
TEST(CrashBacktrace, ACrashPrintsTheCrashingThreadsStack) {
    ChildTest child(QStringLiteral("CrashBacktraceChild.CrashesOnAWorkerThread"));
    ASSERT_TRUE(child.started());
    EXPECT_NE(child.finish(), 0);
    EXPECT_TRUE(child.output().contains("crashOnPurposeInAWorker")) << child.outputText().toStdString();
    EXPECT_FALSE(child.output().contains("[  PASSED  ]")) << child.outputText().toStdString();
}
