#pragma once

// Keeps background HTTP traffic out of the way of work the user waits for: interactive tasks run
// through run(); while any runs, background requests wait for a slot, and otherwise at most two
// are in flight. Everything runs on the event loop; nothing is locked.

#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/async/timer_source.h"
#include "foundation/background/request_context.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <type_traits>
#include <utility>
#include <vector>

namespace zelv {

class InteractiveWorkGate;

// A taken background slot, given back exactly once: by release() or when the slot is destroyed.
class BackgroundHttpSlot {
public:
    BackgroundHttpSlot() = default;
    BackgroundHttpSlot(BackgroundHttpSlot&& other) noexcept;
    BackgroundHttpSlot& operator=(BackgroundHttpSlot&& other) noexcept;
    BackgroundHttpSlot(const BackgroundHttpSlot&) = delete;
    BackgroundHttpSlot& operator=(const BackgroundHttpSlot&) = delete;
    ~BackgroundHttpSlot() { release(); }

    bool isHeld() const { return m_gate != nullptr; }
    void release();

private:
    friend class InteractiveWorkGate;
    BackgroundHttpSlot(InteractiveWorkGate* gate, LivenessToken token)
        : m_gate(gate), m_token(std::move(token)) {}

    InteractiveWorkGate* m_gate = nullptr;
    LivenessToken m_token{};
};

class InteractiveWorkGate {
public:
    static constexpr int kBackgroundSlots = 2;
    static constexpr std::chrono::milliseconds kYieldTimeout{2000};

    explicit InteractiveWorkGate(TimerSource& timers = TimerSource::system());
    // Waiters still parked are woken on a later loop pass; background requests among them fail
    // with WorkCancelledError.
    ~InteractiveWorkGate();
    InteractiveWorkGate(const InteractiveWorkGate&) = delete;
    InteractiveWorkGate& operator=(const InteractiveWorkGate&) = delete;

    // Runs interactive work: makeTask receives the interactive context that its requests carry
    // (derived from parent, whose label and priority are kept). The count goes down again
    // whether the task completes or fails; its value or error is passed on.
    template <typename F>
    auto run(F makeTask, RequestContext parent = {}) -> std::invoke_result_t<F, RequestContext>;

    // Completes when the gate is idle, after at most two seconds, or at once when idle now.
    QCoro::Task<> yieldToInteractive();
    // Completes at the next moment no interactive task runs; at once when none runs now.
    QCoro::Task<> waitUntilIdle();

    // Every completed acquire must be matched by exactly one release.
    QCoro::Task<> acquireBackgroundHttp();
    void releaseBackgroundHttp();
    // The same slot as a value that releases itself exactly once.
    QCoro::Task<BackgroundHttpSlot> acquireBackgroundSlot();

    static bool inInteractiveZone(const RequestContext& context) { return context.isInteractive(); }

    bool isIdle() const { return m_active == 0; }
    int activeCount() const { return m_active; }
    int backgroundInFlight() const { return m_backgroundInFlight; }
    // Background requests parked now (not yet woken).
    int backgroundWaiting() const;

private:
    // Holds one interactive count for the life of a run() frame.
    class ActiveTicket {
    public:
        explicit ActiveTicket(InteractiveWorkGate* gate);
        ~ActiveTicket();
        ActiveTicket(const ActiveTicket&) = delete;
        ActiveTicket& operator=(const ActiveTicket&) = delete;

    private:
        InteractiveWorkGate* m_gate;
        LivenessToken m_token;
    };

    int backgroundLimit() const { return m_active > 0 ? 0 : kBackgroundSlots; }
    void enterInteractive();
    void leaveInteractive();
    void notifyIdle();
    void wakeBackgroundWaiters();
    static void wakeAll(std::vector<Promise<>>& waiters);
    static void addWaiter(std::vector<Promise<>>& waiters, const Promise<>& p);

    TimerSource& m_timers;
    int m_active = 0;
    int m_backgroundInFlight = 0;
    std::vector<Promise<>> m_idleWaiters;
    std::vector<Promise<>> m_backgroundWaiters;
    Liveness m_liveness;
};

template <typename F>
auto InteractiveWorkGate::run(F makeTask, RequestContext parent) -> std::invoke_result_t<F, RequestContext> {
    ActiveTicket ticket(this);
    co_return co_await makeTask(parent.asInteractive());
}

} // namespace zelv
