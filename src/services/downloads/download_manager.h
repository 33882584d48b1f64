#pragma once

// What the library uses of the offline download manager until it is built: its HTTP client
// (the downloads scope), the network-change hook, the torrent bridge, a change listener and the
// enqueueing of one item. The unavailable manager keeps what it is given and downloads nothing.

#include "base/owner_registry.h"
#include "foundation/network/http_client.h"
#include "models/downloads/download_task.h"
#include "models/media_item.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelv {

class TorrentStreamService;

// The trimmed play address of an item of origin download or kind local when it is neither http(s)
// nor a torrent and the file exists.
std::optional<QString> localPlayPathOf(const MediaItem& item);

class DownloadManager : public ServiceAvailability {
public:
    virtual void setHttpClient(HttpClientPtr client) = 0;
    virtual void onNetworkChanged() = 0;
    virtual void setUnmeteredNetworkTest(std::function<bool()> test) = 0;
    virtual void setTorrentService(std::shared_ptr<TorrentStreamService> service) = 0;
    // One listener per owner; called on every change of the download list.
    virtual void setListener(const void* owner, std::function<void()> listener) = 0;
    virtual void removeListener(const void* owner) = 0;
    // Queues the item (a catch-up recording, a title); false when it was not queued.
    virtual QCoro::Task<bool> enqueueDownload(MediaItem item) = 0;
    // The watched progress of an item reaches its download task (none without one).
    virtual void syncItemProgress(const MediaItem& item, std::optional<Duration> duration, double progress,
                                  bool notify) {
        Q_UNUSED(item);
        Q_UNUSED(duration);
        Q_UNUSED(progress);
        Q_UNUSED(notify);
    }
    // The item of the item's best download task (a completed one first), for resuming.
    virtual std::optional<MediaItem> bestDownloadItemFor(const MediaItem& item) const {
        Q_UNUSED(item);
        return std::nullopt;
    }
    // The finished downloads as playable items.
    virtual QList<MediaItem> completedItems() const { return {}; }
    // Every task, in list order.
    virtual QList<DownloadTask> tasks() const { return {}; }
    // The completed tasks kept from an earlier run (their local items, as stored).
    virtual void restoreCompletedTasks(QList<MediaItem> items) { Q_UNUSED(items); }
    // Where the profile's downloads live; only files under it are ever deleted.
    virtual void setDownloadsFolder(QString folder) { Q_UNUSED(folder); }
    // Stops the task and deletes its file; nothing for an unknown id.
    virtual QCoro::Task<> remove(QString taskId);
    // The local file an item plays from instead of its address: its own path for a download or
    // local item (when the file exists), else a completed task's file; none without one.
    virtual std::optional<QString> offlinePlayPathFor(const MediaItem& item) const {
        return localPlayPathOf(item);
    }
};

class UnavailableDownloadManager final : public DownloadManager {
public:
    bool available() const override { return false; }
    void setHttpClient(HttpClientPtr client) override { m_http = std::move(client); }
    void onNetworkChanged() override {}
    void setUnmeteredNetworkTest(std::function<bool()> test) override { m_unmetered = std::move(test); }
    void setTorrentService(std::shared_ptr<TorrentStreamService> service) override {
        m_torrents = std::move(service);
    }
    void setListener(const void* owner, std::function<void()> listener) override;
    void removeListener(const void* owner) override;
    // Refused: nothing is downloaded in this build (logged).
    QCoro::Task<bool> enqueueDownload(MediaItem item) override;
    QList<MediaItem> completedItems() const override;
    QList<DownloadTask> tasks() const override { return m_tasks; }
    void restoreCompletedTasks(QList<MediaItem> items) override;
    void setDownloadsFolder(QString folder) override { m_folder = std::move(folder); }
    std::optional<QString> offlinePlayPathFor(const MediaItem& item) const override;
    std::optional<MediaItem> bestDownloadItemFor(const MediaItem& item) const override;
    QCoro::Task<> remove(QString taskId) override;

    const HttpClientPtr& httpClient() const { return m_http; }

private:
    void notifyListeners() const;

    QList<DownloadTask> m_tasks;
    QString m_folder;
    OwnerRegistry<std::function<void()>> m_listeners;
    HttpClientPtr m_http;
    std::function<bool()> m_unmetered;
    std::shared_ptr<TorrentStreamService> m_torrents;
};

} // namespace zelv
