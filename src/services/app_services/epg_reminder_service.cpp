/*
 * Keeps the waiting reminders in a map and arms one timer for the earliest start. schedule and
 * cancel change the map and re-arm; when the timer fires, onTimer takes out what is due, starts
 * show for each one that is not too late, and arms again. show and cancel take turns on a
 * one-permit semaphore, and share m_shown, where show leaves the server's id that cancel needs for
 * closing. Both may be suspended when the service goes, so they work on local copies and check a
 * liveness token before touching members again.
 */
#include "services/app_services/epg_reminder_service.h"

#include "base/log_hook.h"
#include "foundation/async/async_semaphore.h"
#include "foundation/async/timer_source.h"
#include "foundation/network/network_errors.h"
#include "services/app_services/dbus_notifier.h"

#include <algorithm>
#include <vector>

namespace zelv {

namespace {

// Holds the one notifier slot until the call is over, also when it throws.
class CallSlot {
public:
    // Takes over a permit that was already acquired and only gives it back, so it must be built
    // after acquire() has completed.
    explicit CallSlot(std::shared_ptr<AsyncSemaphore> calls) : m_calls(std::move(calls)) {}
    ~CallSlot() { m_calls->release(); }
    CallSlot(const CallSlot&) = delete;
    CallSlot& operator=(const CallSlot&) = delete;

private:
    std::shared_ptr<AsyncSemaphore> m_calls;
};

QString describe(const EpgReminder& reminder) {
    return QStringLiteral("id=") + QString::number(reminder.notificationId()) + QStringLiteral(" start=") +
           reminder.start().toUtc().toIsoString();
}

} // namespace

EpgReminderService::EpgReminderService(std::shared_ptr<Notifier> notifier, TimerSource& timers,
                                       const Clock& clock)
    : m_notifier(std::move(notifier)), m_clock(clock), m_calls(std::make_shared<AsyncSemaphore>(1)) {
    m_timer = timers.newTimer([this] { onTimer(); }, TimerPrecision::Precise);
}

// Defined here because the header only forward-declares LoopTimer, and unique_ptr needs the
// complete type to delete it.
EpgReminderService::~EpgReminderService() = default;

EpgReminderService& EpgReminderService::instance() {
    // Never destroyed: reminders wait until the very end of the process, and nothing of the
    // bus connection may be torn down after the application object is gone.
    static EpgReminderService* service =
        new EpgReminderService(nullptr, TimerSource::system(), Clock::system());
    return *service;
}

DesktopNotification EpgReminderService::notificationFor(const EpgReminder& reminder, uint32_t replacesId) {
    return DesktopNotification{
        .replacesId = replacesId,
        .summary = reminder.programTitle(),
        .body = kBodyPrefix + reminder.channelTitle(),
    };
}

std::shared_ptr<Notifier> EpgReminderService::sharedNotifier() {
    // May run before ensureInitialized, which then finds the notifier set and keeps it, so both
    // use the same connection.
    if (!m_notifier) m_notifier = DbusNotifier::forSessionBus();
    return m_notifier;
}

QCoro::Task<> EpgReminderService::ensureInitialized() {
    if (m_initialized) co_return;
    m_initialized = true;
    if (!m_notifier) m_notifier = DbusNotifier::forSessionBus();
    logI(u"epg", QStringLiteral("reminders ready notifier=") + m_notifier->name());
}

QCoro::Task<bool> EpgReminderService::requestPermissions() {
    co_await ensureInitialized();
    co_return true;
}

QCoro::Task<> EpgReminderService::schedule(EpgReminder reminder) {
    co_await ensureInitialized();
    if (!reminder.start().isAfter(m_clock.now())) co_return;
    m_pending.insert_or_assign(reminder.notificationId(), reminder);
    arm();
}

QCoro::Task<> EpgReminderService::rescheduleAll(QList<EpgReminder> reminders) {
    co_await ensureInitialized();
    // Goes one by one, and leaves waiting reminders that are not in the list as they are. The
    // references stay valid across the awaits because the list is a by-value parameter, kept in
    // the coroutine's frame.
    for (const EpgReminder& reminder : std::as_const(reminders)) {
        if (reminder.start().isAfter(m_clock.now()))
            co_await schedule(reminder);
        else
            co_await cancel(reminder);
    }
}

QCoro::Task<> EpgReminderService::cancel(EpgReminder reminder) {
    co_await ensureInitialized();
    const int32_t number = reminder.notificationId();
    if (m_pending.erase(number)) arm();
    // After a showing still under way, so that what it showed is what is closed.
    const LivenessToken alive = m_scope.token();
    // Copied to locals so that the semaphore and the notifier outlive the service if it is
    // destroyed during the waits below.
    const std::shared_ptr<AsyncSemaphore> calls = m_calls;
    const std::shared_ptr<Notifier> notifier = m_notifier;
    co_await calls->acquire();
    CallSlot slot(calls);
    if (!alive) co_return;
    const auto shown = m_shown.constFind(number);
    if (shown == m_shown.cend()) co_return;
    const uint32_t serverId = *shown;
    // Forgotten before the close is awaited: isShown turns false at once, and no iterator into
    // m_shown is used after a suspension, when the table may have changed.
    m_shown.erase(shown);
    co_await notifier->close(serverId);
}

QList<EpgReminder> EpgReminderService::pending() const {
    QList<EpgReminder> out;
    out.reserve(qsizetype(m_pending.size()));
    for (const auto& entry : m_pending)
        out.append(entry.second);
    // The map runs by notification number, so with a stable sort reminders of equal start stay in
    // number order.
    std::stable_sort(out.begin(), out.end(), [](const EpgReminder& a, const EpgReminder& b) {
        return a.start().isBefore(b.start());
    });
    return out;
}

void EpgReminderService::arm() {
    if (m_pending.empty()) {
        m_timer->stop();
        return;
    }
    DateTime earliest = m_pending.begin()->second.start();
    for (const auto& entry : m_pending)
        earliest = std::min(earliest, entry.second.start());
    // Rounded up, so the timer never fires before the start; re-armed at least every minute
    // against suspends and clock changes, which the loop's timers don't follow.
    const int64_t waitMicros = earliest.micros() - m_clock.now().micros();
    // For example, 1500 µs gives (1500 + 999) / 1000 = 2 ms, a start already past gives 0, and one
    // ten minutes away gives 60000 instead of 600000. A wake cut short this way finds nothing due
    // in onTimer, which simply arms the next wait.
    const int64_t waitMillis = std::clamp<int64_t>((waitMicros + 999) / 1000, 0, kMaxTimerWait.count());
    m_timer->start(std::chrono::milliseconds(waitMillis), false);
}

void EpgReminderService::onTimer() {
    const DateTime now = m_clock.now();
    std::vector<EpgReminder> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // A start equal to now counts as due, matching schedule, which takes only starts after
        // now.
        if (it->second.start().isAfter(now)) {
            ++it;
            continue;
        }
        due.push_back(it->second);
        // Taken out before anything is shown, so the arm() at the end looks only at reminders
        // still in the future.
        it = m_pending.erase(it);
    }
    std::stable_sort(due.begin(), due.end(), [](const EpgReminder& a, const EpgReminder& b) {
        return a.start().isBefore(b.start());
    });
    const int64_t lateLimitMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(kLateShowLimit).count();
    for (const EpgReminder& reminder : due) {
        const int64_t lateMicros = now.micros() - reminder.start().micros();
        // Exactly five minutes late is still shown. The log gives whole minutes: 450000000 µs late
        // reads as lateMin=7.
        if (lateMicros > lateLimitMicros) {
            logI(u"epg", QStringLiteral("reminder missed while asleep, not shown ") + describe(reminder) +
                             QStringLiteral(" lateMin=") + QString::number(lateMicros / 60000000));
            continue;
        }
        // Started without waiting, so a slow notifier holds up neither the loop nor the next
        // arm(); a failure ends in the log and the other reminders go on.
        m_scope.start(show(reminder), [reminder](std::exception_ptr error) {
            logW(u"epg", QStringLiteral("reminder not shown ") + describe(reminder) + QStringLiteral(": ") +
                             errorText(error));
        });
    }
    arm();
}

QCoro::Task<> EpgReminderService::show(EpgReminder reminder) {
    const LivenessToken alive = m_scope.token();
    const std::shared_ptr<AsyncSemaphore> calls = m_calls;
    const std::shared_ptr<Notifier> notifier = m_notifier;
    co_await calls->acquire();
    CallSlot slot(calls);
    if (!alive) co_return;
    const int32_t number = reminder.notificationId();
    // The old id is looked up only once the permit is held, so an earlier showing of the same
    // reminder has already stored its id and gets replaced; 0 means there is nothing to replace.
    const uint32_t serverId = co_await notifier->notify(notificationFor(reminder, m_shown.value(number, 0)));
    // The service may have gone during the notify call, and m_shown with it.
    if (!alive) co_return;
    // An id of 0 is not recorded, so isShown does not turn true for it and cancel has nothing to
    // close.
    if (serverId != 0) m_shown.insert(number, serverId);
    logI(u"epg", QStringLiteral("reminder shown ") + describe(reminder));
}

} // namespace zelv
