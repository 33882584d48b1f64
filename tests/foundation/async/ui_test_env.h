#pragma once

// The loop-side test setting of the yields and workers: a fake clock shared by the watchdog
// and every slice watch, and a frame scheduler that records each yield.

#include "base/date_time.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelv::test {

class UiEnv : public ::testing::Test {
protected:
    void SetUp() override {
        UiStallWatchdog::resetForTesting(timers);
        scope = std::make_unique<ScopedFrameScheduler>(scheduler);
    }
    void TearDown() override {
        scope.reset();
        UiStallWatchdog::resetToDefaults();
    }

    FakeClock clock;
    FakeTimerSource timers{clock};
    RecordingFrameScheduler scheduler;
    std::unique_ptr<ScopedFrameScheduler> scope;
};

} // namespace zelv::test
