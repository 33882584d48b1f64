#pragma once

// The download manager of this build: it fetches files over the downloads scope's HTTP client
// into the profile's downloads folder, one task at a time, newest first in the list. A task
// writes "<id>.part" and renames it to its final name once the body is complete, so a half
// fetched file never counts as a copy. HLS playlists and torrents fail with a clear error (their
// downloaders are not part of this build); a failed task is queued again by enqueueing its item.

#include "base/owner_registry.h"
#include "foundation/async/task_scope.h"
#include "services/downloads/download_manager.h"

#include <QHash>

#include <cstdint>

namespace zelv {

class HttpBodyStream;

class HttpDownloadManager final : public DownloadManager {
public:
    // A body larger than this fails the task.
    static constexpr int64_t kMaxFileBytes = int64_t(64) * 1024 * 1024 * 1024;
    static inline const QString kPartSuffix = QStringLiteral(".part");

    HttpDownloadManager() = default;
    ~HttpDownloadManager() override;

    bool available() const override { return true; }
    void setHttpClient(HttpClientPtr client) override { m_http = std::move(client); }
    void onNetworkChanged() override;
    void setUnmeteredNetworkTest(std::function<bool()> test) override { m_unmetered = std::move(test); }
    void setTorrentService(std::shared_ptr<TorrentStreamService> service) override {
        m_torrents = std::move(service);
    }
    void setListener(const void* owner, std::function<void()> listener) override;
    void removeListener(const void* owner) override;
    QCoro::Task<DownloadTask> enqueue(MediaItem item, QString address) override;
    void setWifiOnly(bool wifiOnly) override;
    int activeCount() const override;
    bool waitingForWifi() const override { return m_waitingForWifi; }
    void syncItemProgress(const MediaItem& item, std::optional<Duration> duration, double progress,
                          bool notify) override;
    std::optional<MediaItem> bestDownloadItemFor(const MediaItem& item) const override;
    QList<MediaItem> completedItems() const override;
    QList<DownloadTask> tasks() const override { return m_tasks; }
    void restoreCompletedTasks(QList<MediaItem> items) override;
    void setDownloadsFolder(QString folder) override { m_folder = std::move(folder); }
    std::optional<QString> offlinePlayPathFor(const MediaItem& item) const override;
    QCoro::Task<> remove(QString taskId) override;

    // Stops every transfer; nothing starts afterwards.
    void dispose() override;

private:
    void pumpQueue();
    QCoro::Task<> runTask(QString taskId);
    DownloadTask* find(const QString& taskId);
    void setStatus(const QString& taskId, DownloadStatus status, const QString& error = {});
    void notifyListeners() const;
    QString finalPathFor(const DownloadTask& task) const;

    QList<DownloadTask> m_tasks;
    QString m_folder;
    OwnerRegistry<std::function<void()>> m_listeners;
    HttpClientPtr m_http;
    std::function<bool()> m_unmetered;
    std::shared_ptr<TorrentStreamService> m_torrents;
    bool m_wifiOnly = false;
    bool m_waitingForWifi = false;
    bool m_disposed = false;
    QString m_running;
    QHash<QString, std::shared_ptr<HttpBodyStream>> m_bodies;
    TaskScope m_scope;
};

} // namespace zelv
