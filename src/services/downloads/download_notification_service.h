#pragma once

// Mirrors the download list into desktop notifications, one per task: a running or queued task
// shows its progress, a finished or failed one that was active in this run says so once, and a
// paused or removed task's notification goes away. The notifications go through the same notifier as guide
// reminders (the session bus's server, or a recording one in tests).

#include "services/app_services/notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace zelv {

class DownloadManager;

struct DownloadNotificationMessages {
    // A queued task without a status line ("Waiting…").
    QString queued{};
    QString complete{};
    std::function<QString(int percent)> downloadingPercent{};
    QString downloadingEllipsis{};
    std::function<QString(const QString& error)> failedWithError{};
    // A failure without a text.
    QString failed{};
};

class MediaItem;

class DownloadNotificationService {
public:
    // None: the session bus's notification server, looked up at the first use.
    explicit DownloadNotificationService(std::shared_ptr<Notifier> notifier = nullptr);

    // Sets up the notifier; the desktop asks no permission for notifications.
    void requestPermissionsIfNeeded();
    // The task was queued or running when the manager reported a change: it says how it ended
    // even when it ended between two passes.
    void noteActive(const QString& taskId) { m_wasActive.insert(taskId); }
    // One pass over the manager's tasks. Throws NotifierError when the server refuses.
    QCoro::Task<> sync(const DownloadManager& manager, DownloadNotificationMessages messages);
    // Forgets the task and takes its notification away; a server that refuses is ignored.
    QCoro::Task<> cancel(QString taskId);

    // The notification's title: "S01E05 · Series" for an episode whose subtitle names its series,
    // "S01E03" for a bare "Episode 3", else the code and title, or the title alone.
    static QString titleFor(const MediaItem& item);

    // The notification id of a task ("download:" and its id).
    static QString notificationKey(const QString& taskId) { return u"download:" + taskId; }
    // The server ids of the shown notifications, by key.
    const QHash<QString, uint32_t>& shownIds() const { return m_shown; }

private:
    std::shared_ptr<Notifier> m_notifier;
    QHash<QString, uint32_t> m_shown; // active notifications
    QHash<QString, QString> m_lastBody;
    // The percent last shown, by key: a running task is shown again only 5 points on.
    QHash<QString, int> m_lastPercent;
    QSet<QString> m_wasActive; // task ids
};

} // namespace zelv
