/*
 * Feeds app state changes to an AppLifecycle and checks when it suspends, when it resumes and what
 * it starts afterwards. The hooks read the fixture's fields and record calls in events or in
 * counters, so a test sets the fields, sends a state and reads back what happened. Time moves by
 * hand on fake timers, which covers the 800 ms settle before a suspension and the sync and tracker
 * refresh after a resume. The table tests build a fresh clock, sync and lifecycle for each case
 * but still share the fixture's fields.
 */
#include "app/lifecycle/app_lifecycle.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zelv;
using namespace std::chrono_literals;

namespace {

// A lifecycle over a profile sync whose runs complete at once, and playback the test sets.
class AppLifecycleTest : public ::testing::Test {
protected:
    AppLifecycleTest() { lifecycle.setPlayback(playback()); }

    // The lambdas hold this and read the fields when they are called, so a test can change a field
    // after the lifecycle is built. Both coroutines end without waiting, so a counter has its
    // final value as soon as the sync or flush has been started.
    ProfileAutoSyncHooks syncHooks() {
        return {.enabled = [this] { return autoSyncOn; },
                .lastSyncAt = [this] { return lastSyncAt; },
                .runSync = [this](SyncFlags) -> QCoro::Task<> {
                    ++syncs;
                    co_return;
                },
                .flushWrites = [this]() -> QCoro::Task<> {
                    ++writeFlushes;
                    co_return;
                }};
    }
    AppLifecycleHooks hooks() {
        return {.setLibraryForeground = [this](bool on) { events.push_back(on ? "fg" : "bg"); },
                .parentalOnResumed = [this] { events.push_back("parental"); },
                .refreshTrackers = [this] { ++trackerRefreshes; },
                .flushLog = [this] { events.push_back("log"); },
                .platformHidden = [this] { return hidden; }};
    }
    LifecyclePlayback playback() {
        return {.hasOpenItem = [this] { return openItem; },
                .isInPip = [this] { return inPip; },
                .pipSupported = [this] { return pipSupported; },
                .backgroundSettleDelay = [] { return 800ms; },
                .onAppBackgrounded = [this] { events.push_back("playback-bg"); },
                .onAppForegrounded = [this] { events.push_back("playback-fg"); }};
    }
    // With nothing open and no small window, paused suspends at once and resumed arms the delayed
    // work from the current moment. Clearing events drops the calls of the round trip.
    void suspendAndResume() {
        lifecycle.onStateChanged(AppLifecycleState::paused);
        lifecycle.onStateChanged(AppLifecycleState::resumed);
        events.clear();
    }

    FakeClock clock;
    FakeTimerSource timers{clock};
    bool autoSyncOn = true;
    std::optional<DateTime> lastSyncAt;
    bool openItem = false;
    bool inPip = false;
    bool pipSupported = true;
    bool hidden = false;
    int syncs = 0;
    int writeFlushes = 0;
    int trackerRefreshes = 0;
    std::vector<std::string> events;
    ProfileAutoSync autoSync{timers, syncHooks()};
    AppLifecycle lifecycle{timers, autoSync, hooks()};
};

} // namespace

TEST_F(AppLifecycleTest, LeavingSuspendsOnceAndComingBackResumes) {
    lifecycle.onStateChanged(AppLifecycleState::hidden);
    // hidden has already suspended, since nothing is open, so paused adds no second round of
    // calls.
    lifecycle.onStateChanged(AppLifecycleState::paused);
    EXPECT_TRUE(lifecycle.suspended());
    EXPECT_EQ(events, (std::vector<std::string>{"bg", "playback-bg", "log"}));
    // The leave flushes the library's writes whatever the sync settings.
    EXPECT_EQ(writeFlushes, 1);
    events.clear();
    lifecycle.onStateChanged(AppLifecycleState::inactive);
    EXPECT_TRUE(events.empty());
    lifecycle.onStateChanged(AppLifecycleState::resumed);
    EXPECT_FALSE(lifecycle.suspended());
    EXPECT_EQ(events, (std::vector<std::string>{"fg", "playback-fg", "parental"}));
}

