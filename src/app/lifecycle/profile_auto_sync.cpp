/*
 * Turns local changes, resumes and leaving into calls of the runSync hook, one after another. A
 * change is marked pending and restarts m_timer; when that fires, syncNow chains a run behind the
 * one in m_inFlight, and runAfter clears the marks just before syncing. Leaving pushes what is
 * pending but waits only a limited time for it, while a resume arms a separate check.
 */
#include "app/lifecycle/profile_auto_sync.h"

#include "foundation/diagnostics/zelv_log.h"
#include "models/sync/auto_sync_delay.h"

namespace zelv {

namespace {

const QString kTag = QStringLiteral("sync");

QCoro::Task<> settle(SharedTask<> task, std::shared_ptr<Promise<bool>> outcome) {
    try {
        co_await task;
        outcome->complete(true);
    } catch (...) {
        outcome->fail(std::current_exception());
    }
}

} // namespace

// Races the task against a timer through one promise: true when the task finishes first, false at
// the limit, and the task's own exception if it fails in time. The limit ends only the waiting;
// the task runs on, so the promise is shared and can outlive this frame.
QCoro::Task<bool> completesWithin(SharedTask<> task, TimerSource& timers, std::chrono::milliseconds limit) {
    auto outcome = std::make_shared<Promise<bool>>();
    const std::unique_ptr<LoopTimer> timer = timers.newTimer([outcome] { outcome->complete(false); });
    timer->start(limit, false);
    // Kept running by its own promise; a late completion finds the outcome already given.
    const SharedTask<> watch(settle(std::move(task), outcome));
    co_return co_await outcome->future();
}

ProfileAutoSync::ProfileAutoSync(TimerSource& timers, ProfileAutoSyncHooks hooks)
    : m_timers(timers), m_hooks(std::move(hooks)), m_timer(timers.newTimer([this] { onTimer(); })),
      m_resumeTimer(timers.newTimer([this] {
          // A suspension or another resume since this one was armed makes it void.
          if (m_armedGeneration != m_resumeGeneration) return;
          if (!m_hooks.enabled || !m_hooks.enabled()) return;
          const auto last = m_hooks.lastSyncAt ? m_hooks.lastSyncAt() : std::nullopt;
          const DateTime now = m_timers.clock().nowUtc();
          // Without a known last sync the check goes on to sync. A last sync dated after now gives
          // a negative age and counts as recent.
          if (last && now.micros() - last->toUtc().micros() <
                          std::chrono::duration_cast<std::chrono::microseconds>(kResumeMinAge).count())
              return;
          syncNow();
      })) {}

ProfileAutoSync::~ProfileAutoSync() {
    // Coroutines still waiting check their token before they touch a member again.
    m_liveness.kill();
}

std::chrono::milliseconds ProfileAutoSync::currentDelay() const {
    const auto last = m_hooks.lastSyncAt ? m_hooks.lastSyncAt() : std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        localDirtyAutoSyncDelay(last, m_timers.clock().nowUtc(), m_urgent));
}

void ProfileAutoSync::scheduleAutoSync(bool urgent) {
    if (!m_hooks.enabled || !m_hooks.enabled()) return;
    m_pending = true;
    // Urgency sticks until a sync begins: a later call that is not urgent restarts the timer but
    // keeps the urgent delay rule.
    if (urgent) m_urgent = true;
    m_timer->stop();
    const auto delay = currentDelay();
    const QString seconds = QString::number(std::chrono::duration_cast<std::chrono::seconds>(delay).count());
    if (delay > kLongWait)
        ZelvLog::i(kTag, QStringLiteral("auto-sync schedule reason=local-dirty wait=") + seconds +
                             QStringLiteral("s (min-interval)"));
    else if (m_urgent)
        ZelvLog::i(kTag, QStringLiteral("auto-sync schedule reason=local-dirty wait=") + seconds +
                             QStringLiteral("s (urgent)"));
    m_timer->start(delay, false);
}

