#pragma once

// The watch history of the library: recording what plays (one entry per watched title, newest
// first, at most 200), Continue Watching and the resume lookups, the History views, removals
// and the deletion marks (tombstones) that keep removed titles gone across profile syncs. The
// history is a shared immutable list, replaced whole. Its writes and those of local media go
// through the core's write-behind; removals write at once and bump a generation, so a write of
// an older copy still in flight is followed by one of the current list.
//
// The tracker sync and the download side are not built yet: each of those
// operations logs once that it is not built and answers "nothing to do".

#include "base/date_time.h"
#include "library/startup/library_startup.h"
#include "models/iptv_source.h"
#include "models/library_playlist.h"
#include "models/media_item.h"
#include "models/my_list_ui_prefs.h"
#include "models/recommendations/title_keys.h"
#include "models/series_episode.h"
#include "models/series_info.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelv {

class LibraryPersistence;
class LibraryProvider;
class LoopTimer;
class TrackerStatusEntry;
class TrackerStatusStore;
class TrackerScrobbler;
class FilePickerPort;
struct LibraryContext;

using HistoryList = std::shared_ptr<const QList<MediaItem>>;

class HistoryTheme final : public QObject {
    Q_OBJECT

public:
    static constexpr int kHistoryLimit = 200;
    static constexpr std::chrono::milliseconds kProgressNotifyDelay{2000};
    static constexpr int64_t kSlowShelfMs = 16;
    static inline const QString kUpNextTag = QStringLiteral("continue-up-next");

    HistoryTheme(LibraryContext& ctx, LibraryProvider& lib);
    ~HistoryTheme() override;

    // What was played, newest first.
    const QList<MediaItem>& history() const { return *m_history; }
    const HistoryList& historyList() const { return m_history; }
    // Installs a list read from the store (start-up, profile-sync reload): a new identity.
    void setHistory(QList<MediaItem> items);
    // Continue watching is computed again on its next read (tracker statuses changed).
    void dropContinueWatchingCache() { invalidateContinueWatching(); }
    // Each install of a history list is a new identity.
    int64_t historyStamp() const { return m_historyStamp; }
    int historyGeneration() const { return m_historyGeneration; }
    int localMediaGeneration() const { return m_localMediaGeneration; }
    // Bumped by every progress notification and removal (the series page rebuilds on it).
    int historyRevision() const { return m_historyRevision; }
    // The timers stop; nothing is armed afterwards.
    void dispose();

    // ---- recording ----
    // Every 5 s of position, at stop, at the end: done before the task is returned.
    QCoro::Task<> recordProgress(MediaItem item, double progress,
                                 std::optional<Duration> duration = std::nullopt, bool forceScrobble = false);
    // An item opened (its own progress unless given), and live visits.
    QCoro::Task<> recordWatch(MediaItem item, std::optional<double> progress = std::nullopt);
    // The user's own marks: progress 1.0 or 0.0 recorded as a watch, the up-next tag dropped.
    // A watched mark is scrobbled (forced); both set the played flag on the item's server.
    QCoro::Task<> markAsWatched(MediaItem item);
    QCoro::Task<> markAsUnwatched(MediaItem item);

    // ---- media-server watch state ----
    static constexpr double kMinRemoteProgressGain = 0.005;
    // An item of a Jellyfin, Emby or Plex source with its id on that server.
    static bool isMediaServerItem(const MediaItem& item);
    // The item with its server's progress when that is ahead by 0.005 or more (the history and
    // catalogue then carry it); else the item unchanged. Never fails.
    QCoro::Task<MediaItem> mergeRemoteProgress(MediaItem item);
    // A position to the item's server (its own duration when none is given); never fails.
    QCoro::Task<> reportServerProgress(MediaItem item, std::optional<Duration> duration, bool paused,
                                       Duration position, bool stopped);
    // The played flag on the item's server; failures are ignored.
    QCoro::Task<> setServerPlayed(MediaItem item, bool played);
    // Queues the next episode at 0 with the up-next tag (unless it is already started).
    QCoro::Task<> seedContinueWatchingNext(MediaItem episode);
    static bool sameEpisodeWatchFamily(const MediaItem& a, const MediaItem& b);
    bool sameMovieWatchFamily(const MediaItem& a, const MediaItem& b);
    static bool isVodMovieWatchItem(const MediaItem& item);

