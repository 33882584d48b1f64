#pragma once

// Turns guide reminders into desktop notifications: the programme's title and "Starting now on
// <channel>" at its start. The freedesktop server shows notifications but can't hold them back,
// so the waiting happens here, on one timer of the timer source, measured against the injected
// clock. The timer never waits more than a minute: a suspend or a clock change moves a reminder
// by a minute at most, and one that fell due while the machine slept is shown at wake only
// within five minutes of its start (later it is dropped and logged).
//
// A reminder's notification number (EpgReminder::notificationId) is its identity: scheduling
// the same reminder again replaces the waiting one, and showing it again replaces the shown one
// (the server's replaces_id). Calls to the notifier go one at a time, so a cancel that follows a
// showing closes what was shown.
//
// The program has one service (instance()); the library holds it and drives it from its guide
// operations. Everything runs on the event loop.

#include "base/date_time.h"
#include "foundation/async/task_scope.h"
#include "models/epg_reminder.h"
#include "services/app_services/notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

namespace zelv {

class AsyncSemaphore;
class LoopTimer;
class TimerSource;

class EpgReminderService {
public:
    static constexpr std::chrono::milliseconds kMaxTimerWait{60000};
    static constexpr std::chrono::minutes kLateShowLimit{5};
    static inline const QString kBodyPrefix = QStringLiteral("Starting now on ");

    // A null notifier takes the session bus's at initialisation.
    EpgReminderService(std::shared_ptr<Notifier> notifier, TimerSource& timers, const Clock& clock);
    ~EpgReminderService();
    EpgReminderService(const EpgReminderService&) = delete;
    EpgReminderService& operator=(const EpgReminderService&) = delete;

    // The program's service: system timers and clock, the session bus's notifier (the logged
    // no-op without a bus), connected at the first operation. Made at its first use, on the
    // event loop; it lives as long as the process.
    static EpgReminderService& instance();

    // The notification of a reminder: its programme title, "Starting now on <channel>".
    static DesktopNotification notificationFor(const EpgReminder& reminder, uint32_t replacesId = 0);

    // Once: connects the notifier when none was given, and notes it in the log. A launch from a notification
    // can't happen here (a tap does nothing), so there is nothing to open.
    QCoro::Task<> ensureInitialized();
    // Initialises; this host asks nobody: always true.
    QCoro::Task<bool> requestPermissions();
    // Waits for its start; a start that is not after now schedules nothing.
    QCoro::Task<> schedule(EpgReminder reminder);
    // In list order: one whose start is not after now is cancelled, any other scheduled.
    QCoro::Task<> rescheduleAll(QList<EpgReminder> reminders);
    // Stops its wait, or closes its notification when it was shown.
    QCoro::Task<> cancel(EpgReminder reminder);

    // The reminders waiting, by start.
    QList<EpgReminder> pending() const;
    bool isShown(const EpgReminder& reminder) const { return m_shown.contains(reminder.notificationId()); }
    // Null before initialisation when the session bus's is taken.
    const Notifier* notifier() const { return m_notifier.get(); }
    // The notifier for the program's other notifications (downloads): the given one, else the
    // session bus's (taken now when it was not yet).
    std::shared_ptr<Notifier> sharedNotifier();

private:
    void arm();
    void onTimer();
    QCoro::Task<> show(EpgReminder reminder);

    std::shared_ptr<Notifier> m_notifier;
    const Clock& m_clock;
    std::unique_ptr<LoopTimer> m_timer;
    // By notification number.
    std::map<int32_t, EpgReminder> m_pending;
    // Notification number -> the server's id of the shown notification.
    QHash<int32_t, uint32_t> m_shown;
    // One notifier call at a time; shared with the calls still running when the service goes.
    std::shared_ptr<AsyncSemaphore> m_calls;
    bool m_initialized = false;
    TaskScope m_scope;
};

} // namespace zelv
