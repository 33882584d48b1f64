#pragma once

// History, lists, downloads and tracker sync of the library. None of them is built
// yet: each operation logs once that it is not built and answers "nothing to do".

#include "library/startup/library_startup.h"
#include "models/media_item.h"
#include "models/series_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class HistoryTheme final : public QObject {
    Q_OBJECT

public:
    HistoryTheme(LibraryContext& ctx, LibraryProvider& lib);

    // What was played, newest first (the write-behind saves it).
    const QList<MediaItem>& history() const { return m_history; }
    void setHistory(QList<MediaItem> items);
    // Each install of a history list is a new identity.
    int64_t historyStamp() const { return m_historyStamp; }

    // ---- not built yet ----
    // Trackers: a relink when the catalogue grew, and one job of the start-up.
    void scheduleTrackerRelinkOnCatalogGrowth(const QString& reason);
    QCoro::Task<> runTrackerJob(StartupTrackerJob job);
    // Until the tracker sync is built, the start-up queues none of its jobs.
    bool runsTrackerJobs() const { return m_runsTrackerJobs; }
    void setRunsTrackerJobs(bool runs) { m_runsTrackerJobs = runs; }
    // The series' tracker status as episode progress in the catalogue and the history.
    QCoro::Task<> applyInboundTrackerEpisodeProgress(MediaItem series, SeriesInfo info);
    // Downloads: the series of my list after a sync, the restored completed items, the Wi-Fi-only
    // gate, the save of the restored list.
    void refreshWatchlistSeriesDownloads(const QString& sourceId);
    void restoreCompletedDownloads(QList<MediaItem> items);
    void setDownloadsWifiOnly(bool wifiOnly);
    QCoro::Task<> persistDownloads();
    // The removals and scrobbles restored at start-up (their flushes are not awaited).
    void restorePendingWork(StartupPendingWork work);
    // The owned rows of deleted items.
    void purgeTombstonedOwnedLibraryRows();

    // The tombstones kept for an item id and its play URL go (it was added again).
    QCoro::Task<> clearHistoryTombstone(QString itemId, QString playUrl);
    // The episode a series resumes at; none when nothing of it was watched.
    std::optional<MediaItem> resumeEpisodeForSeries(const MediaItem& series);
    // An item of a tracker's list that no source of the library carries.
    bool isTrackerListShell(const MediaItem& item);
    // Connectivity came back: the pending removals and scrobbles go out.
    void onNetworkRestored();

Q_SIGNALS:
    // Each call of an operation that is not built yet: its name and its arguments as text.
    void notBuiltReached(const QString& member, const QStringList& args);
    void historyChanged();

private:
    void notBuilt(const QString& member, const QStringList& args = {});

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    QList<MediaItem> m_history;
    int64_t m_historyStamp = 0;
    bool m_runsTrackerJobs = false;
};

} // namespace zelv
