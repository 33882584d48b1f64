#pragma once

// The core of one profile's library: its stores, databases, queue and gate, the notifier with
// its quiet count, the write-behind sections, the network clients, attention, the home reveal,
// the sync status and the settings, and the themes built over them (LibraryProvider makes
// them). Its operations are grouped over several source files (library_notify.cpp,
// library_persist.cpp, library_reveal.cpp, library_status.cpp, library_network.cpp,
// library_settings.cpp, library_foreground.cpp). Everything runs on the event loop.
//
// Construction reads no storage and starts no timer. dispose() ends everything in order and
// returns the task of the final write-behind flush: the owner awaits it before the process exits
// and before a new object for the same profile starts, so the last writes are never lost.

#include "base/date_time.h"
#include "foundation/async/change_notifier.h"
#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/library_work_debug_snapshot.h"
#include "foundation/network/http_client.h"
#include "foundation/network/proxy_probe.h"
#include "ingest/sync_worker/sync_client.h"
#include "library/core/library_sync_status_tick.h"
#include "models/display_settings.h"
#include "models/home_shelf_snapshot.h"
#include "models/iptv_category.h"
#include "models/iptv_source.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/media_segment_bundle.h"
#include "models/metadata_settings.h"
#include "models/playback_preferences.h"
#include "models/proxy_settings.h"
#include "models/tmdb_credentials.h"
#include "models/track_language_settings.h"
#include "services/catalogs/custom_catalog_client.h"
#include "services/media_servers/media_server_client.h"
#include "services/service_client_factory.h"
#include "storage/stores/skip_segment_settings.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelv {

class AgentSyncTrigger;
class AppLocalizations;
class BackgroundActionQueue;
class CastService;
class DownloadManager;
class EpgProgramDb;
class EpgReminderService;
class HistoryTheme;
class LibraryDetails;
class LibraryDownloads;
class LibraryHome;
class LibrarySearch;
class InteractiveWorkGate;
struct LibraryContext;
class LibraryPersistence;
class LibraryStore;
struct LiveIngestPlan;
struct VodIngestPlan;
class LiveChannelDb;
class LibraryEpg;
class LiveTheme;
class SourceSyncTheme;
class TrackersTheme;
class SourcesTheme;
class StartupTheme;
class LocalRecommender;
class LoopTimer;
class NetworkConnectivity;
class StalkerClient;
class ParentalLockProvider;
class SourceSyncHandle;
class TorrentStreamService;
class VodCatalogDb;
class VodTheme;
class XtreamClient;
class ZelvImageCache;

// The sections written behind, in this order.
// vodCache: the on-demand titles held in memory (upserted while the catalogue database is on).
enum class PersistTarget { catalog, localMedia, history, detailsCache, segmentCache, vodCache };
QString toName(PersistTarget target);

// The version and build number of the installed program, as the package reports them.
struct PackageVersionInfo {
    QString version{};
    QString buildNumber{};
};

// What the library is built from besides the profile id. Empty members take the real ones
// (or the unavailable stand-ins, until those subsystems exist).
struct LibraryProviderOptions {
    // The profile's folder (AppDocuments::profileDirectory); required.
    QString profileFolder{};
    TimerSource* timers = nullptr;
    const Clock* clock = nullptr;
    ZelvImageCache* imageCache = nullptr;
    std::shared_ptr<LibraryPersistence> persistence{};
    std::shared_ptr<ServiceClientFactory> clientFactory{};
    std::shared_ptr<TorrentStreamService> torrents{};
    std::shared_ptr<DownloadManager> downloads{};
    std::shared_ptr<CastService> cast{};
    std::shared_ptr<LocalRecommender> recommender{};
    std::shared_ptr<NetworkConnectivity> connectivity{};
    // None: the program's one service (EpgReminderService::instance()).
    std::shared_ptr<EpgReminderService> reminders{};
    std::function<HttpClientPtr()> createDirectClient{};
    std::function<QCoro::Task<HttpClientPtr>(ProxySettings)> createProxiedClient{};
    std::function<QCoro::Task<ProxyProbeResult>(ProxySettings)> probeProxy{};
    // The media-server clients (fakes in tests); a kind left empty gets the unavailable client.
    MediaServerClients mediaServers{};
    // The custom catalogue client (a fake in tests; the unavailable client until catalogues exist).
    std::shared_ptr<CustomCatalogClient> customCatalogs{};
    // Fails (throws) when the package information can't be read.
    std::function<PackageVersionInfo()> packageVersion{};
    // The sync worker jobs (the live fill's): the program, its environment, the engine of a job
    // run in process. Unset timers take the library's, an unset engine folder the profile's.
    SyncClientOptions syncClient{};
};

