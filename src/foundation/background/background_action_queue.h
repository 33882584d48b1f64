#pragma once

// Deferred background actions, run one at a time by priority and identified by a tag; a new
// action replaces a pending one with the same tag. The queue stops between actions while the
// application is in the background, holds low-priority work back for a grace time after a
// resume, and spaces work out during cold start. Disposal cancels it for good: pending actions
// never run and later enqueues are refused.

#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/background/background_priority.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelv {

class BackgroundActionQueue {
public:
    using Action = std::function<QCoro::Task<>()>;

    static constexpr std::chrono::milliseconds kLowResumeGrace{8000};
    static constexpr std::chrono::milliseconds kGraceMaxWait{250};
    static constexpr std::chrono::milliseconds kGraceMinWait{50};
    static constexpr std::chrono::milliseconds kLowSpacing{750};
    static constexpr std::chrono::milliseconds kLowSpacingColdStart{1400};
    static constexpr std::chrono::milliseconds kColdStartPause{220};
    static constexpr std::chrono::milliseconds kSlowRun{500};

    explicit BackgroundActionQueue(TimerSource& timers = TimerSource::system());
    ~BackgroundActionQueue();
    BackgroundActionQueue(const BackgroundActionQueue&) = delete;
    BackgroundActionQueue& operator=(const BackgroundActionQueue&) = delete;

    // Completes when the action has run (with its error when it failed), or without running
    // when the entry is replaced or cancelled, when its owner is gone by its turn, or when the
    // queue is disposed. Callers need not await it.
    QCoro::Task<> enqueue(Action action, QString tag, BackgroundPriority priority,
                          std::optional<LivenessToken> owner = std::nullopt);
    // Removes the pending entries with these tags; the running action is not affected.
    int cancelPending(const QStringList& tags);
    void setPaused(bool paused);
    void setColdStartMode(bool on);
    // Ends the queue: pending entries complete without running, later enqueues are refused,
    // a running action is left to finish but nothing starts after it.
    void dispose();

    int pendingCount() const { return int(m_pending.size()); }
    bool shouldDeferIdleWork() const;
    // The pause an idle action takes while it holds the queue: it ends after the delay, or as
    // soon as high-priority work is queued (which shouldDeferIdleWork then reports) or the queue
    // is disposed.
    QCoro::Task<> idleWait(std::chrono::milliseconds delay);
    bool isPaused() const { return m_paused; }
    bool isColdStartMode() const { return m_coldStart; }
    bool isDraining() const { return m_draining; }
    bool isDisposed() const { return m_disposed; }
    QStringList pendingTags() const;

private:
    struct QueuedAction {
        QString tag{};
        BackgroundPriority priority = BackgroundPriority::normal;
        Action action{};
        Promise<> completion{};
        std::optional<LivenessToken> owner{};
    };

    struct IdleWaiter {
        Promise<> done{};
        std::unique_ptr<LoopTimer> timer{};
    };
    void wakeIdleWaiters();
    void startDrain();
    QCoro::Task<> drain(LivenessToken alive);
    QCoro::Task<> drainLoop(LivenessToken alive);
    // Remaining grace for a low-priority head entry; nullopt outside the grace.
    std::optional<std::chrono::milliseconds> lowResumeGraceLeft() const;
    int64_t nowMicros() const { return m_timers.clock().monotonicMicros(); }

    TimerSource& m_timers;
    std::deque<QueuedAction> m_pending;
    bool m_draining = false;
    bool m_paused = false;
    // Monotonic, so a change of the wall clock neither stretches nor skips the grace.
    std::optional<int64_t> m_resumedAtMicros;
    bool m_lowSpacingDue = false;
    bool m_coldStart = false;
    bool m_disposed = false;
    std::vector<std::shared_ptr<IdleWaiter>> m_idleWaiters;
    TaskScope m_scope;
};

} // namespace zelv
