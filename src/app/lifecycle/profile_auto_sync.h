#pragma once

// Automatic profile sync: every syncable change schedules a sync after a delay that depends on
// urgency and on the last sync; every sync of the running application goes through syncNow,
// one after another, so a request that arrives while a sync runs waits for it, and costs
// nothing when that sync already carried its changes.

#include "base/date_time.h"
#include "foundation/async/liveness.h"
#include "foundation/async/shared_task.h"
#include "foundation/async/timer_source.h"

#include <functional>
#include <memory>
#include <optional>

#include <QString>

namespace zelv {

struct SyncFlags {
    // Take nothing back into the library after the sync (quit: nobody will see it).
    bool skipReload = false;
    // Don't wait for the home screen to settle, and never push only (leaving).
    bool skipRevealWait = false;
};

struct ProfileAutoSyncHooks {
    // The active profile syncs on open and has a configured back-end.
    std::function<bool()> enabled{};
    std::function<std::optional<DateTime>()> lastSyncAt{};
    // One sync: flush, sync with the remote, reload what changed.
    std::function<QCoro::Task<>(SyncFlags)> runSync{};
    // The library's pending writes (leaving flushes them whatever the sync settings).
    std::function<QCoro::Task<>()> flushWrites{};
};

class ProfileAutoSync {
public:
    static constexpr std::chrono::seconds kLongWait{45};
    static constexpr std::chrono::seconds kResumeCheckDelay{5};
    static constexpr std::chrono::seconds kResumeMinAge{600};
    static constexpr std::chrono::seconds kLeaveLimit{25};

    ProfileAutoSync(TimerSource& timers, ProfileAutoSyncHooks hooks);
    ~ProfileAutoSync();

    void scheduleAutoSync(bool urgent = false);
    // Waits for a running sync first, then syncs unless that one carried every pending change.
    SharedTask<> syncNow(SyncFlags flags = {});
    void cancelScheduled();
    // Leaving ("background" or "quit"): the library's writes are flushed whatever the sync
    // settings; with automatic sync on, a running sync is awaited (at most 25 s) and what is
    // still pending is synced (at most 25 s more). A time-out is logged, never thrown.
    QCoro::Task<> flushPendingOnLeave(QString reason);

    // The platform lifecycle: a resume after a suspension checks the profile after 5 s when the
    // last sync is 10 minutes old or there was none. Every suspension and resume makes older
    // resume timers void.
    void onSuspended();
    void onResumed(bool wasSuspended);
    // Cancels a resume check without counting as a suspension (hidden while in a small window).
    void cancelResumeCheck() { m_resumeTimer->stop(); }
    bool resumeCheckArmed() const { return m_resumeTimer->isActive(); }

    bool pending() const { return m_pending; }
    bool timerArmed() const { return m_timer->isActive(); }
    // The delay the next schedule would use.
    std::chrono::milliseconds currentDelay() const;
    bool syncInFlight() const { return m_inFlight.isValid() && !m_inFlight.isCompleted(); }

private:
    void onTimer();
    QCoro::Task<> runAfter(SharedTask<> previous, SyncFlags flags);
    QCoro::Task<> flushWrites();

    TimerSource& m_timers;
    ProfileAutoSyncHooks m_hooks;
    std::unique_ptr<LoopTimer> m_timer;
    std::unique_ptr<LoopTimer> m_resumeTimer;
    SharedTask<> m_inFlight;
    bool m_pending = false;
    bool m_urgent = false;
    int m_resumeGeneration = 0;
    int m_armedGeneration = 0;
    Liveness m_liveness;
};

// True when the task completed within the limit, false on time-out (the task goes on); its
// failure is passed on.
QCoro::Task<bool> completesWithin(SharedTask<> task, TimerSource& timers, std::chrono::milliseconds limit);

} // namespace zelv
