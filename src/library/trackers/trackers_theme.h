#pragma once

// The tracker sync of one profile's library (library.trackers()): the runs of SIMKL and Trakt
// behind their gates (signed in, foreground unless forced, one unforced run per 15 minutes) as
// high-priority actions of the background queue; the shared steps they take (the match index
// under its stamp, the shelf change test, the relink jobs and the relink after the catalogue
// grew, linking shells through the on-demand full-text index, applying inbound progress); the
// SIMKL scrobbles with their persistent queue; and the Letterboxd import.
//
// A failed list read keeps the shelf and the statuses it would have replaced, fails the run and
// stores no stamps; a refused token marks the account "sign-in expired" until new credentials
// are saved, which stops its unforced runs and its flushes.

#include "foundation/background/background_priority.h"
#include "library/history/tracker_accounts.h"
#include "library/startup/library_startup.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "models/pending_serializd_scrobble.h"
#include "models/tracker_status_entry.h"
#include "models/trackers/simkl_scrobble.h"
#include "services/trackers/import/tracker_shelves.h"
#include "services/trackers/tracker_scrobbler.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace zelv {

class FilePickerPort;
class LibraryProvider;
class LoopTimer;
struct LibraryContext;

enum class TrackerSyncPhase { fetching, indexing, matching, merging };
QString toName(TrackerSyncPhase phase);

class TrackersTheme final : public QObject {
    Q_OBJECT

public:
    static constexpr int64_t kRateLimitSeconds = 900;
    static constexpr std::chrono::milliseconds kGrowthRelinkDelay{2000};
    static constexpr int kFtsHits = 24;
    static constexpr int kTapSearchHits = 16;
    // Full-text lookups for inbound entries the match index does not know, per merge.
    static constexpr int kProgressFtsLookups = 48;
    static constexpr int kScrobbleQueueLimit = 200;
    // The remote shell link: searches per job, hits per search.
    static constexpr int kRemoteLinkSearches = 48;
    static constexpr int kRemoteLinkHits = 8;
    static constexpr int64_t kLetterboxdMaxBytes = int64_t(64) << 20;

    TrackersTheme(LibraryContext& ctx, LibraryProvider& lib);
    ~TrackersTheme() override;
    void dispose();

    // ---- runs ----
    // The runs: the gates, then the body queued under the tracker's tag (high priority).
    QCoro::Task<> syncSimklActivity(bool force = false);
    QCoro::Task<> syncTraktWatchlist(bool force = false);
    QCoro::Task<> syncSerializdActivity(bool force = false);
    QCoro::Task<> syncBetaseriesLists(bool force = false);
    // Signed in means a Plex source holds an account token.
    QCoro::Task<> syncPlexWatchlist(bool force = false);
    // After the app came back: the unforced runs of the signed-in trackers, in order SIMKL,
    // Trakt, Serializd, BetaSeries (not the Plex watchlist), started without waiting.
    void refreshAfterResume();
    // The start-up's job, already on the queue under its tag: the gated body, or the relink.
    QCoro::Task<> runStartupJob(StartupTrackerJob job);
    // The card's "Sync now" and the sync after a sign-in; fails with the reason when the run
    // it queued failed.
    QCoro::Task<> sync(TrackerAccount account, bool force);
    bool isSyncing(TrackerAccount account) const;
    // Whether the last finished run of the tracker failed; none before the first.
    std::optional<bool> lastRunFailed(TrackerAccount account) const;
    // Bodies of the tracker that ran to their end.
    int finishedRuns(TrackerAccount account) const { return run(account).finished; }
    // A refused token was answered; cleared when new credentials are saved.
    bool signInExpired(TrackerAccount account) const;
    void clearSignInExpired(TrackerAccount account);

    // ---- the Plex watchlist ----
    // The account token of the Plex sources: the cloud channel provider's first, else the first.
    std::optional<QString> plexWatchlistToken() const;
    std::optional<IptvSource> plexFastSource() const;
    bool hasPlexWatchlistSource() const { return plexWatchlistToken().has_value(); }
    bool plexWatchlistSyncing() const { return m_plex.syncing; }
    std::optional<bool> lastPlexRunFailed() const { return m_plex.lastFailed; }
    int finishedPlexRuns() const { return m_plex.finished; }

    std::optional<TrackerSyncPhase> trackerSyncPhase() const { return m_phase; }
    void setTrackerSyncPhase(std::optional<TrackerSyncPhase> phase);

