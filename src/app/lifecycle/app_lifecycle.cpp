/*
 * Folds the platform's state changes and playback notifications into suspend and resume steps for
 * the library, playback and profile sync. Leaving suspends at once, or after a settle timer when a
 * small window could still take playback over; each route ends in suspendForBackground, which
 * m_suspended keeps from running twice in a row. Returning clears that flag and may arm the
 * delayed tracker refresh, tied to its resume by a generation number.
 */
#include "app/lifecycle/app_lifecycle.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"

namespace zelv {

AppLifecycle::AppLifecycle(TimerSource& timers, ProfileAutoSync& autoSync, AppLifecycleHooks hooks)
    : m_autoSync(autoSync), m_hooks(std::move(hooks)), m_pipSettle(timers.newTimer([this] {
          // The small window took over meanwhile: playback goes on, nothing is suspended.
          if (!inPip()) suspendForBackground();
      })),
      m_trackerTimer(timers.newTimer([this] {
          if (m_trackerGeneration != m_generation) return;
          if (m_hooks.refreshTrackers) m_hooks.refreshTrackers();
      })) {}

AppLifecycle::~AppLifecycle() = default;

// Seeds m_pipActive from the new callbacks, so that the next onPlaybackChanged reacts to a change
// from now on and not to the former playback's state.
void AppLifecycle::setPlayback(LifecyclePlayback playback) {
    m_playback = std::move(playback);
    m_pipActive = inPip();
}

void AppLifecycle::onStateChanged(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused: {
        cancelResumeWork();
        m_pipSettle->stop();
        // Playing on in the small window: nothing to suspend.
        if (inPip()) return;
        const bool supported = m_playback.pipSupported && m_playback.pipSupported();
        // Waiting helps only when an open item could move to a small window. A paused state that
        // follows hidden starts the wait anew.
        if (!hasOpenItem() || !supported) {
            suspendForBackground();
            return;
        }
        const auto delay = m_playback.backgroundSettleDelay ? m_playback.backgroundSettleDelay()
                                                            : std::chrono::milliseconds(400);
        m_pipSettle->start(delay, false);
        return;
    }
    case AppLifecycleState::resumed: {
        m_pipSettle->stop();
        ++m_generation;
        const bool wasSuspended = m_suspended;
        m_suspended = false;
        if (m_hooks.setLibraryForeground) m_hooks.setLibraryForeground(true);
        if (m_playback.onAppForegrounded) m_playback.onAppForegrounded();
        if (m_hooks.parentalOnResumed) m_hooks.parentalOnResumed();
        // A return before the settle timer fires finds no suspension: with a 400 ms wait, coming
        // back after 300 ms arms nothing, though the foreground hooks above have run.
        const bool armResumeWork = wasSuspended && !hasOpenItem();
        m_autoSync.onResumed(armResumeWork);
        m_trackerTimer->stop();
        if (armResumeWork) {
            m_trackerGeneration = m_generation;
            m_trackerTimer->start(kTrackerRefreshDelay, false);
        }
        return;
    }
    case AppLifecycleState::detached:
    case AppLifecycleState::inactive:
        return;
    }
}

void AppLifecycle::onPlaybackChanged() {
    const bool now = inPip();
    if (now == m_pipActive) return;
    m_pipActive = now;
    // The small window was closed while the application stays in the background.
    if (!now && !m_suspended && m_hooks.platformHidden && m_hooks.platformHidden()) {
        m_pipSettle->stop();
        suspendForBackground();
    }
}

void AppLifecycle::suspendForBackground() {
    if (m_suspended || inPip()) return;
    // Set before the hooks run, so that a hook leading back here returns at the first check.
    m_suspended = true;
    ++m_generation;
    cancelResumeWork();
    m_autoSync.onSuspended();
    if (m_hooks.setLibraryForeground) m_hooks.setLibraryForeground(false);
    if (m_playback.onAppBackgrounded) m_playback.onAppBackgrounded();
    if (m_hooks.flushLog) m_hooks.flushLog();
    // Not awaited: the push goes on in m_scope after this method returns, and a failure is only
    // logged.
    m_scope.start(m_autoSync.flushPendingOnLeave(QStringLiteral("background")), [](std::exception_ptr error) {
        ZelvLog::w(u"sync", QStringLiteral("auto-sync leave failed reason=background"), errorText(error));
    });
}

void AppLifecycle::cancelResumeWork() {
    m_trackerTimer->stop();
    m_autoSync.cancelResumeCheck();
}

void AppLifecycle::cancelAll() {
    cancelResumeWork();
    m_pipSettle->stop();
}

} // namespace zelv
