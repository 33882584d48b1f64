#pragma once

// The download side of the library: the completed downloads kept from earlier runs (restored
// into the manager and listed in local media), the offline copy an item plays from, deleting a
// download with every row that points at it, and removing a watched download 120 s after the
// viewer moved on (only online; offline the removal waits, stored, until a network returns).
// Transfers themselves belong to the download manager, which this build does not have yet: its
// stand-in keeps the restored tasks and refuses new ones.

#include "base/date_time.h"
#include "models/downloads/download_task.h"
#include "models/media_item.h"
#include "storage/stores/download_settings.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class LoopTimer;
struct LibraryContext;

class LibraryDownloads final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kRemoveAfterWatchDelay{120};

    LibraryDownloads(LibraryContext& ctx, LibraryProvider& lib);
    ~LibraryDownloads() override;

    // ---- restored downloads ----
    // The critical start-up: the stored completed items go back into the manager.
    void restoreCompletedDownloads(QList<MediaItem> items);
    // From then on the list is saved and merged (never before: an empty manager would
    // overwrite the stored list).
    void markDownloadsLoaded() { m_downloadsLoaded = true; }
    bool downloadsLoaded() const { return m_downloadsLoaded; }
    QCoro::Task<> persistDownloads();
    void setDownloadsWifiOnly(bool wifiOnly) { m_wifiOnly = wifiOnly; }
    bool downloadsWifiOnly() const { return m_wifiOnly; }
    const DownloadSettings& downloadSettings() const;
    QCoro::Task<> saveDownloadSettings(DownloadSettings settings);

    // ---- lookups ----
    std::optional<DownloadTask> downloadTaskFor(const MediaItem& item) const;
    std::optional<DownloadTask> completedDownloadTaskFor(const MediaItem& item) const;
    std::optional<QString> offlinePlayPathFor(const MediaItem& item) const;
    QList<MediaItem> offlineLibraryItems() const;
    // The series of the offline episodes, in offline order, each once (by stream id, else series
    // id, else id; the first wins).
    QList<MediaItem> downloadedSeriesItems();
    // The offline episodes whose series is this one.
    QList<MediaItem> downloadedEpisodesForSeries(const MediaItem& series);
    // Deletes a download and the local media, history and My List rows of the same file, and
    // tombstones them.
    QCoro::Task<> removeOfflineLibraryItem(MediaItem item);

    // ---- removal after watching ----
    QCoro::Task<bool> scheduleRemoveDownloadAfterWatch(MediaItem item);
    QCoro::Task<bool> maybeRemoveDownloadAfterWatch(MediaItem item);
    void cancelScheduledRemoveDownload(const MediaItem& item);
    // The removals stored by an earlier run, keyed by their removal key; flushed at once.
    void restorePendingRemovals(QMap<QString, MediaItem> pending);
    QCoro::Task<> flushPendingRemoveAfterWatch();
    bool isRemovalScheduled(const QString& key) const { return m_removeAfterWatchTimers.contains(key); }
    QStringList pendingRemovalKeys() const { return m_pendingOrder; }
    QString removeScheduleKey(const std::optional<DownloadTask>& task, const MediaItem& item) const;
    bool hasNetworkConnectivity() const;

    // The manager reported a change: the list is saved when the completed set changed.
    void onDownloadsChanged();
    void dispose();

Q_SIGNALS:
    void downloadsChanged();

private:
    QCoro::Task<> runScheduledRemoveAfterWatch(QString key);
    void queuePendingRemoveWhenOnline(const QString& key, const MediaItem& item);
    QCoro::Task<> persistPendingRemoveAfterWatch();
    void startPersistPending();
    void dropPending(const QString& key);
    std::size_t completedSignature() const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    bool m_downloadsLoaded = false;
    bool m_wifiOnly = true;
    bool m_disposed = false;
    std::size_t m_completedSignature = 0;
    QHash<QString, std::shared_ptr<LoopTimer>> m_removeAfterWatchTimers;
    std::shared_ptr<LoopTimer> m_firedTimer;
    QHash<QString, MediaItem> m_removeAfterWatchScheduled;
    QHash<QString, MediaItem> m_pendingRemoveAfterWatch;
    QStringList m_pendingOrder; // insertion order of the pending map
    QSet<QString> m_removedAfterWatch;
};

} // namespace zelv
