#pragma once

// A watchdog on a fake clock and a hand-driven heartbeat, with its log lines captured.

#include "base/date_time.h"
#include "base/log_hook.h"
#include "foundation/diagnostics/periodic_ticker.h"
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
        setLogHandler([this](LogLevel level, QStringView tag, const QString& message) {
            lines.push_back(CapturedLine{level, tag.toString(), message});
        });
    }
    void TearDown() override {
        setLogHandler({});
        UiStallWatchdog::resetToDefaults();
    }

    // The next heartbeat arrives ms after the previous one.
    void beatAfter(int64_t ms) {
        clock.advanceMillis(ms);
        ticker->tick();
    }
    std::vector<CapturedLine> linesTagged(const QString& tag) const {
        std::vector<CapturedLine> out;
        for (const auto& l : lines)
            if (l.tag == tag) out.push_back(l);
        return out;
    }

    FakeClock clock;
    ManualTicker* ticker = nullptr;
    int tickersMade = 0;
    bool verbose = false;
    int flushes = 0;
    QStringList slowTags;
    std::function<QString(int)> stallSummary;
    std::vector<CapturedLine> lines;
};

} // namespace zelv::test
