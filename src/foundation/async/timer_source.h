#pragma once

// Waits and time readings behind one interface, so schedulers can be driven by a fake in tests
// instead of sleeping.

#include "base/date_time.h"
#include "foundation/async/promise.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <vector>

namespace zelv {

class TimerSource {
public:
    virtual ~TimerSource() = default;

    // Resumes after the given time; zero or less resumes on the next pass of the loop.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds ms) = 0;
    // The clock that the waits are measured on.
    virtual const Clock& clock() const = 0;

    // Qt timers on the current thread's loop, with the system clock.
    static TimerSource& system();
};

// Waits that end only when the test moves time forward; each timer fires at its due time, in
// due order (ties in the order they were started), with the clock set to that time.
class FakeTimerSource final : public TimerSource {
public:
    explicit FakeTimerSource(FakeClock& clock) : m_clock(clock) {}
    FakeTimerSource(const FakeTimerSource&) = delete;
    FakeTimerSource& operator=(const FakeTimerSource&) = delete;

    QCoro::Task<> sleep(std::chrono::milliseconds ms) override;
    const Clock& clock() const override { return m_clock; }

    // Moves the clock forward, firing every timer that falls due on the way, including timers
    // started by the work that a firing resumed.
    void advance(std::chrono::milliseconds ms);
    // Fires what is due now (zero-length waits); same as advance(0).
    void runDue() { advance(std::chrono::milliseconds(0)); }
    // Jumps from timer to timer until none is left or the time limit is reached.
    void runAll(std::chrono::milliseconds limit = std::chrono::hours(1));

    int pendingTimers() const { return int(m_timers.size()); }
    // Milliseconds from now to the earliest timer, or -1 when none waits.
    int64_t nextDueInMillis() const;
    // Monotonic milliseconds of the fake clock.
    int64_t nowMillis() const { return m_clock.monotonicMicros() / 1000; }

private:
    struct Pending {
        int64_t dueMicros = 0;
        uint64_t seq = 0;
        Promise<> fired{};
    };
    bool fireNextDueBy(int64_t limitMicros);

    FakeClock& m_clock;
    std::vector<Pending> m_timers;
    uint64_t m_seq = 0;
};

} // namespace zelv
