#pragma once

// The platform lifecycle of the interface: leaving suspends the library's background work and
// playback (unless a picture-in-picture or mini window takes playback over), flushes the log
// and pushes pending profile changes; coming back resumes them and, after a real suspension
// with nothing open in the player, checks the profile sync after 5 s and refreshes the trackers
// after 14 s. Every suspension and resume makes older resume timers void.

#include "app/lifecycle/profile_auto_sync.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"

#include <chrono>
#include <functional>
#include <memory>

namespace zelv {

enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };

// What the lifecycle needs of playback and its picture-in-picture service; unset members read
// as "nothing open, no small window, not supported" and do nothing.
struct LifecyclePlayback {
    std::function<bool()> hasOpenItem{};
    // Picture-in-picture or the desktop mini window is showing.
    std::function<bool()> isInPip{};
    std::function<bool()> pipSupported{};
    // How long a hidden window waits for picture-in-picture to take over before it suspends.
    std::function<std::chrono::milliseconds()> backgroundSettleDelay{};
    std::function<void()> onAppBackgrounded{};
    std::function<void()> onAppForegrounded{};
};

struct AppLifecycleHooks {
    // The library's foreground switch (false flushes its writes and pauses its queue).
    std::function<void(bool)> setLibraryForeground{};
    // Re-locks the parental lock where it is set to lock on resume.
    std::function<void()> parentalOnResumed{};
    // Starts the trackers' refresh (rate-limited and queued by the library); not awaited.
    std::function<void()> refreshTrackers{};
    // Starts a flush of the diagnostics log.
    std::function<void()> flushLog{};
    // The platform's current state is hidden or paused.
    std::function<bool()> platformHidden{};
};

class AppLifecycle {
public:
    static constexpr std::chrono::seconds kTrackerRefreshDelay{14};

    AppLifecycle(TimerSource& timers, ProfileAutoSync& autoSync, AppLifecycleHooks hooks);
    ~AppLifecycle();

    void setPlayback(LifecyclePlayback playback);
    void onStateChanged(AppLifecycleState state);
    // On every playback notification: closing the small window while still hidden suspends.
    void onPlaybackChanged();
    // Cancels the resume timers and the settle timer (disposal).
    void cancelAll();

    bool suspended() const { return m_suspended; }
    bool pipSettling() const { return m_pipSettle->isActive(); }
    bool trackerRefreshArmed() const { return m_trackerTimer->isActive(); }

private:
    void suspendForBackground();
    void cancelResumeWork();
    bool inPip() const { return m_playback.isInPip && m_playback.isInPip(); }
    bool hasOpenItem() const { return m_playback.hasOpenItem && m_playback.hasOpenItem(); }

    ProfileAutoSync& m_autoSync;
    AppLifecycleHooks m_hooks;
    LifecyclePlayback m_playback;
    std::unique_ptr<LoopTimer> m_pipSettle;
    std::unique_ptr<LoopTimer> m_trackerTimer;
    int m_generation = 0;
    int m_trackerGeneration = 0;
    bool m_suspended = false;
    bool m_pipActive = false;
    TaskScope m_scope;
};

} // namespace zelv
