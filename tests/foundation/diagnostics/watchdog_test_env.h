#pragma once

// A watchdog on fake timers, whose heartbeat fires as the test moves the clock, with its log lines captured.

#include "base/date_time.h"
#include "base/log_hook.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace zelv::test {

struct CapturedLine {
    LogLevel level = LogLevel::Info;
    QString tag{};
    QString message{};
};

class WatchdogEnv : public ::testing::Test {
protected:
    void SetUp() override {
        lines.clear();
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
        setLogHandler([this](LogLevel level, QStringView tag, const QString& message) {
            lines.push_back(CapturedLine{level, tag.toString(), message});
        });
    }
    void TearDown() override {
        setLogHandler({});
        UiStallWatchdog::resetToDefaults();
    }

    // The next heartbeat arrives ms (at least one period) after the previous one: the loop
    // was held that long, then the late timer fires once.
    void beatAfter(int64_t ms) {
        clock.advanceMillis(ms);
        timers.runDue();
    }
    std::vector<CapturedLine> linesTagged(const QString& tag) const {
        std::vector<CapturedLine> out;
        for (const auto& l : lines)
            if (l.tag == tag) out.push_back(l);
        return out;
    }

    FakeClock clock;
    FakeTimerSource timers{clock};
    bool verbose = false;
    int flushes = 0;
    QStringList slowTags;
    std::function<QString(int)> stallSummary;
    std::vector<CapturedLine> lines;
};

} // namespace zelv::test