void ProfileAutoSync::onTimer() {
    // Computed afresh, since a sync that ended after the timer was armed moves the last sync time
    // and can lengthen the wait.
    const auto delay = currentDelay();
    if (delay <= kLongWait) {
        ZelvLog::i(kTag, QStringLiteral("auto-sync start reason=local-dirty"));
        syncNow();
        return;
    }
    ZelvLog::i(kTag, QStringLiteral("auto-sync defer reason=recent-sync wait=") +
                         QString::number(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) +
                         QStringLiteral("s"));
    scheduleAutoSync(false);
}

void ProfileAutoSync::cancelScheduled() {
    // m_pending stays set, so flushPendingOnLeave still pushes the change.
    m_timer->stop();
}

SharedTask<> ProfileAutoSync::syncNow(SyncFlags flags) {
    const SharedTask<> previous = m_inFlight;
    const bool queued = previous.isValid() && !previous.isCompleted();
    // Each run waits for the newest one before it. With A running and a change pending, two more
    // calls queue B and C: B syncs and clears the mark, then C finds nothing pending and ends
    // without syncing.
    m_inFlight = SharedTask<>(runAfter(queued ? previous : SharedTask<>(), flags));
    return m_inFlight;
}

QCoro::Task<> ProfileAutoSync::runAfter(SharedTask<> previous, SyncFlags flags) {
    const LivenessToken alive = m_liveness.token();
    if (previous.isValid()) {
        co_await previous;
        if (!alive) co_return;
        // Queued behind a sync that already carried these changes: nothing left to do. (A
        // request made while nothing runs always syncs: it may be there to fetch remote changes.)
        if (!m_pending && !m_timer->isActive()) co_return;
    }
    // Cleared before the sync and not after it, so that a change made while it runs is marked
    // again and gets its own sync.
    m_timer->stop();
    m_pending = false;
    m_urgent = false;
    if (m_hooks.runSync) co_await m_hooks.runSync(flags);
}

QCoro::Task<> ProfileAutoSync::flushWrites() {
    if (m_hooks.flushWrites) co_await m_hooks.flushWrites();
}

// The reason is taken by value because the caller's temporary is gone once the coroutine has been
// suspended.
QCoro::Task<> ProfileAutoSync::flushPendingOnLeave(QString reason) {
    const LivenessToken alive = m_liveness.token();
    co_await flushWrites();
    // Checked after the flush: local writes are flushed even when syncing is off.
    if (!alive || !m_hooks.enabled || !m_hooks.enabled()) co_return;
    if (syncInFlight()) {
        if (!co_await completesWithin(m_inFlight, m_timers, kLeaveLimit))
            ZelvLog::w(kTag, u"auto-sync leave timed out reason=" + reason + u" (in-flight)");
        if (!alive) co_return;
        co_await flushWrites();
        if (!alive) co_return;
    }
    if (!m_timer->isActive() && !m_pending) co_return;
    ZelvLog::i(kTag, u"auto-sync start reason=" + reason);
    // If the earlier sync outlasted its limit, this run queues behind it, and the second limit
    // covers both.
    const SharedTask<> run = syncNow(SyncFlags{.skipReload = reason == u"quit", .skipRevealWait = true});
    if (!co_await completesWithin(run, m_timers, kLeaveLimit))
        ZelvLog::w(kTag, u"auto-sync leave timed out reason=" + reason);
}

void ProfileAutoSync::onSuspended() {
    ++m_resumeGeneration;
    m_resumeTimer->stop();
}

// AppLifecycle also passes false after a real suspension when an item is open, so no check is
// armed then. A resume that raises the generation to 4 arms the timer for 4; the next suspension
// makes it 5, and the armed check no longer matches.
void ProfileAutoSync::onResumed(bool wasSuspended) {
    ++m_resumeGeneration;
    m_resumeTimer->stop();
    if (!wasSuspended) return;
    m_armedGeneration = m_resumeGeneration;
    m_resumeTimer->start(kResumeCheckDelay, false);
}

} // namespace zelv