    // ---- the write-behind of history and local media ----
    // The writes the core's flush runs for these two targets, with the generation check.
    std::function<QCoro::Task<>(LibraryPersistence&)> historyPersistWrite() const;
    std::function<QCoro::Task<>(LibraryPersistence&)> localMediaPersistWrite() const;
    // Written at once; on failure the target is left pending for the write-behind, and the
    // failure goes to the caller.
    QCoro::Task<> persistHistoryNow(QList<MediaItem> items);
    QCoro::Task<> persistLocalMediaNow(QList<MediaItem> items);
    void cancelPendingHistoryPersist();
    void cancelPendingLocalMediaPersist();
    // Replaces local media as an immediate write does (generation bumped, pending write dropped).
    void replaceLocalMediaForWrite(QList<MediaItem> items);
    void replaceHistoryForWrite(QList<MediaItem> items);

    // ---- reading ----
    // The Continue Watching shelf: the same list object while its inputs are unchanged.
    const QList<MediaItem>& continueWatching();
    // The history entries fit for Continue Watching, in history order (no cards, no limit).
    QList<MediaItem> continueWatchingHistorySupport();
    // The entry (or download) an item resumes from, or none.
    std::optional<MediaItem> resumeSnapshotFor(const MediaItem& item);
    // The episode a series resumes at; none when nothing of it was watched.
    std::optional<MediaItem> resumeEpisodeForSeries(const MediaItem& series);
    std::optional<MediaItem> historyForSeriesEpisode(const SeriesEpisode& episode, const MediaItem& series);
    bool historyBelongsToSeries(const MediaItem& entry, const MediaItem& series) const;
    static QSet<QString> seriesIdentityKeys(const MediaItem& series);
    QString continueWatchingDedupeKey(const MediaItem& card);
    static bool continueWatchingCardRicher(const MediaItem& a, const MediaItem& b);
    static MediaItem continueWatchingSeriesCard(const MediaItem& shell, const MediaItem& entry);
    // The title rules of the on-demand families, for the pure helpers.
    static const TitleKeys& titleKeys();

    // ---- views, removal and tombstones ----
    // Day texts ("2024-05-01") in the order first met, each with its entries.
    QList<std::pair<QString, QList<MediaItem>>> historyByDay() const;
    QList<MediaItem> recentHistory() const { return *m_history; }
    QString historyDisplayTitle(const MediaItem& item);
    QCoro::Task<> removeFromHistory(QString id);
    QCoro::Task<> removeFromContinueWatching(MediaItem item);
    // Empties the history; every cleared entry leaves a tombstone (older ones are kept), so a
    // profile sync does not bring the history back from another device.
    QCoro::Task<> clearHistory();
    QCoro::Task<> tombstoneHistoryIds(QStringList ids, QStringList urls);
    bool isHistoryTombstoned(const MediaItem& item) const;
    // The tombstones kept for an item id and its play URL go (it was added again).
    QCoro::Task<> clearHistoryTombstone(QString itemId, QString playUrl);
    // The owned rows of deleted items (after a readable load only).
    void purgeTombstonedOwnedLibraryRows();
    const QMap<QString, DateTime>& historyTombstones() const;
    static bool isUrlKeyedOrigin(MediaOrigin origin);
    // An item of a tracker's list that no source of the library carries.
    bool isTrackerListShell(const MediaItem& item);

