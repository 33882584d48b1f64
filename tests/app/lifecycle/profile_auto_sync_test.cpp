/*
 * Checks when ProfileAutoSync starts a sync and how requests queue behind one that is running. The
 * runSync hook counts a start and then waits on a gate stored in gates, so a sync stays in flight
 * until the test calls finishSync() or completes the gate itself. Due times are pinned on fake
 * timers by looking just before the moment and again at it. The last tests cover leaving the app,
 * where writes are flushed and a pending sync is pushed out within a time limit.
 */
#include "app/lifecycle/profile_auto_sync.h"
#include "foundation/async/promise.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace std::chrono_literals;

namespace {

// Syncs that finish only when the test says so.
class ProfileAutoSyncTest : public ::testing::Test {
protected:
    ProfileAutoSyncHooks hooks() {
        return {.enabled = [this] { return enabled; },
                .lastSyncAt = [this] { return lastSyncAt; },
                .runSync = [this](SyncFlags flags) -> QCoro::Task<> {
                    runFlags.push_back(flags);
                    ++started;
                    auto gate = std::make_shared<Promise<>>();
                    // The gate is shared between the list and the waiting coroutine, so clearing
                    // gates does not destroy a promise that a run is still waiting on.
                    gates.push_back(gate);
                    co_await gate->future();
                    ++finished;
                }};
    }
    // Runs are numbered from zero in the order they started, as long as gates has not been
    // cleared. Processing events lets the resumed run end and the requests behind it move on
    // before the test looks.
    void finishSync(size_t i) {
        gates.at(i)->complete();
        QCoreApplication::processEvents();
    }

    FakeClock clock;
    FakeTimerSource timers{clock};
    bool enabled = true;
    std::optional<DateTime> lastSyncAt;
    int started = 0;
    int finished = 0;
    std::vector<std::shared_ptr<Promise<>>> gates;
    std::vector<SyncFlags> runFlags;
};

} // namespace

TEST_F(ProfileAutoSyncTest, ScheduleDelays) {
    struct Case {
        const char* name;
        bool enabled;
        std::optional<int> lastSyncSecondsAgo;
        bool urgent;
        std::optional<std::chrono::seconds> firesAfter; // none: nothing scheduled
    };
    // After a sync 100 s ago, 300 − 100 = 200 s are left of the five minutes. After 3600 s nothing
    // is left, and the delay is the 45 s that a profile never synced gets too. Urgent goes at 8 s
    // although the five minutes are not over.
    const Case cases[] = {
        {"100 s after a sync waits out the five minutes", true, 100, false, 200s},
        {"never synced", true, std::nullopt, false, 45s},
        {"long after a sync", true, 3600, false, 45s},
        {"urgent", true, 100, true, 8s},
        {"off", false, 100, false, std::nullopt},
    };
    for (const Case& c : cases) {
        FakeClock caseClock;
        FakeTimerSource caseTimers{caseClock};
        enabled = c.enabled;
        lastSyncAt = c.lastSyncSecondsAgo
                         ? std::optional(caseClock.nowUtc().addSeconds(-*c.lastSyncSecondsAgo))
                         : std::nullopt;
        started = 0;
        ProfileAutoSync sync(caseTimers, hooks());
        sync.scheduleAutoSync(c.urgent);
        if (!c.firesAfter) {
            EXPECT_FALSE(sync.timerArmed()) << c.name;
            EXPECT_FALSE(sync.pending()) << c.name;
            continue;
        }
        caseTimers.advance(*c.firesAfter - 1ms);
        EXPECT_EQ(started, 0) << c.name;
        caseTimers.advance(1ms);
        EXPECT_EQ(started, 1) << c.name;
        // Lets the run end, so that no coroutine still waits when this case's sync object is
        // destroyed.
        for (auto& g : gates)
            g->complete();
        gates.clear();
        QCoreApplication::processEvents();
    }
}

TEST_F(ProfileAutoSyncTest, ATimerThatFiresTooEarlyDefers) {
    ProfileAutoSync sync(timers, hooks());
    sync.scheduleAutoSync(); // never synced: 45 s
    // Meanwhile another sync ran: the timer finds the five minutes not over and waits again.
    lastSyncAt = clock.nowUtc();
    timers.advance(45s);
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(sync.timerArmed());
    // 45 s have passed since lastSyncAt, so 255 s remain. The timer has to be set again for that
    // rest, not for a full five minutes from here.
    timers.advance(300s - 45s - 1ms);
    EXPECT_EQ(started, 0);
    timers.advance(1ms);
    EXPECT_EQ(started, 1);
}

TEST_F(ProfileAutoSyncTest, SyncsRunOneAfterAnother) {
    ProfileAutoSync sync(timers, hooks());
    sync.scheduleAutoSync();
    const SharedTask<> first = sync.syncNow();
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(sync.timerArmed()); // the run took the scheduled sync with it
    // A request while the first runs waits for it and, with nothing new, costs nothing.
    const SharedTask<> second = sync.syncNow();
    EXPECT_EQ(started, 1);
    finishSync(0);
    EXPECT_TRUE(second.isCompleted());
    EXPECT_EQ(started, 1);

    // A change made during a run is carried by the queued request after it.
    const SharedTask<> third = sync.syncNow();
    EXPECT_EQ(started, 2);
    // Marks something new as pending while the third request's run is in progress. That is what
    // makes the fourth request start a run of its own, where the second, with nothing pending,
    // ended together with the first.
    sync.scheduleAutoSync();
    const SharedTask<> fourth = sync.syncNow();
    EXPECT_EQ(started, 2);
    finishSync(1);
    EXPECT_EQ(started, 3);
    EXPECT_FALSE(sync.syncInFlight() && fourth.isCompleted());
    finishSync(2);
    EXPECT_TRUE(fourth.isCompleted());
    EXPECT_EQ(finished, 3);
}

