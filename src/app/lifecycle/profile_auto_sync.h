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

namespace zelv {

struct ProfileAutoSyncHooks {
    // The active profile syncs on open and has a configured back-end.
    std::function<bool()> enabled{};
    std::function<std::optional<DateTime>()> lastSyncAt{};
    // One sync: flush, sync with the remote, reload what changed.
    std::function<QCoro::Task<>()> runSync{};
};

class ProfileAutoSync {
public:
    static constexpr std::chrono::seconds kLongWait{45};
    static constexpr std::chrono::seconds kResumeCheckDelay{5};
    static constexpr std::chrono::seconds kResumeMinAge{600};

    ProfileAutoSync(TimerSource& timers, ProfileAutoSyncHooks hooks);
    ~ProfileAutoSync();

    void scheduleAutoSync(bool urgent = false);
    // Waits for a running sync first, then syncs unless that one carried every pending change.
    SharedTask<> syncNow();
    void cancelScheduled();

    // The platform lifecycle: a resume after a suspension checks the profile after 5 s when the
    // last sync is 10 minutes old or there was none. Every suspension and resume makes older
    // resume timers void.
    void onSuspended();
    void onResumed(bool wasSuspended);

    bool pending() const { return m_pending; }
    bool timerArmed() const { return m_timer->isActive(); }
    // The delay the next schedule would use.
    std::chrono::milliseconds currentDelay() const;
    bool syncInFlight() const { return m_inFlight.isValid() && !m_inFlight.isCompleted(); }

private:
    void onTimer();
    QCoro::Task<> runAfter(SharedTask<> previous);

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

} // namespace zelv