class LibraryCore : public ChangeNotifier {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPersistDelay{5000};
    static constexpr std::chrono::milliseconds kSoftPersistDelay{45000};
    static constexpr std::chrono::milliseconds kHomeRevealCap{14000};
    static constexpr std::chrono::milliseconds kStatusTickInterval{500};
    static constexpr int64_t kStatusTraceThrottleMs = 750;
    static constexpr int kStatusTraceChars = 80;
    static constexpr std::chrono::milliseconds kManualHoldPoll{500};
    static constexpr int kManualHoldPolls = 1200;
    static constexpr std::chrono::milliseconds kShellWaitPoll{32};
    static constexpr std::chrono::milliseconds kShellWaitLimit{2000};
    static const QStringList kOpportunisticJobTags;

    ~LibraryCore() override;

    // ---- themes ----
    SourcesTheme& sources() const { return *m_sourcesTheme; }
    SourceSyncTheme& sync() const { return *m_syncTheme; }
    StartupTheme& startup() const { return *m_startupTheme; }
    LiveTheme& live() const { return *m_live; }
    LibraryEpg& epg() const { return *m_epg; }
    VodTheme& vod() const { return *m_vod; }
    HistoryTheme& history() const { return *m_historyTheme; }
    LibraryDownloads& downloads() const { return *m_downloadsTheme; }
    LibraryDetails& details() const { return *m_details; }
    LibrarySearch& search() const { return *m_search; }
    LibraryHome& home() const { return *m_home; }
    TrackersTheme& trackers() const { return *m_trackers; }
    LibraryContext& context() const { return *m_ctx; }

    // ---- ownership ----
    const QString& profileId() const { return m_profileId; }
    const QString& profileFolder() const { return m_profileFolder; }
    TimerSource& timers() const { return *m_timers; }
    const Clock& clock() const { return *m_clock; }
    ZelvImageCache& imageCache() const { return *m_imageCache; }
    LivenessToken livenessToken() const { return m_liveness.token(); }
    const LibraryProviderOptions& options() const { return m_options; }
    const std::shared_ptr<LibraryStore>& storePtr() const { return m_store; }
    const std::shared_ptr<LibraryPersistence>& persistence() const { return m_persistence; }
    EpgReminderService& reminders() const { return *m_reminders; }
    LocalRecommender& recommender() const { return *m_recommender; }
    const std::shared_ptr<TorrentStreamService>& torrentsPtr() const { return m_torrents; }
    LibraryStore& store() const { return *m_store; }
    LiveChannelDb& liveDb() const { return *m_liveDb; }
    VodCatalogDb& vodDb() const { return *m_vodDb; }
    EpgProgramDb& epgDb() const { return *m_epgDb; }
    BackgroundActionQueue& backgroundQueue() const { return *m_backgroundQueue; }
    InteractiveWorkGate& workGate() const { return *m_workGate; }
    LibrarySyncStatusTick& syncStatusTick() const { return *m_syncStatusTick; }
    TorrentStreamService& torrentStreamService() const { return *m_torrents; }
    DownloadManager& downloadManager() const { return *m_downloads; }
    NetworkConnectivity& connectivity() const { return *m_connectivity; }
    CastService& castService() const { return *m_cast; }
    // Holds a running load of a source; dispose cancels it.
    void attachSyncClient(const QString& sourceId, std::shared_ptr<SourceSyncHandle> client);
    void detachSyncClient(const QString& sourceId);
    // Cancels and forgets the source's running load.
    void cancelSyncClient(const QString& sourceId);
    // The sync trigger file watcher of the deferred start-up; started here once, stopped by dispose.
    void startAgentSyncTrigger(std::unique_ptr<AgentSyncTrigger> trigger);
    bool hasAgentSyncTrigger() const { return m_agentSyncTrigger != nullptr; }
    // Work started without waiting; dispose kills the scope.
    TaskScope& taskScope() { return m_scope; }

    // Ends everything in order; answers the final flush (already started).
    QCoro::Task<> dispose();

