/*
 * Keeps pending actions in one deque sorted by rank and runs them from a single drain coroutine
 * that takes the front entry, awaits it and settles its promise. Enqueuing, resuming and the end
 * of a drain start that coroutine; m_draining keeps a second one from running beside it. Between
 * actions it looks again at pause, disposal, the grace after a resume and the spacing of low
 * entries. Completing a promise can resume foreign code that destroys the queue, so members are
 * touched afterwards only while a liveness token holds.
 */
#include "foundation/background/background_action_queue.h"

#include "base/log_hook.h"
#include "foundation/async/loop_post.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace zelv {

namespace {
constexpr auto kTag = u"bg";

// Follows the enumerator order: high is 0, normal 1, low 2.
int rank(BackgroundPriority p) {
    return static_cast<int>(p);
}

QString describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
} // namespace

// timers is kept by reference and must outlive the queue.
BackgroundActionQueue::BackgroundActionQueue(TimerSource& timers) : m_timers(timers) {}

BackgroundActionQueue::~BackgroundActionQueue() {
    dispose();
}

QCoro::Task<> BackgroundActionQueue::enqueue(Action action, QString tag, BackgroundPriority priority,
                                             std::optional<LivenessToken> owner) {
    // The caller gets an already completed future, so awaiting a refused action neither hangs nor
    // throws.
    if (m_disposed) {
        logD(kTag, QStringLiteral("queue disposed, refused ") + tag);
        Promise<> refused;
        refused.complete();
        return refused.future();
    }
    std::vector<Promise<>> replaced;
    // Only waiting entries are matched: a running action has left the deque, so enqueuing its tag
    // queues another run. The replacement doesn't inherit the old place but goes behind its rank:
    // with A and B pending as normal, a new normal A gives B, A.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->tag == tag) {
            replaced.push_back(it->completion);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    QueuedAction entry{tag, priority, std::move(action), Promise<>{}, std::move(owner)};
    QCoro::Task<> future = entry.completion.future();
    // Behind every entry of the same or a higher rank, ahead of the first lower one.
    auto at = std::find_if(m_pending.begin(), m_pending.end(),
                           [&](const QueuedAction& e) { return rank(e.priority) > rank(priority); });
    m_pending.insert(at, std::move(entry));

    // Taken before the completions below, since a resumed awaiter may destroy the queue.
    const LivenessToken alive = m_scope.token();
    // Replaced entries complete without running; their awaiters resume right here.
    for (auto& p : replaced)
        p.complete();
    // startDrain does nothing while an action in idleWait holds the drain, so that action is woken
    // to give way.
    if (alive && priority == BackgroundPriority::high) wakeIdleWaiters();
    if (alive) startDrain();
    return future;
}

QCoro::Task<> BackgroundActionQueue::idleWait(std::chrono::milliseconds delay) {
    if (m_disposed || shouldDeferIdleWork() || delay.count() <= 0) co_return;
    auto waiter = std::make_shared<IdleWaiter>();
    std::weak_ptr<IdleWaiter> weak = waiter;
    // The waiter owns the timer, so a strong capture here would be a cycle.
    waiter->timer = m_timers.newTimer([weak] {
        if (const auto w = weak.lock()) w->done.complete();
    });
    waiter->timer->start(delay, false);
    std::erase_if(m_idleWaiters, [](const auto& w) { return w->done.isCompleted(); });
    m_idleWaiters.push_back(waiter);
    const Promise<> done = waiter->done;
    co_await done.future();
    // The queue may be gone by now; the waiter keeps only itself alive.
    waiter->timer.reset();
}

void BackgroundActionQueue::wakeIdleWaiters() {
    std::vector<std::shared_ptr<IdleWaiter>> waiters;
    // Emptied first: a woken action may call idleWait again or destroy the queue.
    waiters.swap(m_idleWaiters);
    for (const auto& w : waiters)
        w->done.complete();
}

int BackgroundActionQueue::cancelPending(const QStringList& tags) {
    if (m_pending.empty()) return 0;
    const bool any = std::any_of(m_pending.begin(), m_pending.end(),
                                 [&](const QueuedAction& e) { return tags.contains(e.tag); });
    if (!any) return 0;
    std::deque<QueuedAction> retained;
    std::vector<Promise<>> dropped;
    for (auto& e : m_pending) {
        if (tags.contains(e.tag))
            dropped.push_back(e.completion);
        else
            retained.push_back(std::move(e));
    }
    m_pending = std::move(retained);
    // Counted and logged before the promises complete, because after that the queue may be gone.
    const int count = int(dropped.size());
    logI(kTag, QStringLiteral("queue cancelPending dropped=") + QString::number(count) +
                   QStringLiteral(" pending=") + QString::number(m_pending.size()) + QStringLiteral(" ids=") +
                   tags.join(u','));
    for (auto& p : dropped)
        p.complete();
    return count;
}

void BackgroundActionQueue::setPaused(bool paused) {
    if (paused == m_paused) return;
    if (paused) {
        m_paused = true;
        logI(kTag, QStringLiteral("queue pause pending=") + QString::number(m_pending.size()));
        return;
    }
    m_paused = false;
    // Each resume restarts the grace. The value is never cleared, so low spacing also applies from
    // the first resume on.
    m_resumedAtMicros = nowMicros();
    // The grace already holds low entries back, so spacing owed from before is dropped.
    m_lowSpacingDue = false;
    logI(kTag, QStringLiteral("queue resume pending=") + QString::number(m_pending.size()));
    // If the drain slept through the whole pause, m_draining is still set; startDrain then returns
    // and that drain carries on.
    startDrain();
}

