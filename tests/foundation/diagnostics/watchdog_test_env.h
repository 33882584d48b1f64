#pragma once

// A watchdog on fake timers, whose heartbeat fires as the test moves the clock, with its log lines captured.

#include "base/date_time.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace zelv::test {

class WatchdogEnv : public ::testing::Test {
protected:
    void SetUp() override {
        log.clear(); // some tests set up again within one test
        slowTags.clear();
        flushes = 0;
        UiStallWatchdog::resetForTesting(timers);
        UiStallWatchdog::setLogBridge(StallLogBridge{
            .currentRoute = [] { return QStringLiteral("/live"); },
            .recentTagsBrief = [] { return QStringLiteral("I/sync,W/epg"); },
            .noteSlowTag = [this](const QString& tag) { slowTags << tag; },
            .flush = [this] { ++flushes; },
            .verboseHitch = [this] { return verbose; },
            .installStallSummary = [this](std::function<QString(int)> fn) { stallSummary = std::move(fn); },
        });
    }
    void TearDown() override { UiStallWatchdog::resetToDefaults(); }

    // The next heartbeat arrives ms (at least one period) after the previous one: the loop
    // was held that long, then the late timer fires once.
    void beatAfter(int64_t ms) {
        clock.advanceMillis(ms);
        timers.runDue();
    }

    FakeClock clock;
    FakeTimerSource timers{clock};
    bool verbose = false;
    int flushes = 0;
    QStringList slowTags;
    std::function<QString(int)> stallSummary;
    LogCapture log;
};

} // namespace zelv::test