    // ---- My List, playlists and local media ----
    QCoro::Task<> toggleWatchlist(MediaItem item);
    bool isInWatchlist(const MediaItem& item);
    // The rows the My List screen shows for a source filter: for a tracker filter its shelf;
    // for `local` the own rows of visible sources (an episode as its series, films as their
    // preferred variant); for `all` those, then the tracker shelves' rows not shown yet.
    QList<MediaItem> myListBrowseItems(MyListSourceFilter filter);
    // An item's My List row: itself, or for an episode its series shell carrying the episode's
    // watch state; none for an episode without a known series.
    std::optional<MediaItem> myListBrowseRow(const MediaItem& item);
    const QList<LibraryPlaylist>& playlists() const;
    QCoro::Task<LibraryPlaylist> createPlaylist(QString name);
    QCoro::Task<> removePlaylist(QString playlistId);
    QCoro::Task<> addToPlaylist(QString playlistId, QString mediaItemId);
    // The user picks video files; each becomes a new local media row, first, in the picker's
    // order (a file imported twice is there twice). Answers how many were added; none without
    // a picker or when cancelled.
    QCoro::Task<int> importLocalFiles();
    void setFilePicker(FilePickerPort* picker) { m_filePicker = picker; }
    FilePickerPort* filePicker() const { return m_filePicker; }
    // An item opened from outside joins local media unless a row with its address exists.

    QCoro::Task<MediaItem> upsertExternalMedia(MediaItem item);
    bool isRemovableLibraryItem(const MediaItem& item);

    // ---- scrobbles ----
    // Where recorded positions and the restored queues go: the unavailable scrobbler until
    // the tracker sync is built.
    TrackerScrobbler& trackerScrobbler() const { return *m_scrobbler; }
    void setTrackerScrobbler(std::shared_ptr<TrackerScrobbler> scrobbler) {
        m_scrobbler = std::move(scrobbler);
    }

    // ---- the offers to link trackers (per-profile flags) ----
    // The metadata settings want a Simkl, Trakt, Serializd or BetaSeries link that is not signed
    // in on this device (sign-in tokens do not travel with the profile).
    bool needsTrackerDeviceLink() const;
    // Any of the four accounts is signed in here.
    bool anyTrackerSignedIn() const;
    QCoro::Task<bool> isTrackerLinkPromptDismissed();
    QCoro::Task<> dismissTrackerLinkPrompt();
    // Every sign-in re-arms the prompt.
    QCoro::Task<> clearTrackerLinkPromptDismissed();
    QCoro::Task<bool> isSoftTrackerSetupDismissed();
    QCoro::Task<> dismissSoftTrackerSetup();

    // ---- tracker progress of a loaded series ----
    // The series' stored tracker status against its real episodes: the partly watched or next
    // episode into the history (guessed ones that name no real episode go), the series'
    // progress into the catalogue, and its watched episodes kept with the series.
    QCoro::Task<> applyInboundTrackerEpisodeProgress(MediaItem series, SeriesInfo info);
    // The series' episodes its tracker status says were watched (as of its last load).
    bool isTrackerWatchedEpisode(const MediaItem& series, const QString& episodeId) const;
    // A history episode of a loaded series whose tracker status says it was watched, by id or
    // by its numbers.
    bool isTrackerWatchedEntry(const MediaItem& entry) const;
    // The taste keys of the loaded series whose every episode the tracker marks watched.
    QSet<QString> trackerFinishedKeys() const;
    // Grows whenever the kept marks change.
    int trackerMarksRevision() const { return m_trackerMarksRevision; }

