#include "services/downloads/download_notification_service.h"

#include "base/log_hook.h"
#include "services/app_services/dbus_notifier.h"
#include "services/downloads/download_manager.h"

#include "models/media_item.h"

#include <QRegularExpression>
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

namespace {

bool isBareEpisodeTitle(const QString& title) {
    static const QRegularExpression bare(QStringLiteral("^(episode|\u00e9pisode|ep)\\s*\\d*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return bare.match(title.trimmed()).hasMatch();
}

} // namespace

QString DownloadNotificationService::titleFor(const MediaItem& item) {
    const bool numbered = item.seasonNumber() || item.episodeNumber();
    const QString code = numbered ? QStringLiteral("S%1E%2")
                                        .arg(item.seasonNumber().value_or(1), 2, 10, QLatin1Char('0'))
                                        .arg(item.episodeNumber().value_or(0), 2, 10, QLatin1Char('0'))
                                  : QString();
    const bool episode = item.isEpisode() || numbered;
    QString series;
    const QString subtitle = item.subtitle().value_or(QString());
    if (const qsizetype cut = subtitle.indexOf(u" \u00b7 "); cut >= 0) {
        const QString head = subtitle.left(cut).trimmed();
        if (!head.isEmpty() && !isBareEpisodeTitle(head)) series = head;
    }
    if (episode && !series.isEmpty()) return code.isEmpty() ? series : code + u" \u00b7 " + series;
    if (!episode || code.isEmpty()) return item.title();
    const QString title = item.title().trimmed();
    return isBareEpisodeTitle(title) ? code : code + u" \u00b7 " + title;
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
            const bool running = task.status == DownloadStatus::downloading;
            const int percent = int(std::lround(std::clamp(task.progress, 0.0, 1.0) * 100));
            const QString detail = task.detail.trimmed();
            const auto last = m_lastPercent.constFind(key);
            if (last != m_lastPercent.cend()) {
                if (*last == percent && id && running && detail.isEmpty()) break;
                // Small steps wait: 0 → 3 shows, 3 → 6 does not, anything → 100 does.
                if (running && std::abs(percent - *last) < 5 && percent != 100 && *last != 0) break;
            }
            QString body;
            if (running)
                body = !detail.isEmpty()             ? detail + u" \u00b7 " + QString::number(percent) + u'%'
                       : messages.downloadingPercent ? messages.downloadingPercent(percent)
                                                     : messages.downloadingEllipsis;
            else
                body = !detail.isEmpty() ? detail : messages.queued;
            m_lastPercent.insert(key, percent);
            if (id && m_lastBody.value(key) == body) break;
            const uint32_t newId =
                co_await notifier->notify({.replacesId = id, .summary = titleFor(task.item), .body = body});
            m_lastBody.insert(key, body);
            if (newId) m_shown.insert(key, newId);
            break;
        }
        case DownloadStatus::paused:
            co_await cancel(task.id);
            break;
        case DownloadStatus::completed:
        case DownloadStatus::failed: {
            // Said once, and only for a task this run saw active.
            if (!id && !m_wasActive.contains(task.id)) break;
            m_shown.remove(key);
            m_lastBody.remove(key);
            m_lastPercent.remove(key);
            m_wasActive.remove(task.id);
            const QString error = task.error.trimmed();
            const QString body = task.status == DownloadStatus::completed ? messages.complete
                                 : error.isEmpty()                        ? messages.failed
                                 : messages.failedWithError               ? messages.failedWithError(error)
                                                                          : error;
            co_await notifier->notify({.replacesId = id, .summary = titleFor(task.item), .body = body});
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
        m_lastPercent.remove(key);
        co_await notifier->close(id);
    }
}

QCoro::Task<> DownloadNotificationService::cancel(QString taskId) {
    const QString key = notificationKey(taskId);
    m_lastPercent.remove(key);
    m_lastBody.remove(key);
    // A paused task is no longer active: it says nothing when it ends later.
    m_wasActive.remove(taskId);
    const uint32_t id = m_shown.take(key);
    if (!id) co_return;
    requestPermissionsIfNeeded();
    const std::shared_ptr<Notifier> notifier = m_notifier;
    try {
        co_await notifier->close(id);
    } catch (const std::exception& e) {
        logW(u"downloads", u"notification not closed: " + QString::fromUtf8(e.what()));
    }
}

} // namespace zelv
