#pragma once

// The stopwatch that measures a slice of loop work. A handle: copies share one watch, so a
// yield that takes it by value restarts the caller's watch.

#include "base/date_time.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <cstdint>
#include <memory>

namespace zelv {

class SliceWatch {
public:
    // Started now, on the clock of the stall watchdog (a fake one in tests).
    SliceWatch() : SliceWatch(UiStallWatchdog::clock()) {}
    explicit SliceWatch(const Clock& clock)
        : m_state(std::make_shared<State>(State{&clock, clock.monotonicMicros()})) {}

    int64_t elapsedMs() const { return (m_state->clock->monotonicMicros() - m_state->startMicros) / 1000; }
    // Back to zero; it keeps running.
    void reset() { m_state->startMicros = m_state->clock->monotonicMicros(); }
    const Clock& clock() const { return *m_state->clock; }

private:
    struct State {
        const Clock* clock;
        int64_t startMicros;
    };
    std::shared_ptr<State> m_state;
};

} // namespace zelv
