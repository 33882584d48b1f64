#pragma once

// The download side of the library: the completed downloads kept from earlier runs (restored
// into the manager and listed in local media), the offline copy an item plays from, deleting a
// download with every row that points at it, and removing a watched download 120 s after the
// viewer moved on (only online; offline the removal waits, stored, until a network returns).
// It also queues downloads: one item, chosen episodes of a series, the episodes after the one
// being watched, and the new episodes of My List series after a source sync. Transfers belong to
// the download manager; its changes reach the listeners (status changes at once, progress at
// most every 350 ms) and the desktop notifications.

#include "base/date_time.h"
#include "models/downloads/download_task.h"
#include "models/media_item.h"
#include "models/series_episode.h"
#include "models/series_info.h"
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

class DownloadNotificationService;
class LibraryProvider;
class LoopTimer;
struct LibraryContext;

class LibraryDownloads final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kRemoveAfterWatchDelay{120};
    // Progress-only changes reach the listeners at most this often.
    static constexpr std::chrono::milliseconds kProgressNotifyDelay{350};
    // One pass of the notification mirror waits this long first, so bursts coalesce.
    static constexpr std::chrono::milliseconds kNotificationPassDelay{250};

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
    void setDownloadsWifiOnly(bool wifiOnly);
    bool downloadsWifiOnly() const { return m_wifiOnly; }
    const DownloadSettings& downloadSettings() const;
    QCoro::Task<> saveDownloadSettings(DownloadSettings settings);

    // ---- queueing ----
    // Resolves the item's address and queues it; false when it can't be downloaded or anything
    // failed (the caller shows the feedback).
    QCoro::Task<bool> enqueueDownload(MediaItem item);
    // The episodes without a live task, one after the other; the number queued.
    QCoro::Task<int> enqueueEpisodeDownloads(MediaItem series, QList<SeriesEpisode> episodes);
    QCoro::Task<int> enqueueDownloadEntireSeries(MediaItem series, SeriesInfo info);
    QCoro::Task<int> enqueueDownloadRemainingInSeason(MediaItem series, SeriesInfo info, int64_t season,
                                                      std::optional<int64_t> fromEpisodeNum = std::nullopt);
    // The episodes after the given one (count: the ahead count of the settings).
    QCoro::Task<int> enqueueDownloadNext(MediaItem series, SeriesEpisode episode, SeriesInfo info,
                                         std::optional<int> count = std::nullopt);
    // A queued or running download stops and keeps what it fetched; enqueueDownload of its item
    // goes on from there (over a freshly resolved address).
    void pauseDownload(const QString& taskId);
    // Download-ahead while watching, once per episode for the life of the library; 0 on failure.
    QCoro::Task<int> enqueueDownloadAhead(MediaItem item);
    // The new episodes of the source's My List series (after the baseline of a first look),
    // queued when the settings say so; the known ids are stored whatever they say.
    QCoro::Task<int> refreshWatchlistSeriesDownloads(QString sourceId);
    // The series key of a series item: stream id, else series id, else id.
    static QString seriesKey(const MediaItem& series);
    DownloadNotificationService& notifications();

    // ---- lookups ----
    std::optional<DownloadTask> downloadTaskFor(const MediaItem& item) const;
    std::optional<DownloadTask> completedDownloadTaskFor(const MediaItem& item) const;
    std::optional<QString> offlinePlayPathFor(const MediaItem& item) const;
    QList<MediaItem> offlineLibraryItems() const;
    // The series of the offline episodes, in offline order, each once (by stream id, else series
    // id, else id; the first wins).
    QList<MediaItem> downloadedSeriesItems();
    // The offline items less the episodes whose series is known (those show as their series).
    QList<MediaItem> offlineItemsOutsideSeries();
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
    QCoro::Task<> syncCompletedDownloadsToLibrary();
    QCoro::Task<> syncDownloadNotifications();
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
    std::size_t m_downloadsSignature = 0;
    std::unique_ptr<LoopTimer> m_progressNotifyTimer;
    bool m_notificationsSyncing = false;
    bool m_notificationsDirty = false;
    QSet<QString> m_downloadAheadStarted;
    std::unique_ptr<DownloadNotificationService> m_notifications;
    QHash<QString, std::shared_ptr<LoopTimer>> m_removeAfterWatchTimers;
    std::shared_ptr<LoopTimer> m_firedTimer;
    QHash<QString, MediaItem> m_removeAfterWatchScheduled;
    QHash<QString, MediaItem> m_pendingRemoveAfterWatch;
    QStringList m_pendingOrder; // insertion order of the pending map
    QSet<QString> m_removedAfterWatch;
};

} // namespace zelv
