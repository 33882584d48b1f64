#pragma once

// The offline download manager as the library uses it: its HTTP client (the downloads scope),
// the network-change hook and Wi-Fi gate, the torrent bridge, a change listener, the task list
// and the enqueueing of one item. The HTTP manager (http_download_manager.h) fetches files; the
// unavailable one keeps the restored tasks and refuses new ones.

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

// Process-wide rules of what may be fetched. Loopback hosts are refused by default (tests that
// serve files on 127.0.0.1 allow them).
struct DownloadNetworkSettings {
    bool allowLoopbackHosts = false;

    static const DownloadNetworkSettings& current();
    static void install(DownloadNetworkSettings settings);
    static void restoreDefaults();
};

// The one error text of an item that can't be fetched.
inline const QString kNotDownloadableMessage = QStringLiteral("This stream cannot be downloaded offline");

// The trimmed play address of an item of origin download or kind local when it is neither http(s)
// nor a torrent and the file exists (there, or moved with the app data folder).
std::optional<QString> localPlayPathOf(const MediaItem& item);

// Deletes the task's file (its finished one, a half fetched "<id>.part", the segments folder
// "hls-<id>" and, with a finished file, the torrent folder "torrent-<id>") only when it lies under the
// downloads folder: a stored address that points elsewhere (edited, or synced from another device) never
// deletes a file of the user's. Failures are logged.
void deleteDownloadFile(const DownloadTask& task, const QString& downloadsFolder);

class DownloadManager : public ServiceAvailability {
public:
    virtual void setHttpClient(HttpClientPtr client) = 0;
    virtual void onNetworkChanged() = 0;
    virtual void setUnmeteredNetworkTest(std::function<bool()> test) = 0;
    virtual void setTorrentService(std::shared_ptr<TorrentStreamService> service) = 0;
    // One listener per owner; called on every change of the download list.
    virtual void setListener(const void* owner, std::function<void()> listener) = 0;
    virtual void removeListener(const void* owner) = 0;
    // Queues the item to be fetched from the address, first in the list, and answers its task;
    // an item with a live (not failed) task answers that one. Fails (ZelvError) when the item
    // can't be downloaded or the manager is unavailable.
    virtual QCoro::Task<DownloadTask> enqueue(MediaItem item, QString address) = 0;
    // Whether the item can be fetched from the address at all.
    virtual bool isEligible(const MediaItem& item, const QString& address) const;
    // Downloads wait for an unmetered network (the test decides) while this is on.
    virtual void setWifiOnly(bool wifiOnly) { Q_UNUSED(wifiOnly); }
    // Queued or downloading tasks.
    virtual int activeCount() const { return 0; }
    // A queued task waits because the network is metered.
    virtual bool waitingForWifi() const { return false; }
    // The task may start on any network, once: the Wi-Fi rule no longer holds it back.
    virtual void downloadAnyway(const QString& taskId) { Q_UNUSED(taskId); }
    std::optional<DownloadTask> taskForItemId(const QString& id) const {
        return zelv::taskForItemId(tasks(), id);
    }
    // The watched progress of an item reaches its download task (none without one).
    virtual void syncItemProgress(const MediaItem& item, std::optional<Duration> duration, double progress,
                                  bool notify) {
        Q_UNUSED(item);
        Q_UNUSED(duration);
        Q_UNUSED(progress);
        Q_UNUSED(notify);
    }
    // The item of the item's best download task (a completed one first), for resuming.
    virtual std::optional<MediaItem> bestDownloadItemFor(const MediaItem& item) const;
    // The finished downloads as playable items.
    virtual QList<MediaItem> completedItems() const { return completedItemsOf(tasks()); }
    // Every task, in list order.
    virtual QList<DownloadTask> tasks() const { return {}; }
    // The completed tasks kept from an earlier run (their local items, as stored).
    virtual void restoreCompletedTasks(QList<MediaItem> items) { Q_UNUSED(items); }
    // Where the profile's downloads live; only files under it are ever deleted.
    virtual void setDownloadsFolder(QString folder) { Q_UNUSED(folder); }
    // Stops every transfer for good (the library is going).
    virtual void dispose() {}
    // Stops the task and deletes its file; nothing for an unknown id.
    virtual QCoro::Task<> remove(QString taskId);
    // A queued or running task stops where it is and keeps what it fetched; nothing for another
    // status or an unknown id.
    virtual void pause(const QString& taskId) { Q_UNUSED(taskId); }
    // The local file an item plays from instead of its address: its own path for a download or
    // local item (when the file exists), else a completed task's file; none without one.
    virtual std::optional<QString> offlinePlayPathFor(const MediaItem& item) const;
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
    // Refused: nothing is downloaded without the manager (logged).
    QCoro::Task<DownloadTask> enqueue(MediaItem item, QString address) override;
    QList<DownloadTask> tasks() const override { return m_tasks; }
    void restoreCompletedTasks(QList<MediaItem> items) override {
        zelv::restoreCompletedTasks(m_tasks, items);
    }
    void setDownloadsFolder(QString folder) override { m_folder = std::move(folder); }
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
