#include "foundation/background/interactive_work_gate.h"

#include "foundation/async/loop_post.h"
#include "foundation/background/work_cancelled_error.h"

#include <algorithm>

namespace zelv {

BackgroundHttpSlot::BackgroundHttpSlot(BackgroundHttpSlot&& other) noexcept
    : m_gate(std::exchange(other.m_gate, nullptr)), m_token(std::move(other.m_token)) {}

BackgroundHttpSlot& BackgroundHttpSlot::operator=(BackgroundHttpSlot&& other) noexcept {
    if (this != &other) {
        release();
        m_gate = std::exchange(other.m_gate, nullptr);
        m_token = std::move(other.m_token);
    }
    return *this;
}

void BackgroundHttpSlot::release() {
    auto* gate = std::exchange(m_gate, nullptr);
    if (gate && m_token) gate->releaseBackgroundHttp();
}

InteractiveWorkGate::ActiveTicket::ActiveTicket(InteractiveWorkGate* gate)
    : m_gate(gate), m_token(gate->m_liveness.token()) {
    m_gate->enterInteractive();
}

InteractiveWorkGate::ActiveTicket::~ActiveTicket() {
    if (m_token) m_gate->leaveInteractive();
}

InteractiveWorkGate::InteractiveWorkGate(TimerSource& timers) : m_timers(timers) {}

InteractiveWorkGate::~InteractiveWorkGate() {
    m_liveness.kill();
    // Woken later, outside this destructor: the woken code must not run inside its owner's
    // teardown. The promises keep their own state alive.
    std::vector<Promise<>> parked = std::move(m_idleWaiters);
    parked.insert(parked.end(), m_backgroundWaiters.begin(), m_backgroundWaiters.end());
    if (parked.empty()) return;
    postToCurrentLoop([parked]() mutable { wakeAll(parked); });
}

void InteractiveWorkGate::enterInteractive() {
    // The limit drops to zero: parked requests test it again and park behind the idle signal.
    if (m_active++ == 0) wakeBackgroundWaiters();
}

void InteractiveWorkGate::leaveInteractive() {
    if (m_active > 0) --m_active;
    if (m_active != 0) return;
    const LivenessToken alive = m_liveness.token();
    notifyIdle();
    // Woken code may have destroyed the gate.
    if (alive) wakeBackgroundWaiters();
}

void InteractiveWorkGate::wakeAll(std::vector<Promise<>>& waiters) {
    // A copy: woken waiters register anew in the emptied list.
    std::vector<Promise<>> woken = std::move(waiters);
    waiters.clear();
    for (auto& p : woken)
        p.complete();
}

void InteractiveWorkGate::addWaiter(std::vector<Promise<>>& waiters, const Promise<>& p) {
    // Drop promises completed by another route (a timeout, the other signal), so a long
    // interactive stretch doesn't pile them up.
    std::erase_if(waiters, [](const Promise<>& w) { return w.isCompleted(); });
    waiters.push_back(p);
}

void InteractiveWorkGate::notifyIdle() {
    wakeAll(m_idleWaiters);
}

void InteractiveWorkGate::wakeBackgroundWaiters() {
    wakeAll(m_backgroundWaiters);
}

int InteractiveWorkGate::backgroundWaiting() const {
    return int(std::count_if(m_backgroundWaiters.begin(), m_backgroundWaiters.end(),
                             [](const Promise<>& p) { return !p.isCompleted(); }));
}

QCoro::Task<> InteractiveWorkGate::waitUntilIdle() {
    if (m_active == 0) co_return;
    Promise<> idle;
    addWaiter(m_idleWaiters, idle);
    co_await idle.future();
}

namespace {
QCoro::Task<> completeAfter(TimerSource* timers, std::chrono::milliseconds ms, Promise<> p) {
    co_await timers->sleep(ms);
    p.complete();
}
} // namespace

QCoro::Task<> InteractiveWorkGate::yieldToInteractive() {
    if (m_active == 0) co_return;
    Promise<> done;
    addWaiter(m_idleWaiters, done);
    // The time-out ends the wait normally; the timer task finishes on its own.
    completeAfter(&m_timers, kYieldTimeout, done);
    co_await done.future();
}

QCoro::Task<> InteractiveWorkGate::acquireBackgroundHttp() {
    const LivenessToken alive = m_liveness.token();
    while (m_backgroundInFlight >= backgroundLimit()) {
        // One promise parked on both signals: a freed slot, or the end of interactive work.
        Promise<> woken;
        addWaiter(m_backgroundWaiters, woken);
        if (m_active > 0) addWaiter(m_idleWaiters, woken);
        co_await woken.future();
        if (!alive) throw WorkCancelledError(QStringLiteral("The request was cancelled."));
    }
    ++m_backgroundInFlight;
}

void InteractiveWorkGate::releaseBackgroundHttp() {
    if (m_backgroundInFlight > 0) --m_backgroundInFlight;
    wakeBackgroundWaiters();
}

QCoro::Task<BackgroundHttpSlot> InteractiveWorkGate::acquireBackgroundSlot() {
    co_await acquireBackgroundHttp();
    co_return BackgroundHttpSlot(this, m_liveness.token());
}

} // namespace zelv