    // ---- notification ----
    // The quiet gate is a count: bulk work enters and leaves it; while it is above zero,
    // ordinary notifications are dropped, and one follows when it returns to zero.
    void enterQuiet();
    void leaveQuiet();
    // Leaves without the closing notification (the caller tells the screens itself).
    void leaveQuietSilently();
    bool uiQuiet() const { return m_quietDepth > 0; }
    int quietDepth() const { return m_quietDepth; }
    // Notification that passes the quiet gate (source names and colours, progress).
    void notifyPierceQuiet() { notifyListenersIgnoringGate(); }
    // One notification from an idle-priority task, however often it is asked for.
    void notifyListenersAfterIdle();
    int deliveredNotifications() const { return m_delivered; }

    class QuietScope {
    public:
        explicit QuietScope(LibraryCore& lib) : m_lib(&lib), m_alive(lib.m_liveness.token()) {
            lib.enterQuiet();
        }
        ~QuietScope() {
            if (m_alive) m_lib->leaveQuiet();
        }
        QuietScope(const QuietScope&) = delete;
        QuietScope& operator=(const QuietScope&) = delete;

    private:
        LibraryCore* m_lib;
        LivenessToken m_alive;
    };

    // ---- write-behind ----
    void schedulePersist(PersistTarget target);
    void scheduleSoftPersist(PersistTarget target);
    // Writes every dirty section once, in marking order; a failing section is skipped.
    QCoro::Task<> flushPendingWrites();
    QList<PersistTarget> dirtyPersistTargets() const { return m_dirtyOrder; }
    // The section was written some other way: its mark goes.
    void forgetDirty(PersistTarget target) { m_dirtyOrder.removeAll(target); }
    // The section is about to be written at once: its mark goes, and both timers stop when
    // nothing else is pending.
    void cancelPendingPersist(PersistTarget target);
    bool catalogPersistHeld() const { return m_catalogPersistHeld; }
    bool persistTimerRunning() const;
    bool softPersistTimerRunning() const;

    // The sections themselves (their themes fill them).
    const QList<MediaItem>& catalog() const { return m_catalog; }
    void setCatalog(QList<MediaItem> items) {
        m_catalog = std::move(items);
        ++m_catalogStamp;
    }
    // Each install of a catalogue is a new identity.
    int64_t catalogStamp() const { return m_catalogStamp; }
    // Local media and My List are shared immutable lists, replaced whole: a holder of the old
    // list keeps seeing the old content, and the pointer is the list's identity.
    const QList<MediaItem>& localMedia() const { return *m_localMedia; }
    const std::shared_ptr<const QList<MediaItem>>& localMediaList() const { return m_localMedia; }
    void setLocalMedia(QList<MediaItem> items) {
        m_localMedia = std::make_shared<const QList<MediaItem>>(std::move(items));
        ++m_localMediaStamp;
    }
    int64_t localMediaStamp() const { return m_localMediaStamp; }
    const QMap<QString, MediaSegmentBundle>& segmentCache() const { return m_segmentCache; }
    void setSegmentCache(QMap<QString, MediaSegmentBundle> cache) { m_segmentCache = std::move(cache); }
    // The details and segments kept for one item go.
    void dropItemCaches(const QString& itemId);
    void prependLocalMedia(MediaItem item) {
        QList<MediaItem> items = *m_localMedia;
        items.prepend(std::move(item));
        setLocalMedia(std::move(items));
    }

    bool playbackActive() const { return m_playbackActive; }
    // The end of playback arms the write of a catalogue that was held back for it.
    void setPlaybackActive(bool active);

    // The message catalogue for texts made without a view (status lines, labels): the catalogue
    // locale's language (vod().locale()), English when none is set or supported.
    const AppLocalizations& uiL10n() const;

    // ---- syncable changes ----
    std::function<void(bool urgent)> onSyncableChange{};
    void noteSyncableChange(bool urgent = false);

    // ---- onboarding and the sources summary ----
    bool onboardingCompleted() const { return m_onboardingCompleted; }
    void setOnboardingCompleted(bool done) { m_onboardingCompleted = done; }
    // Sets, stores and notifies once; nothing when already completed.
    QCoro::Task<> completeOnboarding();
    // Logs the sources feature summary when it changed (always for "bootstrap").
    void logSourcesFeatureSummary(const QString& reason);
    // The short names of the services this library holds only as unavailable stand-ins, in a
    // stable order; the summary line ends with them.
    QStringList unavailableServices() const;
    // Whether a tracking service can be linked in this build: the device sign-in (SIMKL, Trakt,
    // BetaSeries) or Serializd's own client.
    bool trackerSetupAvailable() const;

