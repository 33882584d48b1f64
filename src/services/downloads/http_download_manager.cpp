#include "services/downloads/http_download_manager.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/network/http_client.h"
#include "foundation/network/network_errors.h"
#include "models/torrents/torrent_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace zelv {

HttpDownloadManager::~HttpDownloadManager() {
    dispose();
}

void HttpDownloadManager::dispose() {
    m_disposed = true;
    m_scope.dispose();
    for (const std::shared_ptr<HttpBodyStream>& body : std::as_const(m_bodies))
        if (body) body->cancel();
    m_bodies.clear();
}

void HttpDownloadManager::setListener(const void* owner, std::function<void()> listener) {
    m_listeners.remove(owner);
    if (listener) m_listeners.add(owner, std::move(listener));
}

void HttpDownloadManager::removeListener(const void* owner) {
    m_listeners.remove(owner);
}

void HttpDownloadManager::notifyListeners() const {
    m_listeners.notify();
}

DownloadTask* HttpDownloadManager::find(const QString& taskId) {
    for (DownloadTask& task : m_tasks)
        if (task.id == taskId) return &task;
    return nullptr;
}

int HttpDownloadManager::activeCount() const {
    return int(std::count_if(m_tasks.cbegin(), m_tasks.cend(),
                             [](const DownloadTask& t) { return isActiveDownload(t.status); }));
}

void HttpDownloadManager::setWifiOnly(bool wifiOnly) {
    m_wifiOnly = wifiOnly;
    pumpQueue();
}

void HttpDownloadManager::onNetworkChanged() {
    pumpQueue();
}

QCoro::Task<DownloadTask> HttpDownloadManager::enqueue(MediaItem item, QString address) {
    if (!isEligible(item, address)) throw ZelvError(kNotDownloadableMessage);
    if (m_disposed) throw ZelvError(QStringLiteral("The download manager has stopped"));
    for (const DownloadTask& task : std::as_const(m_tasks))
        if (task.item.id() == item.id() && task.status != DownloadStatus::failed) co_return task;
    // A failed task of the item makes way for the new one: the list holds one task per item.
    m_tasks.removeIf([&](const DownloadTask& t) {
        return t.item.id() == item.id() && t.status == DownloadStatus::failed;
    });
    DownloadTask task;
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    task.item = std::move(item);
    task.remoteUrl = address.trimmed();
    task.status = DownloadStatus::queued;
    m_tasks.prepend(task);
    logI(u"downloads", u"queued " + task.id + u" for " + task.item.id());
    notifyListeners();
    pumpQueue();
    co_return task;
}

void HttpDownloadManager::pumpQueue() {
    if (m_disposed || !m_running.isEmpty()) return;
    // The oldest queued task goes first: the list is newest first.
    const auto next = std::find_if(m_tasks.crbegin(), m_tasks.crend(),
                                   [](const DownloadTask& t) { return t.status == DownloadStatus::queued; });
    if (next == m_tasks.crend()) {
        if (m_waitingForWifi) {
            m_waitingForWifi = false;
            notifyListeners();
        }
        return;
    }
    bool allowed = true;
    if (m_wifiOnly && m_unmetered) {
        try {
            allowed = m_unmetered();
        } catch (...) {
            // A network that can't be asked about does not hold the queue.
            allowed = true;
        }
    }
    if (m_waitingForWifi != !allowed) {
        m_waitingForWifi = !allowed;
        notifyListeners();
    }
    if (!allowed) return;
    m_running = next->id;
    m_scope.start(runTask(next->id), [](std::exception_ptr error) {
        logW(u"downloads", u"transfer ended with " + errorText(error));
    });
}

void HttpDownloadManager::setStatus(const QString& taskId, DownloadStatus status, const QString& error) {
    DownloadTask* task = find(taskId);
    if (!task) return;
    task->status = status;
    task->error = error;
    if (status == DownloadStatus::failed) logW(u"downloads", u"failed " + taskId + u": " + error);
    notifyListeners();
}

QString HttpDownloadManager::finalPathFor(const DownloadTask& task) const {
    // The address's own extension when it is a plain one, so players know the container.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    QString suffix = QFileInfo(QUrl(task.remoteUrl).path()).suffix().toLower();
    if (!plain.match(suffix).hasMatch()) suffix = QStringLiteral("bin");
    return m_folder + u'/' + task.id + u'.' + suffix;
}