    // ---- not built yet ----
    // Trackers: a relink when the catalogue grew, and one job of the start-up.
    void scheduleTrackerRelinkOnCatalogGrowth(const QString& reason);
    QCoro::Task<> runTrackerJob(StartupTrackerJob job);
    // Until the tracker sync is built, the start-up queues none of its jobs.
    bool runsTrackerJobs() const { return m_runsTrackerJobs; }
    void setRunsTrackerJobs(bool runs) { m_runsTrackerJobs = runs; }
    // Downloads: the series of my list after a sync.
    void refreshWatchlistSeriesDownloads(const QString& sourceId);
    // The scrobbles restored at start-up (the removals go to the download side).
    void restorePendingWork(StartupPendingWork work);
    // Connectivity came back: the pending removals and scrobbles go out.
    void onNetworkRestored();

Q_SIGNALS:
    // Each call of an operation that is not built yet: its name and its arguments as text.
    void notBuiltReached(const QString& member, const QStringList& args);
    void historyChanged();

private:
    void notBuilt(const QString& member, const QStringList& args = {});
    // A new history list; replaced whole.
    void installHistory(QList<MediaItem> items);
    void upsertHistory(const MediaItem& entry);
    bool patchLocalMediaProgress(const MediaItem& entry, bool softPersist = false);
    void notifyWatchProgress(const MediaItem& entry, bool structural = false);
    void invalidateContinueWatching();
    void resetProgressNotify();
    bool isCatchupGone(const MediaItem& item) const;
    struct ItemKeys {
        MediaItem held{}; // keeps the data block (the cache's key) alive
        std::optional<QString> family{};
        QSet<QString> identity{};
    };
    const ItemKeys& keysOf(const MediaItem& item);
    std::optional<QString> canonicalFamilyKey(const MediaItem& item);
    bool overlapsIdentity(const MediaItem& a, const MediaItem& b);
    // The shared filter of the shelf and its support set; the episode's shell when it has one.
    bool passesShelfFilter(const MediaItem& entry, std::optional<MediaItem>* shell);
    bool trackerExcludes(const MediaItem& item) const;
    int64_t continueWatchingStamp() const;
    // After a removal: the screens are told past the quiet gate, the history written, the ids
    // and URLs tombstoned, and the profile sync told.
    QCoro::Task<> finishRemoval(QStringList ids, QStringList urls);
    static QCoro::Task<> writeHistoryChecked(LibraryPersistence* persistence, QList<MediaItem> items,
                                             int generation, QPointer<HistoryTheme> self);
    static QCoro::Task<> writeLocalMediaChecked(LibraryPersistence* persistence, QList<MediaItem> items,
                                                int generation, QPointer<HistoryTheme> self);
    QCoro::Task<> saveTombstones(QMap<QString, DateTime> map);
    // What My List keeps for an item: the series of a known episode; none for an episode label
    // without a series.
    std::optional<MediaItem> watchlistTarget(const MediaItem& item);
    QCoro::Task<> savePlaylists(QList<LibraryPlaylist> playlists);
    // The configured media-server source of a media-server item; none when it is gone or of
    // another type.
    std::optional<IptvSource> mediaServerSourceOf(const MediaItem& item) const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    HistoryList m_history;
    int64_t m_historyStamp = 0;
    int m_historyGeneration = 0;
    int m_localMediaGeneration = 0;
    int m_historyRevision = 0;
    std::optional<QString> m_lastWatchProgressKey;
    std::unique_ptr<LoopTimer> m_watchProgressNotifyTimer;
    std::optional<QList<MediaItem>> m_continueWatchingCache;
    int64_t m_continueWatchingCacheStamp = -1;
    mutable std::shared_ptr<TrackerStatusStore> m_trackerStore;
    mutable qsizetype m_trackerStoreSize = 0;
    mutable const TrackerStatusEntry* m_trackerStoreFirst = nullptr;
    int m_historyTombstoneRevision = 0;
    QHash<const MediaItem::Data*, ItemKeys> m_itemKeys;
    std::size_t m_itemKeysStamp = 0;
    bool m_disposed = false;
    bool m_runsTrackerJobs = false;
    struct TrackerMarks {
        MediaItem series{};
        QSet<QString> ids{};
        QSet<QPair<int64_t, int64_t>> numbers{};
        qsizetype episodes = 0;
        bool operator==(const TrackerMarks& o) const {
            return ids == o.ids && numbers == o.numbers && episodes == o.episodes;
        }
    };
    // An up-next entry, not started, for an episode the tracker marks watched: a stale choice.
    bool isStaleUpNext(const MediaItem& entry) const;
    QHash<QString, TrackerMarks> m_trackerWatched; // series key -> its marks
    int m_trackerMarksRevision = 0;
    std::shared_ptr<TrackerScrobbler> m_scrobbler;
    FilePickerPort* m_filePicker = nullptr;
};

} // namespace zelv