    // "<kind>:start" while a sync runs, "-" otherwise.
    const QString& debugSyncPhase() const { return m_debugSyncPhase; }

    // Drops what can be rebuilt (decoded images, derived caches) when the system asks for memory.
    void dropTransientMemoryCaches();

    // The sections these operations keep sound (their themes fill them).
    const QList<MediaItem>& watchlist() const { return *m_watchlist; }
    const std::shared_ptr<const QList<MediaItem>>& watchlistList() const { return m_watchlist; }
    void setWatchlist(QList<MediaItem> items) {
        m_watchlist = std::make_shared<const QList<MediaItem>>(std::move(items));
        ++m_watchlistStamp;
    }
    int64_t watchlistStamp() const { return m_watchlistStamp; }
    // ---- foreground, shell focus, thaw and stalls ----
    static constexpr std::chrono::milliseconds kShellThaw{400};
    static constexpr std::chrono::milliseconds kLiveCategoryPrefetchResumeDelay{8000};
    static constexpr int kSnapshotIdChars = 8;
    bool appForeground() const { return m_appForeground; }
    // The operating system resumed (true) or hid or paused (false) the application.
    void setAppForeground(bool foreground);
    bool desktopShellActive() const { return m_desktopShellActive; }
    // Window focus and blur; a blur is ignored while a manual sync holds the focus.
    void setDesktopShellActive(bool active);
    bool shellThawing() const { return m_shellThawing; }
    // Holds notifications and deferred work without a timer, until endShellThaw.
    void beginShellThaw() { m_shellThawing = true; }
    // The 400 ms thaw after focus or foreground; a new one restarts it.
    void beginShellThaw(const QString& reason);
    // Stops a running thaw; a held notification waits for the next thaw's end.
    void cancelShellThaw();
    // Ends the thaw and delivers what it held back.
    void endShellThaw();
    int idleGeneration() const { return m_idleGeneration; }
    void bumpIdleGeneration() { ++m_idleGeneration; }
    // Live-category prefetches stopped by a blur or the background, in the order they stopped; a
    // prefetch takes its id out when it starts.
    QStringList& pausedLiveCategoryPrefetchIds() { return m_pausedLiveCategoryPrefetchIds; }
    // Queues the restart of the paused prefetches after 8 s of focus.
    void resumeLiveCategoryPrefetchAfterFocus();
    // Runs the post-hydrate on-demand indexes when they wait and nothing else competes.
    void resumePostHydrateIndexesIfNeeded();
    // The on-demand variant index build waits for the user's attention to come back.
    bool vodIndexDeferred() const { return m_vodIndexDeferred; }
    void setVodIndexDeferred(bool deferred) { m_vodIndexDeferred = deferred; }
    // When the window lost the focus (monotonic); none once the user is back and work resumed.
    std::optional<int64_t> shellBlurredAtMicros() const { return m_shellBlurredAtMicros; }
    void clearShellBlurredAt() { m_shellBlurredAtMicros.reset(); }
    // The sync phase label is also what stall reports name (tests set it directly).
    void setDebugSyncPhase(QString phase) {
        m_debugSyncPhase = phase.isEmpty() ? QStringLiteral("-") : phase;
    }
    LibraryWorkDebugSnapshot debugWorkSnapshot() const;
    // ---- home reveal ----
    bool homeRevealSettled() const { return m_homeRevealSettled; }
    void markHomeRevealSettled(const QString& reason);
    // Completes when the reveal has settled, at most 14 s from now, or at once when disposed.
    QCoro::Task<> waitUntilHomeRevealSettled();
    // The start-up's post-reveal work: runs once when the reveal settles (at once, with
    // "already-settled", when it has); otherwise the 14 s cap starts now.
    void armPostRevealWork(std::function<void(const QString& reason)> work);

    // ---- soft sync slots, yielding, opportunistic work ----
    bool allowIdleBackgroundWork() const;
    static QString idleJobRootReason(const QString& reason);
    static bool isOpportunisticSourceSync(const QString& reason);
    QCoro::Task<> yieldToBrowse(QString reason);
    int maxSoftSourceSyncs() const { return m_homeRevealSettled ? 2 : 1; }
    int softSyncSlotsInUse() const { return m_softSyncSlotsInUse; }
    int softSyncSlotWaiters() const { return int(m_softSyncSlotWaiters.size()); }
    // True once a slot is held; false when the library was disposed while waiting.
    QCoro::Task<bool> acquireSoftSourceSyncSlot(QString reason);
    void releaseSoftSourceSyncSlot();
    // True: go on; false: stop the sync quietly.
    QCoro::Task<bool> yieldSoftSyncToShell(bool blockUi, int generation, QString reason);
    int dropOpportunisticIdle(const QString& reason);
    void pauseOpportunisticIdle();
    bool idleSourceSyncQueued() const { return m_idleSourceSyncQueued; }
    void setIdleSourceSyncQueued(bool on) { m_idleSourceSyncQueued = on; }
    bool idleVodWarmQueued() const { return m_idleVodWarmQueued; }
    void setIdleVodWarmQueued(bool on) { m_idleVodWarmQueued = on; }