QCoro::Task<> HttpDownloadManager::runTask(QString taskId) {
    const LivenessToken alive = m_scope.token();
    const auto finish = [this, taskId] {
        if (m_running == taskId) m_running.clear();
        pumpQueue();
    };
    DownloadTask* task = find(taskId);
    if (!task) {
        finish();
        co_return;
    }
    if (task->item.origin() == MediaOrigin::torrent || looksLikeTorrentPlayUrl(task->remoteUrl)) {
        setStatus(taskId, DownloadStatus::failed,
                  QStringLiteral("Torrent downloads are not available in this build"));
        finish();
        co_return;
    }
    if (QUrl(task->remoteUrl).path().toLower().endsWith(u".m3u8")) {
        setStatus(taskId, DownloadStatus::failed,
                  QStringLiteral("HLS downloads are not available in this build"));
        finish();
        co_return;
    }
    if (m_folder.isEmpty() || !m_http || !QDir().mkpath(m_folder)) {
        setStatus(taskId, DownloadStatus::failed, QStringLiteral("The downloads folder can't be written"));
        finish();
        co_return;
    }
    task->status = DownloadStatus::downloading;
    task->progress = 0;
    task->receivedBytes = 0;
    task->totalBytes.reset();
    task->error.clear();
    notifyListeners();

    const QString finalPath = finalPathFor(*task);
    const QString partPath = finalPath + kPartSuffix;
    HttpRequest request = HttpRequest::get(QUrl(task->remoteUrl));
    for (const auto& [name, value] : task->item.httpHeaders())
        request.headers.set(name, value);
    request.context = request.context.withLabel(QStringLiteral("download"));
    QString failure;
    try {
        const HttpResponse response = co_await m_http->send(request);
        if (!alive) co_return;
        if (!response.body) throw ZelvError(QStringLiteral("The server sent no file"));
        if (response.statusCode < 200 || response.statusCode > 299) {
            if (response.body) response.body->cancel();
            throw ZelvError(u"HTTP " + QString::number(response.statusCode));
        }
        if (response.contentLength && *response.contentLength > kMaxFileBytes)
            throw ZelvError(QStringLiteral("The file is too large"));
        if (DownloadTask* t = find(taskId)) t->totalBytes = response.contentLength;
        m_bodies.insert(taskId, response.body);
        QFile part(partPath);
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ZelvError(u"Can't write the file: " + part.errorString());
        int64_t received = 0;
        int lastPercent = -1;
        while (true) {
            std::optional<QByteArray> chunk = co_await response.body->next();
            if (!alive) co_return;
            DownloadTask* current = find(taskId);
            if (!current) {
                // Removed meanwhile: its half file goes with it.
                part.close();
                QFile::remove(partPath);
                m_bodies.remove(taskId);
                finish();
                co_return;
            }
            if (!chunk) break;
            received += chunk->size();
            if (received > kMaxFileBytes) throw ZelvError(QStringLiteral("The file is too large"));
            if (part.write(*chunk) != chunk->size())
                throw ZelvError(u"Can't write the file: " + part.errorString());
            current->receivedBytes = received;
            if (current->totalBytes && *current->totalBytes > 0) {
                current->progress = std::clamp(double(received) / double(*current->totalBytes), 0.0, 1.0);
                const int percent = int(std::floor(current->progress * 100));
                if (percent != lastPercent) {
                    lastPercent = percent;
                    notifyListeners();
                }
            }
        }
        m_bodies.remove(taskId);
        if (!part.flush()) throw ZelvError(u"Can't write the file: " + part.errorString());
        part.close();
        DownloadTask* done = find(taskId);
        if (!done) {
            QFile::remove(partPath);
            finish();
            co_return;
        }
        if (done->totalBytes && received != *done->totalBytes)
            throw ZelvError(QStringLiteral("The transfer ended early"));
        QFile::remove(finalPath);
        if (!QFile::rename(partPath, finalPath)) throw ZelvError(QStringLiteral("Can't write the file"));
        done->localPath = finalPath;
        done->progress = 1;
        done->status = DownloadStatus::completed;
        logI(u"downloads", u"completed " + taskId + u" (" + QString::number(received) + u" bytes)");
        notifyListeners();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!alive) co_return;
    if (!failure.isEmpty()) {
        m_bodies.remove(taskId);
        QFile::remove(partPath);
        setStatus(taskId, DownloadStatus::failed, failure);
    }
    finish();
}

void HttpDownloadManager::syncItemProgress(const MediaItem& item, std::optional<Duration> duration,
                                           double progress, bool notify) {
    const double clamped = std::clamp(progress, 0.0, 1.0);
    bool changed = false;
    for (DownloadTask& task : m_tasks) {
        if (!task.matches(item)) continue;
        const std::optional<Duration> newDuration = duration ? duration : task.item.duration();
        if (task.item.progress() == clamped && task.item.duration() == newDuration) continue;
        task.item = task.item.copyWith({.duration = newDuration, .progress = clamped});
        changed = true;
    }
    if (changed && notify) notifyListeners();
}

std::optional<MediaItem> HttpDownloadManager::bestDownloadItemFor(const MediaItem& item) const {
    const std::optional<DownloadTask> task = bestTaskFor(m_tasks, item);
    if (!task) return std::nullopt;
    return task->item;
}

QList<MediaItem> HttpDownloadManager::completedItems() const {
    QList<MediaItem> out;
    for (const DownloadTask& task : m_tasks)
        if (task.status == DownloadStatus::completed) out.append(task.asLocalItem());
    return out;
}

void HttpDownloadManager::restoreCompletedTasks(QList<MediaItem> items) {
    QSet<QString> seen;
    for (const DownloadTask& t : std::as_const(m_tasks))
        seen.insert(t.id);
    for (const MediaItem& stored : items) {
        std::optional<DownloadTask> task = DownloadTask::fromCompletedItem(stored);
        if (!task || seen.contains(task->id)) continue;
        seen.insert(task->id);
        task->progress = 1;
        m_tasks.append(*task);
    }
}

std::optional<QString> HttpDownloadManager::offlinePlayPathFor(const MediaItem& item) const {
    if (std::optional<QString> own = localPlayPathOf(item)) return own;
    const std::optional<DownloadTask> task = bestTaskFor(m_tasks, item, true);
    if (!task) return std::nullopt;
    return localPlayPathOf(task->asLocalItem());
}

QCoro::Task<> HttpDownloadManager::remove(QString taskId) {
    DownloadTask* task = find(taskId);
    if (!task) co_return;
    const DownloadTask removed = *task;
    m_tasks.removeIf([&](const DownloadTask& t) { return t.id == taskId; });
    if (const std::shared_ptr<HttpBodyStream> body = m_bodies.take(taskId)) body->cancel();
    if (m_running == taskId) {
        // The transfer sees its task gone at its next chunk and deletes its half file.
        m_running.clear();
    }
    deleteDownloadFile(removed, m_folder);
    notifyListeners();
    pumpQueue();
}

} // namespace zelv
