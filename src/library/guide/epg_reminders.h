#pragma once

// The profile's guide reminders: at most 50, newest first, kept in the start-up's section state
// (a profile-sync reload refreshes it there) and in the profile's store. The reminder service
// waits for each start and shows the notification; this side decides what is on the list.
//
// Everything runs on the event loop; the service's calls are awaited one after another.

#include "models/epg_program.h"
#include "models/epg_reminder.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class EpgReminders final : public QObject {
    Q_OBJECT

public:
    EpgReminders(LibraryContext& ctx, LibraryProvider& lib);
    ~EpgReminders() override;

    // Newest first.
    const QList<EpgReminder>& epgReminders() const;

    // False when the programme has started or the service refuses; a reminder of the same
    // programme is replaced. Store and service errors reach the caller.
    QCoro::Task<bool> scheduleProgramReminder(MediaItem channel, EpgProgram program);
    // Also saves and notifies when the programme had no reminder.
    QCoro::Task<> cancelProgramReminder(MediaItem channel, EpgProgram program);
    // Cancels a reminded programme, else schedules it; answers whether it is reminded after.
    QCoro::Task<bool> toggleProgramReminder(MediaItem channel, EpgProgram program);
    bool isProgramReminded(const MediaItem& channel, const EpgProgram& program) const;

    // At start: the stored list without past reminders, handed to the service again. Errors
    // end it quietly; an unreadable list is left as stored.
    QCoro::Task<> hydrateEpgReminders();
    // After a profile-sync reload replaced the list: the service gets the new upcoming ones, and
    // those the sync removed never show. Errors end it quietly.
    QCoro::Task<> applySyncedReminders(QList<EpgReminder> before);

Q_SIGNALS:
    void remindersChanged();

private:
    // Hands the upcoming ones to the service and cancels the rest of `dropped`.
    QCoro::Task<> reschedule(QList<EpgReminder> upcoming, QList<EpgReminder> dropped);
    void setReminders(QList<EpgReminder> reminders);
    void changed();

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv
