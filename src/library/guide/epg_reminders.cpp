/*
 * Changes the reminder list, its saved copy and the waits in the reminder service together. The
 * list has no copy here: it is read from and written to the start-up's section state. Scheduling
 * asks the service first and changes the list afterwards, cancelling changes the list first, and
 * hydration and sync both cut the list to upcoming reminders and go through reschedule. After a
 * co_await the liveness token is read before a member is used again.
 */
#include "library/guide/epg_reminders.h"

#include "base/log_hook.h"
#include "foundation/async/change_notifier.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/startup/startup_theme.h"
#include "services/app_services/epg_reminder_service.h"
#include "storage/stores/library_store.h"

#include <QSet>

namespace zelv {

EpgReminders::EpgReminders(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

EpgReminders::~EpgReminders() = default;

const QList<EpgReminder>& EpgReminders::epgReminders() const {
    return m_lib.startup().sectionState().epgReminders;
}

void EpgReminders::setReminders(QList<EpgReminder> reminders) {
    m_lib.startup().sectionState().epgReminders = std::move(reminders);
}

void EpgReminders::changed() {
    Q_EMIT remindersChanged();
    m_ctx.notifier.notifyListeners();
}

bool EpgReminders::isProgramReminded(const MediaItem& channel, const EpgProgram& program) const {
    const QString key = EpgProgram::reminderKey(channel.id(), program);
    for (const EpgReminder& reminder : epgReminders())
        if (reminder.id() == key) return true;
    return false;
}

QCoro::Task<bool> EpgReminders::scheduleProgramReminder(MediaItem channel, EpgProgram program) {
    // A start equal to now counts as started.
    if (!program.start().isAfter(m_ctx.clock.now())) co_return false;
    const LivenessToken alive = m_lib.livenessToken();
    EpgReminderService& service = m_lib.reminders();
    co_await service.ensureInitialized();
    if (!alive) co_return false;
    const bool allowed = co_await service.requestPermissions();
    if (!alive || !allowed) co_return false;

    const EpgReminder reminder = EpgReminder::fromProgram(channel.title(), channel.id(), program);
    const QList<EpgReminder> before = epgReminders();
    const QList<EpgReminder> after = EpgReminder::withAdded(before, reminder, m_ctx.clock.now());
    // Those pushed out by the cap would still show: their waits go with them.
    QSet<QString> kept;
    // Compared by id, so a replaced reminder, whose id equals the new one's, does not land in cut
    // and its fresh wait is not cancelled.
    for (const EpgReminder& r : after)
        kept.insert(r.id());
    QList<EpgReminder> cut;
    for (const EpgReminder& r : before)
        if (!kept.contains(r.id()) && r.start().isAfter(m_ctx.clock.now())) cut.append(r);

    co_await service.schedule(reminder);
    if (!alive) co_return false;
    for (const EpgReminder& r : std::as_const(cut)) {
        co_await service.cancel(r);
        if (!alive) co_return false;
    }
    // The list and the store change only after the service took the reminder, so an error from
    // schedule or cancel leaves both untouched by this call.
    setReminders(after);
    co_await m_ctx.store.saveEpgReminders(after);
    if (!alive) co_return false;
    m_lib.noteSyncableChange(false);
    changed();
    co_return true;
}

QCoro::Task<> EpgReminders::cancelProgramReminder(MediaItem channel, EpgProgram program) {
    const LivenessToken alive = m_lib.livenessToken();
    const QString key = EpgProgram::reminderKey(channel.id(), program);
    QList<EpgReminder> kept;
    QList<EpgReminder> removed;
    for (const EpgReminder& reminder : epgReminders())
        (reminder.id() == key ? removed : kept).append(reminder);
    // Removed before the first co_await, so isProgramReminded can already answer false while the
    // service and the store are still busy.
    setReminders(kept);
    EpgReminderService& service = m_lib.reminders();
    for (const EpgReminder& reminder : std::as_const(removed)) {
        co_await service.cancel(reminder);
        if (!alive) co_return;
    }
    co_await m_ctx.store.saveEpgReminders(kept);
    if (!alive) co_return;
    m_lib.noteSyncableChange(false);
    changed();
}

QCoro::Task<bool> EpgReminders::toggleProgramReminder(MediaItem channel, EpgProgram program) {
    if (isProgramReminded(channel, program)) {
        co_await cancelProgramReminder(channel, program);
        co_return false;
    }
    co_return co_await scheduleProgramReminder(channel, program);
}

// The upcoming ones are handed over first; ids found among them are then skipped, so callers may
// pass whole old lists. With B upcoming and A and B dropped, A alone is cancelled.
QCoro::Task<> EpgReminders::reschedule(QList<EpgReminder> upcoming, QList<EpgReminder> dropped) {
    const LivenessToken alive = m_lib.livenessToken();
    EpgReminderService& service = m_lib.reminders();
    co_await service.ensureInitialized();
    if (!alive) co_return;
    co_await service.rescheduleAll(upcoming);
    if (!alive) co_return;
    // Past ones, those over the cap and those gone from the list: nothing of them may still show.
    QSet<QString> kept;
    for (const EpgReminder& r : std::as_const(upcoming))
        kept.insert(r.id());
    for (const EpgReminder& r : std::as_const(dropped)) {
        if (kept.contains(r.id())) continue;
        co_await service.cancel(r);
        if (!alive) co_return;
    }
}

QCoro::Task<> EpgReminders::applySyncedReminders(QList<EpgReminder> before) {
    const LivenessToken alive = m_lib.livenessToken();
    try {
        const QList<EpgReminder> synced = epgReminders();
        QList<EpgReminder> upcoming = EpgReminder::upcoming(synced, m_ctx.clock.now());
        setReminders(upcoming);
        // Both lists are needed: before holds what the sync removed, and synced holds what came
        // with it but is not upcoming.
        QList<EpgReminder> dropped = std::move(before);
        dropped.append(synced);
        co_await reschedule(std::move(upcoming), std::move(dropped));
        if (!alive) co_return;
        changed();
    } catch (...) {
        if (alive)
            logW(u"epg",
                 QStringLiteral("synced reminders not applied: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> EpgReminders::hydrateEpgReminders() {
    const LivenessToken alive = m_lib.livenessToken();
    try {
        QList<EpgReminder> stored;
        try {
            stored = co_await m_ctx.store.loadEpgReminders();
        } catch (const UnreadableSectionError& error) {
            // Not taken for none: nothing is saved over it.
            logW(u"epg", QStringLiteral("reminders unreadable, left as stored: ") + error.message());
            co_return;
        }
        if (!alive) co_return;
        setReminders(stored);
        QList<EpgReminder> upcoming = EpgReminder::upcoming(stored, m_ctx.clock.now());
        // Equal sizes mean that nothing was left out, so the store need not be written. With 5
        // stored and 2 of them past, the remaining 3 are saved.
        const bool dropped = upcoming.size() != stored.size();
        setReminders(upcoming);
        if (dropped) {
            co_await m_ctx.store.saveEpgReminders(upcoming);
            if (!alive) co_return;
        }
        // Runs even when nothing was dropped, since the service gets the whole list again at
        // start; stored brings along the past ones to be cancelled.
        co_await reschedule(upcoming, stored);
        if (!alive) co_return;
        changed();
    } catch (...) {
        if (alive)
            logW(u"epg", QStringLiteral("reminders not restored: ") + errorText(std::current_exception()));
    }
}

} // namespace zelv
