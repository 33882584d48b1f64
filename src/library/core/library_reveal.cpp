// The home-reveal gate, the soft sync slots, yielding to browsing and to the desktop shell, and
// the opportunistic idle work that a stall or the sources screen drops.

#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/background/interactive_work_gate.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/images/zelv_image_cache.h"
#include "library/core/library_provider.h"
#include "models/iptv/sync_reasons.h"

namespace zelv {

namespace {
QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// ---- home reveal ----

void LibraryCore::markHomeRevealSettled(const QString& reason) {
    if (m_homeRevealSettled || isDisposed()) return;
    // Set before anything is released, so a waiter or the armed work that calls back in finds the
    // gate open and stops at the check above. The gate opens once and is not closed again here.
    m_homeRevealSettled = true;
    m_homeRevealCapTimer.reset();
    logI(u"shelf", u"home reveal settled reason=" + reason);
    m_imageCache->setStartupThrottle(false);
    m_backgroundQueue->setColdStartMode(false);
    // The list is emptied before the loop because completing a promise can resume its coroutine,
    // which may reach this object again. The value false tells a waiter that the gate opened, as
    // opposed to its own cap running out.
    auto waiters = std::move(m_homeRevealWaiters);
    m_homeRevealWaiters.clear();
    for (Promise<bool>& w : waiters)
        w.complete(false);
    if (m_postRevealWorkArmed) {
        m_postRevealWorkArmed = false;
        runPostRevealWork(reason);
    }
}

void LibraryCore::armPostRevealWork(std::function<void(const QString&)> work) {
    if (isDisposed()) return;
    if (m_homeRevealSettled) {
        // The home screen reported before the start-up got here: the work runs now.
        if (work) work(QStringLiteral("already-settled"));
        return;
    }
    // Arming again before the gate opens replaces the earlier work and restarts the cap, so the
    // last work armed is the one that runs, and it runs once.
    m_postRevealWork = std::move(work);
    m_postRevealWorkArmed = true;
    logI(u"bootstrap", QStringLiteral("post-reveal work armed (waiting Accueil settle)"));
    m_homeRevealCapTimer.reset();
    m_homeRevealCapTimer = m_timers->newTimer([this] {
        if (!isDisposed()) markHomeRevealSettled(QStringLiteral("timeout"));
    });
    m_homeRevealCapTimer->start(kHomeRevealCap, false);
}

void LibraryCore::runPostRevealWork(const QString& reason) {
    // Taken out of the member first, so the member is already empty while the work runs and the
    // work may arm or settle without meeting itself.
    auto work = std::move(m_postRevealWork);
    m_postRevealWork = {};
    if (work) work(reason);
}

QCoro::Task<> LibraryCore::waitUntilHomeRevealSettled() {
    if (m_homeRevealSettled || isDisposed()) co_return;
    Promise<bool> settled;
    // Copies of the promise share one result: the list completes it with false when the gate
    // opens, the timer with true when the cap runs out.
    m_homeRevealWaiters.push_back(settled);
    // Each waiter has its own cap, so no waiter waits more than 14 s from its own start.
    std::unique_ptr<LoopTimer> cap = m_timers->newTimer([settled]() mutable { settled.complete(true); });
    cap->start(kHomeRevealCap, false);
    LivenessToken alive = m_liveness.token();
    const bool timedOut = co_await settled;
    cap.reset();
    // A waiter that timed out opens the gate for everyone, including the armed work. The token is
    // tested before isDisposed() because the object may have been destroyed during the wait.
    if (timedOut && alive && !isDisposed()) markHomeRevealSettled(QStringLiteral("timeout"));
}

// ---- slots and yielding ----

bool LibraryCore::allowIdleBackgroundWork() const {
    return m_appForeground && m_desktopShellActive && !m_shellThawing && !m_playbackActive;
}

QString LibraryCore::idleJobRootReason(const QString& reason) {
    return syncReasonRoot(reason);
}

bool LibraryCore::isOpportunisticSourceSync(const QString& reason) {
    return isOpportunisticSyncReason(reason);
}

QCoro::Task<> LibraryCore::yieldToBrowse(QString reason) {
    if (m_workGate->activeCount() < 1) co_return;
    logI(u"bg", u"yield to browse reason=" + reason);
    co_await m_workGate->yieldToInteractive();
}

// Waits until a soft sync may run. True means one slot is now held and must be given back through
// releaseSoftSourceSyncSlot(); false means the library has ended and no slot was taken.
QCoro::Task<bool> LibraryCore::acquireSoftSourceSyncSlot(QString reason) {
    LivenessToken alive = m_liveness.token();
    while (true) {
        if (!alive || isDisposed()) co_return false;
        // No await stands between this test and the increment, so two coroutines on the same
        // thread cannot both take the last slot.
        if (m_softSyncSlotsInUse < maxSoftSourceSyncs()) {
            ++m_softSyncSlotsInUse;
            co_return true;
        }
        Promise<> waiter;
        m_softSyncSlotWaiters.push_back(waiter);
        logI(u"source", u"soft-sync wait slot reason=" + reason + u" active=" +
                            QString::number(m_softSyncSlotsInUse) + u" max=" +
                            QString::number(maxSoftSourceSyncs()));
        co_await waiter;
    }
}

void LibraryCore::releaseSoftSourceSyncSlot() {
    // A surplus release leaves the count at zero. With a maximum of 2, both slots taken and three
    // waiters, a release brings the count to 1 and wakes the first; if that one takes the slot
    // inside complete(), the count is 2 again and the loop stops.
    if (m_softSyncSlotsInUse > 0) --m_softSyncSlotsInUse;
    // The woken are not counted: each re-checks, and those that find no slot queue again.
    while (!m_softSyncSlotWaiters.empty() && m_softSyncSlotsInUse < maxSoftSourceSyncs()) {
        Promise<> next = m_softSyncSlotWaiters.front();
        m_softSyncSlotWaiters.pop_front();
        next.complete();
        if (m_softSyncSlotsInUse >= maxSoftSourceSyncs()) break;
    }
}

QCoro::Task<bool> LibraryCore::yieldSoftSyncToShell(bool blockUi, int generation, QString reason) {
    LivenessToken alive = m_liveness.token();
    // A sync that blocks the interface gives the event loop one turn and skips the browse,
    // generation and shell checks.
    if (blockUi) {
        co_await m_timers->sleep(std::chrono::milliseconds(0));
        co_return alive && !isDisposed();
    }
    co_await pumpUi();
    if (!alive || isDisposed()) co_return false;
    co_await yieldToBrowse(reason);
    if (!alive || isDisposed()) co_return false;
    const bool opportunistic = isOpportunisticSyncReason(reason);
    auto abortLine = [&] {
        logI(u"source", u"sync yield abort reason=" + reason + u" gen=" + QString::number(generation) +
                            u" now=" + QString::number(m_idleGeneration) + u" (blur/background)");
    };
    // The generation was read by the caller when its work began. If it began with 4 and
    // dropOpportunisticIdle() has since made it 5, opportunistic work ends here; syncs with other
    // reasons carry on.
    if (opportunistic && m_idleGeneration != generation) {
        abortLine();
        co_return false;
    }
    // A manual sync does not wait for the shell: with the app in the foreground it switches an
    // inactive shell back on and proceeds.
    if (reason == kSyncReasonManual) {
        if (m_appForeground && !m_desktopShellActive) {
            logW(u"desktop", QStringLiteral("recover shell before manual sync yield (fg=true shell=false)"));
            setDesktopShellActive(true);
        }
        co_await pumpUi(QStringLiteral("manual-sync-yield"));
        co_return alive && !isDisposed();
    }
    co_return co_await UiStallWatchdog::span(QStringLiteral("wait-shell"),
                                             [this, generation, reason, opportunistic] {
                                                 return waitForShell(generation, reason, opportunistic);
                                             });
}

QCoro::Task<bool> LibraryCore::waitForShell(int generation, QString reason, bool opportunistic) {
    LivenessToken alive = m_liveness.token();
    // The limit is in milliseconds and the clock in microseconds, hence the factor 1000.
    const int64_t deadline = m_timers->clock().monotonicMicros() + kShellWaitLimit.count() * 1000;
    bool waited = false;
    bool aborted = false;
    while (alive && !isDisposed()) {
        if (m_appForeground && m_desktopShellActive && !m_shellThawing) break;
        if (opportunistic && m_idleGeneration != generation) {
            logI(u"source", u"sync yield abort reason=" + reason + u" gen=" + QString::number(generation) +
                                u" now=" + QString::number(m_idleGeneration) + u" (blur/background)");
            aborted = true;
            break;
        }
        // Running out of time is no failure: the sync goes on with true even though the shell is
        // not ready.
        if (m_timers->clock().monotonicMicros() >= deadline) {
            logW(u"source", u"sync wait-shell timeout reason=" + reason + u" fg=" +
                                boolText(m_appForeground) + u" shell=" + boolText(m_desktopShellActive) +
                                u" thaw=" + boolText(m_shellThawing) + u" — continue anyway");
            break;
        }
        waited = true;
        co_await m_timers->sleep(kShellWaitPoll);
    }
    if (!alive || isDisposed() || aborted) co_return false;
    // The loop leaves on a ready shell before it compares generations, so a drop that happened
    // during the last sleep is caught here.
    if (opportunistic && m_idleGeneration != generation) co_return false;
    if (waited)
        logI(u"source", u"sync resume after shell wait reason=" + reason + u" shell=" +
                            boolText(m_desktopShellActive) + u" thaw=" + boolText(m_shellThawing));
    co_return true;
}

int LibraryCore::dropOpportunisticIdle(const QString& reason) {
    // Raised even when no job is pending, because work already running learns of the drop only by
    // comparing this number at its next yield.
    ++m_idleGeneration;
    const int dropped = m_backgroundQueue->cancelPending(kOpportunisticJobTags);
    if (dropped > 0) {
        m_idleVodWarmQueued = false;
        m_idleSourceSyncQueued = false;
    }
    if (reason != u"ui-stall")
        logI(u"bg", u"coalesce overlay reason=" + reason + u" dropped=" + QString::number(dropped) +
                        u" idleGen=" + QString::number(m_idleGeneration));
    return dropped;
}

void LibraryCore::pauseOpportunisticIdle() {
    if (isDisposed()) return;
    dropOpportunisticIdle(QStringLiteral("sources-open"));
}

} // namespace zelv