    // ---- sync status ----
    // The activity sets (their owners add and remove ids).
    QSet<QString>& syncingSourceIds() { return m_syncingSourceIds; }
    QSet<QString>& deepSyncingSourceIds() { return m_deepSyncingSourceIds; }
    QSet<QString>& vodFetchSourceIds() { return m_vodFetchSourceIds; }
    QSet<QString>& liveCategoryPrefetchIds() { return m_liveCategoryPrefetchIds; }
    QSet<QString>& epgLoadingSourceIds() { return m_epgLoadingSourceIds; }
    const QSet<QString>& manualSyncExpectVodIds() const { return m_manualSyncExpectVodIds; }
    const QSet<QString>& manualSyncHoldIds() const { return m_manualSyncHoldIds; }
    const QSet<QString>& firstCatalogSyncIds() const { return m_firstCatalogSyncIds; }
    void forgetFirstCatalogSync(const QString& sourceId) { m_firstCatalogSyncIds.remove(sourceId); }

    // A change is told through sourceSyncStatusChanged.
    void setSourceSyncStatus(const QString& sourceId, const std::optional<QString>& text);
    void clearSourceSyncStatusIfIdle(const QString& sourceId);
    void scheduleSyncStatusTick();
    bool isSourceSyncActivity(const QString& sourceId) const;
    std::optional<QString> syncStatusFor(const QString& sourceId) const;
    QStringList syncStatusOrder() const;
    void restoreSourceSyncStatusAfterEpg(const QString& sourceId);
    void markFirstCatalogSyncIfNeeded(const IptvSource& source);
    bool isFirstCatalogSyncRunning() const;
    void beginManualSyncFocusHold(const QString& sourceId);
    void expectManualSyncVod(const QString& sourceId);
    void clearManualSyncExpectVod(const QString& sourceId);
    // Polls every 500 ms (at most 1200 times) until the source's follow-ons have ended.
    void scheduleEndManualSyncFocusHold(const QString& sourceId);
    int abortOpportunisticWorkForManualSync(const QString& sourceId);
    bool shouldHoldDesktopFocusForSync() const { return !m_manualSyncHoldIds.isEmpty(); }
    const std::optional<QString>& epgReloadProgress() const { return m_epgReloadProgress; }
    // The guide's own progress line (no source waits for it), each time with a revision bump.
    void setEpgReloadProgressLine(const QString& text);
    // After a guide reload: the line is the most recent status again (bumped when it changed).
    void settleEpgReloadProgress();
    int syncStatusRevision() const { return m_syncStatusRevision; }
    static QString formatCacheAge(DateTime time, DateTime now);
    QString formatCacheAge(DateTime time) const { return formatCacheAge(time, m_clock->now()); }
    std::optional<DateTime> newestCatalogSyncAt(const std::optional<QStringList>& sourceIds) const;
    QMap<QString, QString>& pendingGuideAfterVod() { return m_pendingGuideAfterVod; }

    // ---- network clients ----
    const ProxySettings& proxySettings() const { return m_proxySettings; }
    const std::optional<QString>& proxyFailureHost() const { return m_proxyFailureHost; }
    const std::optional<QString>& proxyFailureDetail() const { return m_proxyFailureDetail; }
    bool proxyFailureIsAuth() const { return m_proxyFailureIsAuth; }
    const HttpClientPtr& directHttpClient() const { return m_directHttpClient; }
    const HttpClientPtr& proxiedHttpClient() const { return m_proxiedHttpClient; }
    // The scope clients; read at the time of use, never kept (a rebuild replaces them).
    const HttpClientPtr& iptvHttp() const { return m_http; }
    const HttpClientPtr& catalogsHttp() const { return m_catalogsHttp; }
    const HttpClientPtr& mediaServersHttp() const { return m_mediaServersHttp; }
    const HttpClientPtr& metadataHttp() const { return m_metadataHttp; }
    const HttpClientPtr& downloadsHttp() const { return m_downloadsHttp; }
    const ServiceClientSet& clients() const { return m_clients; }
    CustomCatalogClient& customCatalogClient() const { return *m_customCatalogs; }
    // Replaces every client (after the start-up read, a proxy save or a profile sync).
    QCoro::Task<> rebuildNetworkClients();
    QCoro::Task<ProxyProbeResult> testProxyConnection(ProxySettings settings);
    QCoro::Task<> saveProxySettings(ProxySettings settings);
    // Loaded proxy settings (start-up, profile sync) without saving; the caller rebuilds.
    void setProxySettings(ProxySettings settings) { m_proxySettings = std::move(settings); }
    std::optional<QString> currentAppVersion();