TEST_F(ProfileAutoSyncTest, ResumeChecksAfterFiveSecondsOnlyWhenTheLastSyncIsOld) {
    struct Case {
        const char* name;
        bool wasSuspended;
        std::optional<int> lastSyncSecondsAgo;
        bool syncs;
    };
    const Case cases[] = {
        {"ten minutes after the last sync", true, 600, true},
        {"never synced", true, std::nullopt, true},
        {"a recent sync", true, 599, false},
        {"a resume without a suspension", false, 3600, false},
    };
    for (const Case& c : cases) {
        FakeClock caseClock;
        FakeTimerSource caseTimers{caseClock};
        // The extra 5 s make the age right at the moment of the check, not at the resume: 600
        // gives 595 s now and 600 s when the check fires, which syncs; 599 gives 599 s then, which
        // does not.
        lastSyncAt = c.lastSyncSecondsAgo
                         ? std::optional(caseClock.nowUtc().addSeconds(-*c.lastSyncSecondsAgo + 5))
                         : std::nullopt;
        started = 0;
        ProfileAutoSync sync(caseTimers, hooks());
        sync.onSuspended();
        sync.onResumed(c.wasSuspended);
        caseTimers.advance(4999ms);
        EXPECT_EQ(started, 0) << c.name;
        caseTimers.advance(1ms);
        EXPECT_EQ(started, c.syncs ? 1 : 0) << c.name;
        for (auto& g : gates)
            g->complete();
        gates.clear();
        QCoreApplication::processEvents();
    }
}

TEST_F(ProfileAutoSyncTest, ASuspensionVoidsTheResumeCheck) {
    ProfileAutoSync sync(timers, hooks());
    sync.onSuspended();
    sync.onResumed(true);
    timers.advance(3s);
    sync.onSuspended();
    timers.advance(10s);
    EXPECT_EQ(started, 0);
}

TEST_F(ProfileAutoSyncTest, LeavingFlushesAndPushesWhatIsPending) {
    struct Case {
        const char* name;
        bool enabled;
        bool pending;
        const char* reason;
        int syncs;
        bool skipReload;
    };
    const Case cases[] = {
        {"automatic sync off: the writes alone", false, true, "background", 0, false},
        {"nothing pending", true, false, "background", 0, false},
        {"pending, to the background", true, true, "background", 1, false},
        {"pending, at quit", true, true, "quit", 1, true},
    };
    for (const Case& c : cases) {
        FakeClock caseClock;
        FakeTimerSource caseTimers{caseClock};
        enabled = c.enabled;
        runFlags.clear();
        auto flushes = std::make_shared<int>(0);
        ProfileAutoSyncHooks h = hooks();
        // The fixture's hooks leave flushWrites unset, so each case adds its own to count the
        // calls.
        h.flushWrites = [flushes]() -> QCoro::Task<> {
            ++*flushes;
            co_return;
        };
        ProfileAutoSync sync(caseTimers, h);
        // With automatic sync off this leaves nothing pending, so the first case has no sync to
        // push.
        if (c.pending) sync.scheduleAutoSync();
        bool done = false;
        // The lambda takes what it needs as parameters because those are copied into the
        // coroutine, whereas captures would live in a temporary closure that is gone once this
        // statement ends.
        SharedTask<> leave([](ProfileAutoSync* s, QString reason, bool* d) -> QCoro::Task<> {
            co_await s->flushPendingOnLeave(reason);
            *d = true;
        }(&sync, QString::fromLatin1(c.reason), &done));
        EXPECT_EQ(*flushes, 1) << c.name;
        ASSERT_EQ(int(runFlags.size()), c.syncs) << c.name;
        if (c.syncs) {
            EXPECT_TRUE(runFlags[0].skipRevealWait) << c.name;
            EXPECT_EQ(runFlags[0].skipReload, c.skipReload) << c.name;
            EXPECT_FALSE(sync.timerArmed()) << c.name;
            // gates is not cleared between cases here, so the run of this case is the last entry.
            finishSync(gates.size() - 1);
        }
        EXPECT_TRUE(done) << c.name;
    }
}

TEST_F(ProfileAutoSyncTest, LeavingWaitsForARunningSyncAtMostTwentyFiveSeconds) {
    ProfileAutoSync sync(timers, hooks());
    sync.syncNow(); // runs until the test lets it finish
    sync.scheduleAutoSync();
    bool done = false;
    SharedTask<> leave([](ProfileAutoSync* s, bool* d) -> QCoro::Task<> {
        co_await s->flushPendingOnLeave(QStringLiteral("background"));
        *d = true;
    }(&sync, &done));
    timers.advance(25s - 1ms);
    EXPECT_EQ(started, 1);
    // Timed out: what is still pending syncs now, behind the running one.
    timers.advance(1ms);
    EXPECT_FALSE(done);
    finishSync(0);
    EXPECT_EQ(started, 2);
    // The new sync is given 25 s too; the leave then goes on without it.
    timers.advance(25s);
    // Two limits have now passed in a row, 25 s for the old run and 25 s for the new one, so the
    // leave ended 50 s after it began, with the second run still in flight.
    EXPECT_TRUE(done);
    finishSync(1);
    EXPECT_EQ(finished, 2);
}
