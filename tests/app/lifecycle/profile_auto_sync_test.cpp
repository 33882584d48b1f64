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
                .runSync = [this]() -> QCoro::Task<> {
                    ++started;
                    auto gate = std::make_shared<Promise<>>();
                    gates.push_back(gate);
                    co_await gate->future();
                    ++finished;
                }};
    }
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