    // ---- settings ----
    const DisplaySettings& displaySettings() const { return m_displaySettings; }
    const MetadataSettings& metadataSettings() const { return m_metadataSettings; }
    const TrackLanguageSettings& trackLanguageSettings() const { return m_trackLanguageSettings; }
    const SkipSegmentSettings& skipSettings() const { return m_skipSettings; }
    MediaServerStreamQuality mediaServerStreamQuality() const { return m_mediaServerStreamQuality; }
    const QList<double>& cyclePlaybackSpeeds() const { return m_cyclePlaybackSpeeds; }
    bool castServerTranscodeFallback() const { return m_castServerTranscodeFallback; }
    bool softwareVideoDecoder() const { return m_softwareVideoDecoder; }
    const TmdbCredentials& tmdbCredentials() const { return m_tmdbCredentials; }
    int tmdbDiscoveryStamp() const { return m_tmdbDiscoveryStamp; }
    bool tmdbDiscoveryAttempted() const { return m_tmdbDiscoveryAttempted; }
    const QList<MediaItem>& tmdbPopularShelf() const { return m_tmdbPopularShelf; }
    const QList<MediaItem>& tmdbTrendingShelf() const { return m_tmdbTrendingShelf; }
    void setTmdbDiscoveryShelves(QList<MediaItem> popular, QList<MediaItem> trending);
    // The discovery build's results: the rows, the attempt, and a stamp bump when they changed.
    void storeTmdbDiscoveryShelves(QList<MediaItem> popular, QList<MediaItem> trending, bool changed);
    void markTmdbDiscoveryAttempted() { m_tmdbDiscoveryAttempted = true; }
    // Without a key: both rows emptied, the attempt forgotten, the stamp bumped.
    void clearTmdbDiscoveryShelves();

    // The stored values, as the start-up and the profile-sync reload read them (nothing saved).
    void applyStoredDisplaySettings(DisplaySettings v) { m_displaySettings = std::move(v); }
    void applyStoredMetadataSettings(MetadataSettings v) { m_metadataSettings = std::move(v); }
    void applyStoredTrackLanguageSettings(TrackLanguageSettings v) { m_trackLanguageSettings = std::move(v); }
    void applyStoredSkipSettings(SkipSegmentSettings v) { m_skipSettings = std::move(v); }
    void applyStoredMediaServerStreamQuality(MediaServerStreamQuality v) { m_mediaServerStreamQuality = v; }
    void applyStoredCyclePlaybackSpeeds(QList<double> v) { m_cyclePlaybackSpeeds = std::move(v); }
    void applyStoredTmdbCredentials(TmdbCredentials v) { m_tmdbCredentials = std::move(v); }
    void applyStoredSoftwareVideoDecoder(bool v) { m_softwareVideoDecoder = v; }
    void applyStoredCastServerTranscodeFallback(bool v) { m_castServerTranscodeFallback = v; }

    QCoro::Task<> saveDisplaySettings(DisplaySettings settings);
    QCoro::Task<> saveMetadataSettings(MetadataSettings settings);
    QCoro::Task<> saveTrackLanguageSettings(TrackLanguageSettings settings);
    QCoro::Task<> saveSkipSettings(SkipSegmentSettings settings);
    QCoro::Task<> saveMediaServerStreamQuality(MediaServerStreamQuality quality);
    QCoro::Task<> setCyclePlaybackSpeeds(QList<double> speeds);
    QCoro::Task<> saveCastServerTranscodeFallback(bool value);
    QCoro::Task<> saveSoftwareVideoDecoder(bool value);
    QCoro::Task<> saveTmdbCredentials(TmdbCredentials credentials);
    QCoro::Task<bool> testTmdb();

Q_SIGNALS:
    // The status line of a source's sync changed (set, replaced or cleared).
    void sourceSyncStatusChanged(const QString& sourceId);

protected:
    LibraryCore(QString profileId, LibraryProviderOptions options);
    // Makes the context the themes are built on (once the core's parts exist).
    void makeContext();
    // The rest of the construction, once the themes exist.
    void finishConstruction(std::optional<HomeShelfSnapshot> snapshot);
    bool quietGateClosed() const override { return m_quietDepth > 0; }
    void noteDelivered() override;

