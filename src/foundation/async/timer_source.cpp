#include "foundation/async/timer_source.h"

#include "foundation/async/timers.h"

#include <algorithm>

namespace zelv {

namespace {
class SystemTimerSource final : public TimerSource {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds ms) override { return delay(ms); }
    const Clock& clock() const override { return Clock::system(); }
};
} // namespace

TimerSource& TimerSource::system() {
    static SystemTimerSource source;
    return source;
}

QCoro::Task<> FakeTimerSource::sleep(std::chrono::milliseconds ms) {
    Promise<> fired;
    const int64_t wait = std::max<int64_t>(0, ms.count()) * 1000;
    m_timers.push_back(Pending{m_clock.monotonicMicros() + wait, m_seq++, fired});
    co_await fired.future();
}

bool FakeTimerSource::fireNextDueBy(int64_t limitMicros) {
    auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Pending& a, const Pending& b) {
        return a.dueMicros != b.dueMicros ? a.dueMicros < b.dueMicros : a.seq < b.seq;
    });
    if (next == m_timers.end() || next->dueMicros > limitMicros) return false;
    Promise<> fired = next->fired;
    const int64_t due = next->dueMicros;
    m_timers.erase(next);
    if (due > m_clock.monotonicMicros()) m_clock.advanceMicros(due - m_clock.monotonicMicros());
    // Resumes the waiting work right here; it may start new timers.
    fired.complete();
    return true;
}

void FakeTimerSource::advance(std::chrono::milliseconds ms) {
    const int64_t target = m_clock.monotonicMicros() + std::max<int64_t>(0, ms.count()) * 1000;
    while (fireNextDueBy(target)) {
    }
    if (target > m_clock.monotonicMicros()) m_clock.advanceMicros(target - m_clock.monotonicMicros());
}

void FakeTimerSource::runAll(std::chrono::milliseconds limit) {
    const int64_t end = m_clock.monotonicMicros() + limit.count() * 1000;
    while (fireNextDueBy(end)) {
    }
}

int64_t FakeTimerSource::nextDueInMillis() const {
    if (m_timers.empty()) return -1;
    int64_t due = m_timers.front().dueMicros;
    for (const auto& t : m_timers)
        due = std::min(due, t.dueMicros);
    return std::max<int64_t>(0, due - m_clock.monotonicMicros()) / 1000;
}

} // namespace zelv
