/*
 * Drives the library through its startup gate, the settling of the home reveal, and through the
 * background work that depends on it: sync slots, yields to the shell or to browsing, and idle
 * jobs that can be dropped. Each test gets a library from the fixture and moves time by hand
 * through timers or clock, so a wait of seconds costs nothing and its exact boundary can be
 * tested. Outcomes are read from task readiness, library state and captured log lines. Each test
 * finishes by running dispose.
 */
#include "library_test_env.h"

#include "foundation/background/background_action_queue.h"
#include "foundation/background/interactive_work_gate.h"

#include "support/log_capture.h"

#include <QCoreApplication>

namespace zelv::test {
namespace {

using LibraryReveal = LibraryTestEnv;

QCoro::Task<> nothing() {
    co_return;
}

// Lets the loop run what the yields posted (the recording scheduler resumes on the next pass).
void spin() {
    // Several passes are made because a coroutine resumed in one pass may yield again and then
    // need another.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

TEST_F(LibraryReveal, SettlingTwiceLogsOnceRunsPostRevealWorkOnceAndEndsTheStartupModes) {
    auto lib = makeLibrary();
    std::vector<QString> postReveal;
    lib->armPostRevealWork([&](const QString& reason) { postReveal.push_back(reason); });
    LogCapture log;
    lib->markHomeRevealSettled(QStringLiteral("reveal"));
    // The second call gives another reason, so the exact comparisons below also prove that the
    // first reason wins.
    lib->markHomeRevealSettled(QStringLiteral("empty"));
    EXPECT_EQ(log.messages(u"shelf"), QStringList{QStringLiteral("home reveal settled reason=reveal")});
    EXPECT_EQ(postReveal, std::vector<QString>{QStringLiteral("reveal")});
    EXPECT_TRUE(lib->homeRevealSettled());
    EXPECT_FALSE(images->startupThrottle());
    EXPECT_FALSE(lib->backgroundQueue().isColdStartMode());
    // Settling also lifts the soft sync limit, which is 1 before the reveal.
    EXPECT_EQ(lib->maxSoftSourceSyncs(), 2);
    // 20 seconds is well past the 14 second cap; a cap still running would have added a second
    // entry, "timeout".
    timers.advance(std::chrono::milliseconds(20000)); // the cap was cancelled
    EXPECT_EQ(postReveal.size(), 1u);
    runTask(lib->dispose());
}

TEST_F(LibraryReveal, TheCapSettlesTheRevealAfterFourteenSeconds) {
    auto lib = makeLibrary();
    std::vector<QString> postReveal;
    lib->armPostRevealWork([&](const QString& reason) { postReveal.push_back(reason); });
    // Both sides of the boundary are checked: unsettled at 13999 ms, settled at 14000 ms.
    timers.advance(std::chrono::milliseconds(13999));
    EXPECT_FALSE(lib->homeRevealSettled());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(lib->homeRevealSettled());
    EXPECT_EQ(postReveal, std::vector<QString>{QStringLiteral("timeout")});
    runTask(lib->dispose());
}

TEST_F(LibraryReveal, AWaiterResumesAfterAtMostFourteenSecondsAndLaterWaitersReturnAtOnce) {
    auto lib = makeLibrary();
    LogCapture log;
    QCoro::Task<> first = lib->waitUntilHomeRevealSettled();
    timers.advance(std::chrono::milliseconds(7000));
    // This waiter joins at 7000 ms, so 14 seconds of its own would last until 21000 ms. It must
    // still be ready at 14000 ms (7000 + 6999 + 1), together with the first.
    QCoro::Task<> second = lib->waitUntilHomeRevealSettled();
    timers.advance(std::chrono::milliseconds(6999));
    EXPECT_FALSE(first.isReady());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady()); // the first time-out settled it for everyone
    EXPECT_TRUE(lib->homeRevealSettled());
    // Two waiters were pending, yet the settling is logged once.
    EXPECT_EQ(log.messages(u"shelf"), QStringList{QStringLiteral("home reveal settled reason=timeout")});
    QCoro::Task<> later = lib->waitUntilHomeRevealSettled();
    EXPECT_TRUE(later.isReady());
    runTask(std::move(first));
    runTask(lib->dispose());
}

TEST_F(LibraryReveal, SoftSyncSlots) {
    struct Case {
        const char* name;
        bool revealed;
        int immediate; // of three syncs asking at once
    };
    const Case cases[] = {{"one slot before the reveal", false, 1}, {"two slots after it", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lib = makeLibrary();
        if (c.revealed) lib->markHomeRevealSettled(QStringLiteral("reveal"));
        LogCapture log;
        // A QCoro task starts running when it is called, so one that gets a slot is ready at once
        // and one that has to queue stays suspended.
        std::vector<QCoro::Task<bool>> syncs;
        for (const char* reason : {"a", "b", "c"})
            syncs.push_back(lib->acquireSoftSourceSyncSlot(QString::fromLatin1(reason)));
        int ready = 0;
        for (const auto& t : syncs)
            ready += t.isReady() ? 1 : 0;
        EXPECT_EQ(ready, c.immediate);
        EXPECT_EQ(lib->softSyncSlotsInUse(), c.immediate);
        const QString max = QString::number(c.immediate);
        // In both cases c is the one left waiting, so active equals max in its line: 1 of 1 held
        // by a, or 2 of 2 held by a and b.
        EXPECT_TRUE(
            log.messages(u"source").contains(u"soft-sync wait slot reason=c active=" + max + u" max=" + max));
        // Each release lets exactly one more in, first come first served.
        lib->releaseSoftSourceSyncSlot();
        // The index of the first waiter equals the number admitted at once: b at 1 with one slot,
        // c at 2 with two. The count in use does not change, because the freed slot passes
        // straight to that waiter.
        EXPECT_TRUE(syncs[c.immediate].isReady());
        EXPECT_EQ(lib->softSyncSlotsInUse(), c.immediate);
        // With one slot this admits c; with two nobody is left waiting. Either way all three tasks
        // can now finish with true.
        lib->releaseSoftSourceSyncSlot();
        for (auto& t : syncs)
            EXPECT_TRUE(runTask(std::move(t)));
        runTask(lib->dispose());
    }
}

TEST_F(LibraryReveal, SettlingTheRevealRaisesTheLimitButOnlyAReleaseWakesAWaiter) {
    auto lib = makeLibrary();
    // The only slot before the reveal must be taken, or b would not have to wait.
    ASSERT_TRUE(runTask(lib->acquireSoftSourceSyncSlot(QStringLiteral("a"))));
    QCoro::Task<bool> second = lib->acquireSoftSourceSyncSlot(QStringLiteral("b"));
    lib->markHomeRevealSettled(QStringLiteral("reveal"));
    // The limit is now 2 with one slot in use, but b stays suspended: waiters are looked at on
    // release, not when the limit changes.
    EXPECT_FALSE(second.isReady());
    lib->releaseSoftSourceSyncSlot();
    EXPECT_TRUE(runTask(std::move(second)));
    runTask(lib->dispose());
}

TEST_F(LibraryReveal, ShellYields) {
    struct Case {
        const char* name;
        const char* reason;
        bool blurBeforeYield; // the window lost focus (generation bumped, shell inactive)
        int refocusAfterMs;   // -1: never
        // The result of the yield: true lets the sync go on, false tells it to give up.
        bool expected;
        const char* line;
    };
    const Case cases[] = {
        {"a manual sync never waits for the shell", "manual", true, -1, true,
         "W/desktop recover shell before manual sync yield (fg=true shell=false)"},
        {"an opportunistic sync aborts after a blur", "wave:idle-source-sync", true, -1, false,
         "I/source sync yield abort reason=wave:idle-source-sync gen=0 now=1 (blur/background)"},
        {"other syncs wait for the shell to come back", "add-m3u", true, 96, true,
         "I/source sync resume after shell wait reason=add-m3u shell=true thaw=false"},
        {"and go on after two seconds without it", "add-m3u", true, -1, true,
         "W/source sync wait-shell timeout reason=add-m3u fg=true shell=false thaw=false — continue anyway"},
        {"a focused shell lets a sync pass at once", "bootstrap", false, -1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lib = makeLibrary();
        // Read before the blur, so the yield holds an outdated generation; this is the gen=0 now=1
        // in the abort line.
        const int generation = lib->idleGeneration();
        if (c.blurBeforeYield) lib->setDesktopShellActive(false); // a blur bumps the generation
        LogCapture log;
        QCoro::Task<bool> yield = lib->yieldSoftSyncToShell(false, generation, QString::fromLatin1(c.reason));
        // Lets the yield reach its wait before the focus returns.
        spin();
        if (c.refocusAfterMs >= 0) {
            timers.advance(std::chrono::milliseconds(c.refocusAfterMs));
            lib->setDesktopShellActive(true);
        }
        // At most 100 steps of 32 ms, 3200 ms in all, which covers the two second shell wait (63
        // steps). The bound makes a yield that never ends fail the assertion below.
        for (int i = 0; i < 100 && !yield.isReady(); ++i) {
            timers.advance(std::chrono::milliseconds(32));
            spin();
        }
        ASSERT_TRUE(yield.isReady());
        EXPECT_EQ(runTask(std::move(yield)), c.expected);
        if (*c.line) {
            QStringList lines;
            // Rebuilds each entry as level, tag and message, the form used in the case table.
            for (const auto& l : log.lines)
                lines << QString::fromLatin1(l.level == LogLevel::Warning ? "W/" : "I/") + l.tag + u' ' +
                             l.message;
            EXPECT_TRUE(lines.contains(QString::fromUtf8(c.line))) << lines.join(u'\n').toStdString();
        }
        EXPECT_FALSE(UiStallWatchdog::phase().contains(u"wait-shell")); // the span was left
        runTask(lib->dispose());
    }
}

TEST_F(LibraryReveal, YieldToBrowseWaitsOnlyWhileInteractiveWorkRuns) {
    auto lib = makeLibrary();
    LogCapture log;
    runTask(lib->yieldToBrowse(QStringLiteral("idle")));
    EXPECT_TRUE(log.messages(u"bg").isEmpty());
    Promise<> browsing;
    // The interactive work stays open until the promise completes, which keeps the gate busy for
    // the yield below.
    QCoro::Task<> interactive = lib->workGate().run([browsing](RequestContext) { return browsing.future(); });
    QCoro::Task<> yield = lib->yieldToBrowse(QStringLiteral("idle"));
    EXPECT_FALSE(yield.isReady());
    EXPECT_EQ(log.messages(u"bg"), QStringList{QStringLiteral("yield to browse reason=idle")});
    browsing.complete();
    spin();
    runTask(std::move(interactive));
    runTask(std::move(yield));
    runTask(lib->dispose());
}

TEST_F(LibraryReveal, OpportunisticWorkIsDroppedByAStallAndBySourcesOpening) {
    auto lib = makeLibrary();
    // A paused queue starts none of the jobs, so pendingTags shows exactly what was dropped.
    lib->backgroundQueue().setPaused(true);
    std::vector<QCoro::Task<>> jobs;
    // All three have low priority, so it is the tag that decides: the two idle jobs go and
    // simkl-sync stays.
    for (const char* tag : {"idle-source-sync", "idle-vod-warm", "simkl-sync"})
        jobs.push_back(lib->backgroundQueue().enqueue([] { return nothing(); }, QString::fromLatin1(tag),
                                                      BackgroundPriority::low));
    lib->setIdleSourceSyncQueued(true);
    LogCapture log;
    // The first beat sets the starting point from which the gap is measured.
    UiStallWatchdog::beatForTesting();
    clock.advanceMillis(450);
    UiStallWatchdog::beatForTesting(); // a 450 ms gap: a stall
    EXPECT_EQ(lib->backgroundQueue().pendingTags(), QStringList{QStringLiteral("simkl-sync")});
    EXPECT_FALSE(lib->idleSourceSyncQueued());
    EXPECT_EQ(lib->idleGeneration(), 1);
    // The stall drops work without the overlay line, which belongs to the pause further down.
    EXPECT_TRUE(log.messages(u"bg").filter(u"coalesce overlay").isEmpty());

    // Queues one more droppable job, so the pause has exactly one to remove (dropped=1) and raises
    // the generation from 1 to 2.
    jobs.push_back(lib->backgroundQueue().enqueue(
        [] { return nothing(); }, QStringLiteral("deep-sync-pending"), BackgroundPriority::low));
    lib->pauseOpportunisticIdle();
    EXPECT_TRUE(log.messages(u"bg").contains(u"coalesce overlay reason=sources-open dropped=1 idleGen=2"));
    EXPECT_EQ(lib->backgroundQueue().pendingTags(), QStringList{QStringLiteral("simkl-sync")});
    runTask(lib->dispose());
}

} // namespace
} // namespace zelv::test
