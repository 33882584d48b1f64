#pragma once

// Waits, timers and time readings behind one interface, so that schedulers, the logger and the
// watchdog can be driven by a fake in tests instead of by real time.

#include "base/date_time.h"
#include "foundation/async/promise.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zelv {

// A timer that calls its function on the loop of the thread that made it.
class LoopTimer {
public:
    virtual ~LoopTimer() = default;
    // (Re)starts: the function runs after interval, and again every interval when repeating.
    virtual void start(std::chrono::milliseconds interval, bool repeating) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

enum class TimerPrecision {
    Precise, // to the millisecond (heartbeats, polls)
    Coarse,  // may fire up to 5 % late, so the system can batch wake-ups (log flushes)
};

class TimerSource {
public:
    virtual ~TimerSource() = default;

    // Resumes after the given time; zero or less resumes on the next pass of the loop.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds ms) = 0;
    // A stopped timer that calls onTimeout; destroying it stops it.
    virtual std::unique_ptr<LoopTimer> newTimer(std::function<void()> onTimeout,
                                                TimerPrecision precision = TimerPrecision::Precise) = 0;
    // The clock that the waits are measured on.
    virtual const Clock& clock() const = 0;

    // Qt timers on the current thread's loop, with the system clock.
    static TimerSource& system();
};

// Waits and timers that fire only when the test moves time forward; each fires at its due
// time, in due order (ties in the order they were started), with the clock set to that time.
// A repeating timer is due again one interval after it fired (at least 1 ms), as a late Qt
// timer is: moving the clock by hand past several periods fires it once.
class FakeTimerSource final : public TimerSource {
public:
    explicit FakeTimerSource(FakeClock& clock) : m_clock(clock) {}
    ~FakeTimerSource() override;
    FakeTimerSource(const FakeTimerSource&) = delete;
    FakeTimerSource& operator=(const FakeTimerSource&) = delete;

    QCoro::Task<> sleep(std::chrono::milliseconds ms) override;
    std::unique_ptr<LoopTimer> newTimer(std::function<void()> onTimeout,
                                        TimerPrecision precision = TimerPrecision::Precise) override;
    const Clock& clock() const override { return m_clock; }

    // Moves the clock forward, firing every wait and timer that falls due on the way,
    // including those started by the work that a firing ran.
    void advance(std::chrono::milliseconds ms);
    // Fires what is due now (zero-length waits, timers the clock has passed); same as advance(0).
    void runDue() { advance(std::chrono::milliseconds(0)); }
    // Jumps from timer to timer until none is left or the time limit is reached.
    void runAll(std::chrono::milliseconds limit = std::chrono::hours(1));

    // Waits and running timers.
    int pendingTimers() const { return int(m_timers.size()); }
    // Timers made and not yet destroyed, running or not.
    int liveTimers() const { return int(m_live.size()); }
    // Milliseconds from now to the earliest wait or timer, or -1 when none is pending.
    int64_t nextDueInMillis() const;
    // Monotonic milliseconds of the fake clock.
    int64_t nowMillis() const { return m_clock.monotonicMicros() / 1000; }

private:
    class Timer;
    struct Pending {
        int64_t dueMicros = 0;
        uint64_t seq = 0;
        Promise<> fired{};
        Timer* timer = nullptr; // null for a sleep
    };
    bool fireNextDueBy(int64_t limitMicros);
    void schedule(Timer* timer, int64_t dueMicros);
    void unschedule(Timer* timer);
    bool isScheduled(const Timer* timer) const;

    FakeClock& m_clock;
    std::vector<Pending> m_timers;
    std::vector<Timer*> m_live;
    uint64_t m_seq = 0;
};

} // namespace zelv