    std::unique_ptr<LibraryContext> m_ctx;
    std::unique_ptr<SourcesTheme> m_sourcesTheme;
    std::unique_ptr<SourceSyncTheme> m_syncTheme;
    std::unique_ptr<StartupTheme> m_startupTheme;
    std::unique_ptr<LiveTheme> m_live;
    std::unique_ptr<LibraryEpg> m_epg;
    std::unique_ptr<VodTheme> m_vod;
    std::unique_ptr<HistoryTheme> m_historyTheme;
    std::unique_ptr<LibraryDownloads> m_downloadsTheme;
    std::unique_ptr<LibraryDetails> m_details;
    std::unique_ptr<LibrarySearch> m_search;
    std::unique_ptr<LibraryHome> m_home;
    std::unique_ptr<TrackersTheme> m_trackers;

private:
    struct PersistJob;
    // The targets whose write failed.
    static QCoro::Task<QList<PersistTarget>> writeSections(std::shared_ptr<LibraryPersistence> persistence,
                                                           std::vector<PersistJob> jobs);
    void markDirty(PersistTarget target);
    void stopPersistTimers();
    void onStallDetected(int64_t gapMs, const QString& phase);
    void onConnectivityChanged(const QList<int>& links);
    QString stallDesktopHints() const;

    void attachScopedHttpClients(HttpClientPtr direct, HttpClientPtr proxied);
    void closeHttpClients(const QList<HttpClientPtr>& clients) const;
    void onProxyHandshakeFailure(const QString& host, std::exception_ptr error);
    void clearProxyFailure();
    void wireDownloadTorrentBridge();

    QCoro::Task<bool> waitForShell(int generation, QString reason, bool opportunistic);
    QCoro::Task<> endManualSyncFocusHold(QString sourceId, LivenessToken alive);
    void dispatchStatusTick();
    void runPostRevealWork(const QString& reason);
    // Waits for the next drawn frame, then runs the write and, when given, notes a syncable change.
    QCoro::Task<> persistSetting(std::function<QCoro::Task<>()> write, bool syncable);

    QString m_profileId;
    QString m_profileFolder;
    QString m_debugSyncPhase{QStringLiteral("-")};
    TimerSource* m_timers;
    const Clock* m_clock;
    ZelvImageCache* m_imageCache;
    Liveness m_liveness;
    TaskScope m_scope;
    LibraryProviderOptions m_options;

    // Owned parts, in the order they are made.
    std::unique_ptr<BackgroundActionQueue> m_backgroundQueue;
    std::unique_ptr<InteractiveWorkGate> m_workGate;
    std::unique_ptr<LibrarySyncStatusTick> m_syncStatusTick;
    std::shared_ptr<LibraryStore> m_store;
    std::unique_ptr<LiveChannelDb> m_liveDb;
    std::unique_ptr<VodCatalogDb> m_vodDb;
    std::unique_ptr<EpgProgramDb> m_epgDb;
    std::shared_ptr<LocalRecommender> m_recommender;
    std::shared_ptr<TorrentStreamService> m_torrents;
    std::shared_ptr<DownloadManager> m_downloads;
    std::shared_ptr<CastService> m_cast;
    std::shared_ptr<EpgReminderService> m_reminders;
    std::shared_ptr<LibraryPersistence> m_persistence;
    std::shared_ptr<ServiceClientFactory> m_clientFactory;
    QHash<QString, std::shared_ptr<SourceSyncHandle>> m_syncClients;
    std::unique_ptr<AgentSyncTrigger> m_agentSyncTrigger;
    std::shared_ptr<NetworkConnectivity> m_connectivity;
    std::optional<QList<int>> m_lastConnectivity;

    // Notification.
    int m_quietDepth = 0;
    bool m_idleNotifyScheduled = false;
    bool m_notifyAfterThaw = false;
    int m_delivered = 0;