TEST_F(AppLifecycleTest, PictureInPictureDecidesWhetherHidingSuspends) {
    struct Case {
        const char* name;
        bool openItem;
        bool pipSupported;
        bool inPipWhenHidden;
        bool inPipAfterSettle;
        bool suspendedAtOnce;
        bool suspendedAfterSettle;
    };
    // In the last row an item is open, the host has picture-in-picture and no small window shows:
    // at 0 and 799 ms the lifecycle is not suspended, at 800 ms it is. The row above differs in
    // that inPip turns true during the wait, and the suspension does not come.
    const Case cases[] = {
        {"nothing playing", false, true, false, false, true, true},
        {"no picture-in-picture on this host", true, false, false, false, true, true},
        {"already in the small window", true, true, true, true, false, false},
        {"the small window takes over while settling", true, true, false, true, false, false},
        {"nothing takes over", true, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        FakeClock caseClock;
        FakeTimerSource caseTimers{caseClock};
        ProfileAutoSync caseSync(caseTimers, syncHooks());
        AppLifecycle caseLifecycle(caseTimers, caseSync, hooks());
        openItem = c.openItem;
        pipSupported = c.pipSupported;
        inPip = c.inPipWhenHidden;
        caseLifecycle.setPlayback(playback());
        caseLifecycle.onStateChanged(AppLifecycleState::hidden);
        EXPECT_EQ(caseLifecycle.suspended(), c.suspendedAtOnce) << c.name;
        // No onPlaybackChanged() follows, so the lifecycle has to read isInPip again when the
        // delay ends instead of relying on what it saw at hiding.
        inPip = c.inPipAfterSettle;
        caseTimers.advance(799ms);
        EXPECT_EQ(caseLifecycle.suspended(), c.suspendedAtOnce) << c.name;
        caseTimers.advance(1ms);
        EXPECT_EQ(caseLifecycle.suspended(), c.suspendedAfterSettle) << c.name;
    }
}

TEST_F(AppLifecycleTest, ResumingDuringTheSettleCancelsIt) {
    openItem = true;
    lifecycle.onStateChanged(AppLifecycleState::hidden);
    EXPECT_TRUE(lifecycle.pipSettling());
    lifecycle.onStateChanged(AppLifecycleState::resumed);
    timers.advance(1s);
    EXPECT_FALSE(lifecycle.suspended());
}

TEST_F(AppLifecycleTest, ClosingTheMiniWindowWhileHiddenSuspends) {
    openItem = true;
    inPip = true;
    lifecycle.onPlaybackChanged();
    // This is the platform's own answer, read through platformHidden, and separate from the hidden
    // state sent below. The second half sets it to false, and closing the small window then does
    // not suspend.
    hidden = true;
    lifecycle.onStateChanged(AppLifecycleState::hidden);
    EXPECT_FALSE(lifecycle.suspended());
    inPip = false;
    lifecycle.onPlaybackChanged();
    EXPECT_TRUE(lifecycle.suspended());

    // Closed while the window is visible: nothing to suspend.
    lifecycle.onStateChanged(AppLifecycleState::resumed);
    hidden = false;
    inPip = true;
    lifecycle.onPlaybackChanged();
    inPip = false;
    lifecycle.onPlaybackChanged();
    EXPECT_FALSE(lifecycle.suspended());
}

TEST_F(AppLifecycleTest, ResumeWorkRunsOnlyAfterARealSuspensionWithNothingOpen) {
    struct Case {
        const char* name;
        bool suspendFirst;
        bool openItem;
        bool refreshes;
    };
    const Case cases[] = {
        {"after a suspension", true, false, true},
        {"without a suspension", false, false, false},
        {"an item open in the player", true, true, false},
    };
    for (const Case& c : cases) {
        FakeClock caseClock;
        FakeTimerSource caseTimers{caseClock};
        ProfileAutoSync caseSync(caseTimers, syncHooks());
        AppLifecycle caseLifecycle(caseTimers, caseSync, hooks());
        openItem = c.openItem;
        // Without picture-in-picture, paused suspends at once even with an item open, so the third
        // case really is suspended and it is the open item that holds the work back.
        pipSupported = false;
        caseLifecycle.setPlayback(playback());
        trackerRefreshes = 0;
        syncs = 0;
        if (c.suspendFirst) caseLifecycle.onStateChanged(AppLifecycleState::paused);
        caseLifecycle.onStateChanged(AppLifecycleState::resumed);
        caseTimers.advance(5s);
        EXPECT_EQ(syncs, c.refreshes ? 1 : 0) << c.name; // never synced: the check syncs
        // Counted from the resume this is 5 s + 9 s − 1 ms = 13,999 ms; the tracker refresh is due
        // at 14 s, nine seconds after the sync check.
        caseTimers.advance(9s - 1ms);
        EXPECT_EQ(trackerRefreshes, 0) << c.name;
        caseTimers.advance(1ms);
        EXPECT_EQ(trackerRefreshes, c.refreshes ? 1 : 0) << c.name;
    }
}

TEST_F(AppLifecycleTest, LeavingAgainCancelsTheResumeWork) {
    suspendAndResume();
    timers.advance(3s);
    // Hidden while playing on in the small window: no suspension, but the timers go.
    inPip = true;
    // No item is open in this test, so inPip alone keeps hiding from suspending.
    lifecycle.onStateChanged(AppLifecycleState::hidden);
    EXPECT_FALSE(lifecycle.suspended());
    timers.advance(20s);
    EXPECT_EQ(syncs, 0);
    EXPECT_EQ(trackerRefreshes, 0);

    // A second resume re-arms from its own moment; only its timers fire.
    inPip = false;
    suspendAndResume();
    timers.advance(10s);
    suspendAndResume();
    // The earlier of the two resumes would have refreshed trackers 14 s after itself, which is 4 s
    // into this advance. A count of one shows that leaving again cancelled it and that the refresh
    // comes from the later resume.
    timers.advance(14s);
    EXPECT_EQ(trackerRefreshes, 1);
}
