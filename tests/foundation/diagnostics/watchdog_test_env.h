#pragma once

// A watchdog on a fake clock and a hand-driven heartbeat, with its log lines captured.

#include "base/date_time.h"
#include "foundation/diagnostics/periodic_ticker.h"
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
        tickersMade = 0;
        UiStallWatchdog::resetForTesting(clock, [this] {
            auto t = std::make_unique<ManualTicker>();
            ticker = t.get();
            ++tickersMade;
            return std::unique_ptr<PeriodicTicker>(std::move(t));
        });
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

    // The next heartbeat arrives ms after the previous one.
    void beatAfter(int64_t ms) {
        clock.advanceMillis(ms);
        ticker->tick();
    }

    FakeClock clock;
    ManualTicker* ticker = nullptr;
    int tickersMade = 0;
    bool verbose = false;
    int flushes = 0;
    QStringList slowTags;
    std::function<QString(int)> stallSummary;
    LogCapture log;
};

} // namespace zelv::test