    // ---- shared steps ----
    TrackerMatchPools trackerMatchPools() const;
    int64_t trackerMatchStamp() const;
    QCoro::Task<IndexPtr> ensureTrackerMatchIndex();
    static bool watchingShelfChanged(const QList<MediaItem>& before, const QList<MediaItem>& after);
    // Applies the entries that carry progress to history and catalogue; whether either changed.
    QCoro::Task<bool> applyTrackerProgressEntries(QList<TrackerStatusEntry> entries, IndexPtr index,
                                                  QString source, bool noteSyncable = true,
                                                  bool writeBehind = true);
    QCoro::Task<QList<MediaItem>> relinkTrackerShellsViaVodFts(QList<MediaItem> items,
                                                               ShellPredicate isShell);
    QCoro::Task<std::optional<MediaItem>> matchTrackerShellViaVodFts(MediaItem shell);
    QCoro::Task<QList<MediaItem>> vodFtsHitsForTrackerTitle(QString title, bool series);
    static MediaItem linkShell(const MediaItem& shell, const MediaItem& match);
    void scheduleTrackerRelinkOnCatalogGrowth(const QString& reason);
    bool hasUnmatchedTrackerShells() const;
    bool relinkTimerPending() const;
    int64_t simklWatchingShelfStamp() const;
    // The local item a tapped shelf item stands for; none when nothing matches.
    std::optional<MediaItem> resolveSimklWatchingTap(const MediaItem& item) const;
    QCoro::Task<std::optional<MediaItem>> resolveSimklWatchingTapAsync(MediaItem item);

    // ---- relink jobs ----
    QCoro::Task<> relinkSimklWatching();
    QCoro::Task<> relinkSimklPlanToWatch();
    QCoro::Task<> relinkTraktWatchlist(BackgroundPriority priority = BackgroundPriority::normal);
    QCoro::Task<> relinkLetterboxdWatchlist(BackgroundPriority priority = BackgroundPriority::normal);
    // The on-demand catalogue finished loading: the SIMKL relinks, then Trakt's, Plex's and
    // Letterboxd's at low priority (each behind the idle gate).
    void relinkAfterCatalogLoad();
    // Queued under their tags also when the shelves are empty; no idle or quiet gate.
    QCoro::Task<> relinkSerializdShelves();
    QCoro::Task<> relinkBetaseriesShelves();
    QCoro::Task<> relinkPlexWatchlist(BackgroundPriority priority = BackgroundPriority::normal);
    // The local item a Serializd or BetaSeries shell stands for; other items as they are.
    std::optional<MediaItem> resolveSerializdTap(const MediaItem& item) const;
    std::optional<MediaItem> resolveBetaseriesTap(const MediaItem& item) const;
    // The local film a Letterboxd watchlist shell stands for (by TMDB or IMDb id, then title and
    // year); other items as they are.
    std::optional<MediaItem> resolveLetterboxdWatchlistTap(const MediaItem& item) const;

    // ---- the SIMKL remote shell link ----
    // Some enabled custom catalogue answers a search of its own.
    bool hasSearchingCatalogSource() const;
    // Queues the link of the shelf's shells through the catalogues' search (a snapshot; a newer
    // one replaces a pending job), in the foreground only.
    void scheduleSimklRemoteShellLink(bool plan);
    // The shelf with its shells linked to catalogue hits: at most 48 searches of 8 hits each.
    QCoro::Task<QList<MediaItem>> linkSimklShellsViaRemoteSearch(QList<MediaItem> shelf, bool plan);

    // ---- SIMKL scrobbles ----
    std::shared_ptr<TrackerScrobbler> scrobbler() const { return m_scrobbler; }
    void maybeScrobble(const MediaItem& item, bool force);
    void restorePendingScrobbles(QList<JsonMap> simkl);
    QCoro::Task<> enqueuePendingSimklScrobble(QString mediaId, SimklScrobbleEvent event);
    QCoro::Task<> flushPendingSimklScrobbles();
    // The flush, started without waiting (a link came back).
    void startFlush();
    const QList<PendingSimklScrobble>& pendingSimklScrobbles() const { return m_pendingSimkl; }
    static QString simklShowTitle(const MediaItem& item);
    static QString simklShowScrobbleKey(const MediaItem& item);
    static bool simklIsShow(const MediaItem& item);

    // ---- Serializd episode logs ----
    static constexpr int64_t kSerializdRepeatSeconds = 45;
    void maybeScrobbleSerializd(const MediaItem& item, bool force);
    void restorePendingSerializd(QList<PendingSerializdScrobble> queue);
    QCoro::Task<> queueSerializdScrobble(PendingSerializdScrobble entry);
    QCoro::Task<> flushPendingSerializdScrobbles();
    const QList<PendingSerializdScrobble>& pendingSerializdScrobbles() const { return m_pendingSerializd; }