void BackgroundActionQueue::setColdStartMode(bool on) {
    if (on == m_coldStart) return;
    m_coldStart = on;
    // m_coldStart is already off, so the next low entry waits 750 ms rather than 1400.
    if (!on) m_lowSpacingDue = true;
    logI(kTag, QStringLiteral("queue coldStart=") + (on ? QStringLiteral("on") : QStringLiteral("off")) +
                   QStringLiteral(" pending=") + QString::number(m_pending.size()));
}

void BackgroundActionQueue::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    m_draining = false;
    m_scope.dispose();
    std::vector<Promise<>> dropped;
    for (auto& e : m_pending)
        dropped.push_back(e.completion);
    m_pending.clear();
    std::vector<std::shared_ptr<IdleWaiter>> waiters;
    waiters.swap(m_idleWaiters);
    logI(kTag, QStringLiteral("queue dispose dropped=") + QString::number(dropped.size()));
    // Completed on a later pass: the awaiters must not resume inside their owner's teardown.
    if (!dropped.empty() || !waiters.empty())
        postToCurrentLoop([dropped, waiters]() mutable {
            for (auto& p : dropped)
                p.complete();
            for (const auto& w : waiters)
                w->done.complete();
        });
}

bool BackgroundActionQueue::shouldDeferIdleWork() const {
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [](const QueuedAction& e) { return e.priority == BackgroundPriority::high; });
}

QStringList BackgroundActionQueue::pendingTags() const {
    QStringList out;
    for (const auto& e : m_pending)
        out.append(e.tag);
    return out;
}

std::optional<std::chrono::milliseconds> BackgroundActionQueue::lowResumeGraceLeft() const {
    if (!m_resumedAtMicros) return std::nullopt;
    const int64_t left =
        std::chrono::microseconds(kLowResumeGrace).count() - (nowMicros() - *m_resumedAtMicros);
    if (left <= 0) return std::nullopt;
    // Rounded up so a positive remainder never becomes zero: 500 µs left gives (500 + 999) / 1000
    // = 1 ms.
    return std::chrono::milliseconds((left + 999) / 1000);
}

void BackgroundActionQueue::startDrain() {
    if (m_disposed || m_draining) return;
    m_scope.start(drain(m_scope.token()), [](std::exception_ptr e) {
        logE(kTag, QStringLiteral("queue drain failed: ") + describe(e));
    });
}

QCoro::Task<> BackgroundActionQueue::drain(LivenessToken alive) {
    if (m_draining) co_return;
    m_draining = true;
    std::exception_ptr failure;
    try {
        co_await drainLoop(alive);
    } catch (...) {
        // Held back until the flag is cleared and any remaining entries have a new drain; thrown
        // earlier, it would leave m_draining set and block later drains.
        failure = std::current_exception();
    }
    if (alive) {
        m_draining = false;
        if (!m_paused && !m_pending.empty()) startDrain();
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> BackgroundActionQueue::drainLoop(LivenessToken alive) {
    // After every wait and every completion the queue may be gone: check before touching it.
    while (!m_pending.empty() && !m_paused && !m_disposed) {
        const BackgroundPriority headPriority = m_pending.front().priority;
        if (headPriority == BackgroundPriority::low) {
            if (const auto left = lowResumeGraceLeft()) {
                // Polls, so that a high or normal entry enqueued meanwhile runs without waiting.
                const auto wait = left->count() <= 0 ? kGraceMinWait : std::min(*left, kGraceMaxWait);
                co_await m_timers.sleep(wait);
                if (!alive) co_return;
                continue;
            }
            if (m_lowSpacingDue) {
                // Cleared before the sleep, so the gap is paid once; then the head is picked
                // again, as a higher rank may have arrived.
                m_lowSpacingDue = false;
                co_await m_timers.sleep(m_coldStart ? kLowSpacingColdStart : kLowSpacing);
                if (!alive) co_return;
                if (m_paused) break;
                continue;
            }
        }

        QueuedAction entry = std::move(m_pending.front());
        m_pending.pop_front();
        if (entry.owner && !entry.owner->isAlive()) {
            logD(kTag, entry.tag + QStringLiteral(" skipped: owner gone"));
            entry.completion.complete();
            if (!alive) co_return;
            continue;
        }

        const int64_t started = nowMicros();
        try {
            co_await entry.action();
            entry.completion.complete();
        } catch (...) {
            // The error goes to the enqueuer's future, so the drain goes on with the next entry.
            entry.completion.fail(std::current_exception());
        }
        if (!alive) co_return;

        const int64_t ms = (nowMicros() - started) / 1000;
        const QString line = entry.tag + QStringLiteral(" ran in ") + QString::number(ms) +
                             QStringLiteral("ms priority=") + toName(entry.priority) +
                             QStringLiteral(" depth=") + QString::number(m_pending.size());
        // Whole milliseconds: 499.9 ms counts as 499 and stays informational, 500 is a warning.
        if (ms < kSlowRun.count())
            logI(kTag, line);
        else
            logW(kTag, line);

        // Two low entries in cold start, with no resume before, are thus 220 + 1400 = 1620 ms
        // apart; with neither cold start nor an earlier resume, only the zero sleep lies between
        // them.
        if (entry.priority == BackgroundPriority::low && !m_pending.empty() &&
            (m_coldStart || m_resumedAtMicros))
            m_lowSpacingDue = true;
        if (m_coldStart && !m_pending.empty())
            co_await m_timers.sleep(kColdStartPause);
        else
            co_await m_timers.sleep(std::chrono::milliseconds(0));
        if (!alive) co_return;
    }
}

} // namespace zelv
