/*
 * Waits and timers run either on Qt's event loop or on a fake clock. The fake source keeps sleeps
 * and started timers together in m_timers; advance() and runAll() repeatedly take out the earliest
 * entry, move the clock up to it and fire it. A sleep's entry resumes its coroutine through a
 * promise, a timer's entry points to the timer object. m_live tracks those objects, so that the
 * source and its timers can be destroyed in either order.
 */
#include "foundation/async/timer_source.h"

#include "foundation/async/loop_post.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <exception>

namespace zelv {

namespace {

struct QtWait {
    std::chrono::milliseconds ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        // Zero and negative waits are posted to the loop instead of going through a timer.
        if (ms.count() <= 0) {
            postToCurrentLoop([h] { h.resume(); });
            return;
        }
        QTimer::singleShot(ms, Qt::PreciseTimer, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

class QtLoopTimer final : public LoopTimer {
public:
    QtLoopTimer(std::function<void()> onTimeout, TimerPrecision precision) {
        m_timer.setTimerType(precision == TimerPrecision::Coarse ? Qt::CoarseTimer : Qt::PreciseTimer);
        m_timer.callOnTimeout([fn = std::move(onTimeout)] { fn(); });
    }
    void start(std::chrono::milliseconds interval, bool repeating) override {
        m_timer.setSingleShot(!repeating);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemTimerSource final : public TimerSource {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds ms) override {
        QtWait wait{ms};
        co_await wait;
    }
    std::unique_ptr<LoopTimer> newTimer(std::function<void()> onTimeout, TimerPrecision precision) override {
        return std::make_unique<QtLoopTimer>(std::move(onTimeout), precision);
    }
    const Clock& clock() const override { return Clock::system(); }
};

} // namespace

TimerSource& TimerSource::system() {
    // The source holds no state of its own, so one instance can serve several threads: each QTimer
    // belongs to the thread that creates it.
    static SystemTimerSource source;
    return source;
}

// Listed in m_live for its whole life, but in m_timers only while it is started. Once m_source is
// null, start() and stop() do nothing and isActive() is false.
class FakeTimerSource::Timer final : public LoopTimer {
public:
    Timer(FakeTimerSource* source, std::function<void()> onTimeout)
        : m_source(source), m_onTimeout(std::move(onTimeout)) {
        m_source->m_live.push_back(this);
    }
    ~Timer() override {
        if (!m_source) return;
        m_source->unschedule(this);
        std::erase(m_source->m_live, this);
    }
    void start(std::chrono::milliseconds interval, bool repeating) override {
        if (!m_source) return;
        // Kept in microseconds, the unit of the clock: 250 ms becomes 250000, and a negative
        // interval becomes 0.
        m_interval = std::max<int64_t>(0, interval.count()) * 1000;
        m_repeating = repeating;
        // Dropping the old entry first keeps at most one per timer, so a restart replaces the
        // earlier due time.
        m_source->unschedule(this);
        m_source->schedule(this, m_source->m_clock.monotonicMicros() + m_interval);
    }
    void stop() override {
        if (m_source) m_source->unschedule(this);
    }
    bool isActive() const override { return m_source && m_source->isScheduled(this); }

    // The source went away first.
    void detach() { m_source = nullptr; }
    // Called when due: a repeating timer is due again before its function runs, so that the
    // function may stop or restart it.
    void fire() {
        // A repeating timer with interval 0 is due again 1000 µs later; if it were due at the same
        // instant, the loop in advance() would never end.
        if (m_repeating)
            m_source->schedule(this,
                               m_source->m_clock.monotonicMicros() + std::max<int64_t>(m_interval, 1000));
        m_onTimeout();
    }

private:
    FakeTimerSource* m_source;
    std::function<void()> m_onTimeout;
    int64_t m_interval = 0;
    bool m_repeating = false;
};

namespace {
class TimerSourceGone final : public std::exception {
public:
    const char* what() const noexcept override { return "the timer source is gone"; }
};
} // namespace

FakeTimerSource::~FakeTimerSource() {
    // Timers are detached before any wait is failed, so a coroutine resumed below can destroy or
    // stop a timer without reaching into this source.
    for (Timer* t : m_live)
        t->detach();
    // A wait still pending ends with an error rather than never: a coroutine left waiting for
    // good keeps its frame and the wait's promise to the exit.
    std::vector<Pending> left = std::move(m_timers);
    m_timers.clear();
    for (Pending& p : left)
        if (!p.timer) p.fired.fail(std::make_exception_ptr(TimerSourceGone()));
}

QCoro::Task<> FakeTimerSource::sleep(std::chrono::milliseconds ms) {
    Promise<> fired;
    const int64_t wait = std::max<int64_t>(0, ms.count()) * 1000;
    // The copy in the list shares its state with the local promise, so completing or failing the
    // entry ends this wait.
    m_timers.push_back(Pending{m_clock.monotonicMicros() + wait, m_seq++, fired, nullptr});
    co_await fired.future();
}

std::unique_ptr<LoopTimer> FakeTimerSource::newTimer(std::function<void()> onTimeout, TimerPrecision) {
    return std::make_unique<Timer>(this, std::move(onTimeout));
}

void FakeTimerSource::schedule(Timer* timer, int64_t dueMicros) {
    // Each start takes a new sequence number, so a restarted timer goes behind the others due at
    // the same time.
    m_timers.push_back(Pending{dueMicros, m_seq++, Promise<>(), timer});
}

void FakeTimerSource::unschedule(Timer* timer) {
    std::erase_if(m_timers, [timer](const Pending& p) { return p.timer == timer; });
}

bool FakeTimerSource::isScheduled(const Timer* timer) const {
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [timer](const Pending& p) { return p.timer == timer; });
}

// Fires at most one entry and returns false when nothing is due by the limit. The list is
// unsorted, so each call searches it afresh and sees entries that the previous firing added.
bool FakeTimerSource::fireNextDueBy(int64_t limitMicros) {
    auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Pending& a, const Pending& b) {
        return a.dueMicros != b.dueMicros ? a.dueMicros < b.dueMicros : a.seq < b.seq;
    });
    if (next == m_timers.end() || next->dueMicros > limitMicros) return false;
    // Copied and erased before it fires, because the work it runs may add or remove entries and
    // invalidate the iterator.
    Pending due = *next;
    m_timers.erase(next);
    // The clock only moves forward: with the clock at 9000 µs, an entry due at 5000 fires at 9000.
    if (due.dueMicros > m_clock.monotonicMicros())
        m_clock.advanceMicros(due.dueMicros - m_clock.monotonicMicros());
    // Runs the timer or resumes the waiting work right here; either may start new timers.
    if (due.timer)
        due.timer->fire();
    else
        due.fired.complete();
    return true;
}

void FakeTimerSource::advance(std::chrono::milliseconds ms) {
    // Fixed before anything fires. From time 0, advance(100 ms) with a 30 ms repeating timer fires
    // it at 30, 60 and 90 ms, then leaves the clock at 100.
    const int64_t target = m_clock.monotonicMicros() + std::max<int64_t>(0, ms.count()) * 1000;
    while (fireNextDueBy(target)) {
    }
    // The work that ran may itself have moved the clock past the target, in which case it stays
    // there.
    if (target > m_clock.monotonicMicros()) m_clock.advanceMicros(target - m_clock.monotonicMicros());
}

void FakeTimerSource::runAll(std::chrono::milliseconds limit) {
    // Unlike advance(), the clock stays at the last entry fired instead of moving on to the limit.
    // A repeating timer never empties the list, so only the limit ends the loop for it.
    const int64_t end = m_clock.monotonicMicros() + limit.count() * 1000;
    while (fireNextDueBy(end)) {
    }
}

int64_t FakeTimerSource::nextDueInMillis() const {
    if (m_timers.empty()) return -1;
    int64_t due = m_timers.front().dueMicros;
    for (const auto& t : m_timers)
        due = std::min(due, t.dueMicros);
    // Overdue entries give 0, and fractions are cut off: 1999 µs gives 1, so advancing by the
    // result can stop just short of the entry.
    return std::max<int64_t>(0, due - m_clock.monotonicMicros()) / 1000;
}

} // namespace zelv