    // ---- Letterboxd ----
    // Lets the user pick an export through the picker (none: the library's), reads it off the
    // loop (at most 64 MiB) and imports it.
    QCoro::Task<LetterboxdImportResult> importLetterboxdExport();
    QCoro::Task<LetterboxdImportResult> importLetterboxdExportBytes(QByteArray bytes, QString fileName);
    bool letterboxdImporting() const { return m_letterboxdImporting; }
    void setLetterboxdPicker(std::shared_ptr<FilePickerPort> picker) {
        m_letterboxdPicker = std::move(picker);
    }

Q_SIGNALS:
    void trackerSyncPhaseChanged();
    // A job of the start-up reached its turn on the queue.
    void startupJobStarted(zelv::StartupTrackerJob job);

private:
    struct RunState {
        bool syncing = false;
        std::optional<DateTime> startedAt{};
        std::optional<bool> lastFailed{};
        QString lastError{};
        int bodies = 0; // bodies entered
        int finished = 0;

        bool expired = false;
    };
    RunState& run(TrackerAccount account);
    const RunState& run(TrackerAccount account) const;
    LibraryTrackerState& state() const;
    bool signedIn(TrackerAccount account) const;
    QString sourceWord(TrackerAccount account) const;
    QString queueTag(TrackerAccount account) const;
    // Whether the body ran (the gates passed).
    QCoro::Task<bool> queueRun(TrackerAccount account, bool force);
    // The wrapper's gates; true when the body may be queued or run.
    bool passesGates(TrackerAccount account, bool force) const;
    QCoro::Task<> runBody(TrackerAccount account, bool force);
    QCoro::Task<> simklBody(bool force);
    QCoro::Task<> traktBody(bool force);
    QCoro::Task<> serializdBody(bool force);
    QCoro::Task<> betaseriesBody(bool force);
    QCoro::Task<> plexBody(bool force);
    bool plexGatesPass(bool force) const;
    void openHydrateIdleWait(bool force);
    bool gatesPass(const RunState& r, const QString& source, bool force) const;
    QCoro::Task<> relinkSerializdJob();
    QCoro::Task<> relinkBetaseriesJob();
    QCoro::Task<> relinkPlexJob(BackgroundPriority priority);
    // The pools with further items after the on-demand ones.
    TrackerMatchPools poolsWith(const QList<MediaItem>& extra) const;
    QCoro::Task<bool> mergeSimklInboundStatuses(bool force, IndexPtr index, bool playback, bool status,
                                                std::optional<QList<SimklLibraryItem>> watching);
    QCoro::Task<> mergeTraktInboundStatuses(bool dropped, IndexPtr index, bool playback);
    QCoro::Task<> saveRefreshedTrakt(std::optional<TraktCredentials> refreshed);
    void markRefused(TrackerAccount account);
    QCoro::Task<> saveStatuses(QList<TrackerStatusEntry> statuses);
    bool idleGateOpen() const;
    // The relink jobs themselves, run from the queue.
    QCoro::Task<> relinkSimklWatchingJob();
    QCoro::Task<> simklRemoteShellLinkJob(QList<MediaItem> snapshot, bool plan);
    QCoro::Task<> relinkSimklPlanJob();
    QCoro::Task<> relinkTraktJob(BackgroundPriority priority);
    QCoro::Task<> relinkLetterboxdJob(BackgroundPriority priority);
    void onRelinkTimer(QString reason);
    QCoro::Task<> sendSimkl(MediaItem item, QString key, SimklScrobbleEvent event, bool completed);
    QCoro::Task<> savePendingSimkl();
    QCoro::Task<> sendSerializd(QString title, int64_t showId, int64_t season, int64_t episode);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    bool m_disposed = false;
    RunState m_simkl, m_trakt, m_serializd, m_betaseries, m_plex;
    std::optional<TrackerSyncPhase> m_phase{};
    IndexPtr m_matchIndex{};
    int64_t m_matchIndexStamp = 0;
    std::unique_ptr<LoopTimer> m_relinkTimer;
    QString m_relinkReason{};
    std::shared_ptr<TrackerScrobbler> m_scrobbler;
    QList<PendingSimklScrobble> m_pendingSimkl{};
    QSet<QString> m_simklScrobbledKeys{};
    bool m_simklFlushing = false;
    QList<PendingSerializdScrobble> m_pendingSerializd{};
    bool m_serializdFlushing = false;
    QString m_lastSerializdKey{};
    std::optional<DateTime> m_lastSerializdAt{};
    bool m_letterboxdImporting = false;
    std::shared_ptr<FilePickerPort> m_letterboxdPicker{};
};

} // namespace zelv
