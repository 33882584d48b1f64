#include "services/downloads/download_notification_service.h"

#include "base/log_hook.h"
#include "services/app_services/dbus_notifier.h"
#include "services/downloads/download_manager.h"

#include <QSet>

#include <cmath>

namespace zelv {

DownloadNotificationService::DownloadNotificationService(std::shared_ptr<Notifier> notifier)
    : m_notifier(std::move(notifier)) {}

void DownloadNotificationService::requestPermissionsIfNeeded() {
    if (m_notifier) return;
    m_notifier = DbusNotifier::forSessionBus();
    logI(u"downloads", u"notifications ready notifier=" + m_notifier->name());
}

QCoro::Task<> DownloadNotificationService::sync(const DownloadManager& manager,
                                                DownloadNotificationMessages messages) {
    requestPermissionsIfNeeded();
    const std::shared_ptr<Notifier> notifier = m_notifier;
    QSet<QString> present;
    const QList<DownloadTask> tasks = manager.tasks();
    for (const DownloadTask& task : tasks) {
        const QString key = notificationKey(task.id);
        present.insert(key);
        const auto shown = m_shown.constFind(key);
        const uint32_t id = shown == m_shown.cend() ? 0 : *shown;
        switch (task.status) {
        case DownloadStatus::queued:
        case DownloadStatus::downloading: {
            QString body = messages.queued;
            if (task.status == DownloadStatus::downloading)
                body = task.progress > 0 && messages.downloadingPercent
                           ? messages.downloadingPercent(int(std::lround(task.progress * 100)))
                           : messages.downloadingEllipsis;
            if (id && m_lastBody.value(key) == body) break;
            const uint32_t newId =
                co_await notifier->notify({.replacesId = id, .summary = task.item.title(), .body = body});
            m_lastBody.insert(key, body);
            if (newId) m_shown.insert(key, newId);
            break;
        }
        case DownloadStatus::paused:
            if (id) {
                m_shown.remove(key);
                m_lastBody.remove(key);
                co_await notifier->close(id);
            }
            break;
        case DownloadStatus::completed:
        case DownloadStatus::failed: {
            // Said once, and only for a task this run saw active.
            if (!id && !m_wasActive.contains(task.id)) break;
            m_shown.remove(key);
            m_lastBody.remove(key);
            m_wasActive.remove(task.id);
            const QString body =
                task.status == DownloadStatus::completed
                    ? messages.complete
                    : (messages.failedWithError ? messages.failedWithError(task.error) : task.error);
            co_await notifier->notify({.replacesId = id, .summary = task.item.title(), .body = body});
            break;
        }
        }
    }
    for (auto it = m_wasActive.begin(); it != m_wasActive.end();)
        it = present.contains(notificationKey(*it)) ? std::next(it) : m_wasActive.erase(it);
    const QStringList keys = m_shown.keys();
    for (const QString& key : keys) {
        if (present.contains(key)) continue;
        const uint32_t id = m_shown.take(key);
        m_lastBody.remove(key);
        co_await notifier->close(id);
    }
}

} // namespace zelv