    // Write-behind.
    QList<PersistTarget> m_dirtyOrder;
    std::unique_ptr<LoopTimer> m_persistTimer;
    std::unique_ptr<LoopTimer> m_softPersistTimer;
    bool m_catalogPersistHeld = false;
    bool m_playbackActive = false;
    QList<MediaItem> m_catalog;
    std::shared_ptr<const QList<MediaItem>> m_localMedia = std::make_shared<const QList<MediaItem>>();
    QMap<QString, MediaSegmentBundle> m_segmentCache;

    int64_t m_catalogStamp = 0;
    int64_t m_localMediaStamp = 0;
    int64_t m_watchlistStamp = 0;
    std::shared_ptr<const QList<MediaItem>> m_watchlist = std::make_shared<const QList<MediaItem>>();
    bool m_onboardingCompleted = false;
    std::optional<QString> m_lastSourcesFeatureSummary;
    // Foreground and shell.
    bool m_appForeground = true;
    bool m_desktopShellActive = true;
    bool m_shellThawing = false;
    int m_idleGeneration = 0;
    std::unique_ptr<LoopTimer> m_shellThawTimer;
    QString m_shellThawReason;
    std::optional<int64_t> m_shellBlurredAtMicros; // monotonic
    bool m_vodIndexDeferred = false;
    QStringList m_pausedLiveCategoryPrefetchIds;
    int pauseLiveCategoryPrefetches();
    void onShellThawDone();
    QCoro::Task<> resumeLiveCategoryPrefetchJob(QStringList ids, LivenessToken alive);
    bool attentionApartFromThaw() const {
        return m_appForeground && m_desktopShellActive && !m_playbackActive;
    }
    int syncSchedulerDepth() const;
    // Home reveal.
    bool m_homeRevealSettled = false;
    bool m_postRevealWorkArmed = false;
    std::function<void(const QString&)> m_postRevealWork;
    std::vector<Promise<bool>> m_homeRevealWaiters; // true: the cap ran out
    std::unique_ptr<LoopTimer> m_homeRevealCapTimer;

    // Slots and opportunistic work.
    int m_softSyncSlotsInUse = 0;
    std::deque<Promise<>> m_softSyncSlotWaiters;
    bool m_idleSourceSyncQueued = false;
    bool m_idleVodWarmQueued = false;

    // Sync status.
    QSet<QString> m_syncingSourceIds, m_deepSyncingSourceIds, m_vodFetchSourceIds, m_liveCategoryPrefetchIds,
        m_epgLoadingSourceIds, m_manualSyncExpectVodIds, m_manualSyncHoldIds, m_firstCatalogSyncIds;
    QList<std::pair<QString, QString>> m_sourceSyncStatus; // in insertion order
    QHash<QString, int64_t> m_sourceSyncStatusTracedAt;
    std::optional<QString> m_epgReloadProgress;
    int m_syncStatusRevision = 0;
    bool m_syncStatusTickScheduled = false;
    std::optional<int64_t> m_syncStatusTickAt; // none: the next tick goes out at once
    std::unique_ptr<LoopTimer> m_syncStatusTickTimer;
    QMap<QString, QString> m_pendingGuideAfterVod;

    // Network.
    ProxySettings m_proxySettings;
    std::optional<QString> m_proxyFailureHost, m_proxyFailureDetail;
    bool m_proxyFailureIsAuth = false;
    HttpClientPtr m_directHttpClient, m_proxiedHttpClient;
    HttpClientPtr m_http, m_catalogsHttp, m_mediaServersHttp, m_metadataHttp, m_downloadsHttp;
    ServiceClientSet m_clients;
    std::optional<QString> m_appVersion;

    // Settings.
    DisplaySettings m_displaySettings;
    MetadataSettings m_metadataSettings;
    TrackLanguageSettings m_trackLanguageSettings;
    SkipSegmentSettings m_skipSettings;
    MediaServerStreamQuality m_mediaServerStreamQuality = MediaServerStreamQuality::original;
    QList<double> m_cyclePlaybackSpeeds;
    bool m_castServerTranscodeFallback = false;
    bool m_softwareVideoDecoder = false;
    TmdbCredentials m_tmdbCredentials;
    QList<MediaItem> m_tmdbPopularShelf, m_tmdbTrendingShelf;
    std::optional<QString> m_tmdbDiscoveryFingerprint;
    bool m_tmdbDiscoveryAttempted = false;
    int m_tmdbDiscoveryStamp = 0;
    std::shared_ptr<CustomCatalogClient> m_customCatalogs;
};

} // namespace zelv
