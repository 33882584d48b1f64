#pragma once

// The change-notifying library state of one profile: its stores, databases, queue, clients and
// the state every screen reads. One object per active profile; a profile switch disposes it
// and builds a new one. Its operations are grouped by theme over several source files
// (library_notify.cpp, library_persist.cpp, library_reveal.cpp, library_status.cpp,
// library_network.cpp, library_settings.cpp). Everything runs on the event loop.
//
// The constructor reads no storage and starts no timer. dispose() ends everything in order and
// returns the task of the final write-behind flush: the owner awaits it before the process exits
// and before a new object for the same profile starts, so the last writes are never lost.

#include "base/date_time.h"
#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/library_work_debug_snapshot.h"
#include "foundation/network/http_client.h"
#include "foundation/network/proxy_probe.h"
#include "ingest/rules/source_colors.h"
#include "library/core/change_notifier.h"
#include "library/core/library_sync_status_tick.h"
#include "library/sources/library_sources.h"
#include "library/sources/source_sync_hooks.h"
#include "library/sources/source_sync_stage.h"
#include "library/startup/library_startup.h"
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
#include "storage/stores/sources_export.h"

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
class InteractiveWorkGate;
struct LibraryContext;
class LibraryPersistence;
class LibraryStore;
struct LiveIngestPlan;
struct VodIngestPlan;
class LiveChannelDb;
class LiveTheme;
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
enum class PersistTarget { catalog, localMedia, history, detailsCache, segmentCache };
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
    EpgReminderService* reminders = nullptr;
    std::function<HttpClientPtr()> createDirectClient{};
    std::function<QCoro::Task<HttpClientPtr>(ProxySettings)> createProxiedClient{};
    std::function<QCoro::Task<ProxyProbeResult>(ProxySettings)> probeProxy{};
    // The media-server clients (fakes in tests); a kind left empty gets the unavailable client.
    MediaServerClients mediaServers{};
    // The custom catalogue client (a fake in tests; the unavailable client until catalogues exist).
    std::shared_ptr<CustomCatalogClient> customCatalogs{};
    // Fails (throws) when the package information can't be read.
    std::function<PackageVersionInfo()> packageVersion{};
};

class LibraryProvider final : public ChangeNotifier {
    Q_OBJECT
    Q_MOC_INCLUDE("library/history/history_theme.h")
    Q_MOC_INCLUDE("library/live/live_theme.h")
    Q_MOC_INCLUDE("library/vod/vod_theme.h")
    Q_PROPERTY(zelv::LiveTheme* live READ livePtr CONSTANT)
    Q_PROPERTY(zelv::VodTheme* vod READ vodPtr CONSTANT)
    Q_PROPERTY(zelv::HistoryTheme* history READ historyPtr CONSTANT)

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

    LibraryProvider(QString profileId, std::optional<HomeShelfSnapshot> snapshot,
                    LibraryProviderOptions options);
    ~LibraryProvider() override;

    // Resolves the profile's folder, then constructs.
    static QCoro::Task<std::unique_ptr<LibraryProvider>>
    create(QString profileId, std::optional<HomeShelfSnapshot> snapshot, LibraryProviderOptions options = {});

    // ---- themes ----
    LiveTheme& live() const { return *m_live; }
    VodTheme& vod() const { return *m_vod; }
    HistoryTheme& history() const { return *m_historyTheme; }
    LibraryContext& context() const { return *m_ctx; }

    // ---- ownership ----
    const QString& profileId() const { return m_profileId; }
    LibraryStore& store() const { return *m_store; }
    LiveChannelDb& liveDb() const { return *m_liveDb; }
    VodCatalogDb& vodDb() const { return *m_vodDb; }
    EpgProgramDb& epgDb() const { return *m_epgDb; }
    BackgroundActionQueue& backgroundQueue() const { return *m_backgroundQueue; }
    InteractiveWorkGate& workGate() const { return *m_workGate; }
    LibrarySyncStatusTick& syncStatusTick() const { return *m_syncStatusTick; }
    TorrentStreamService& torrentStreamService() const { return *m_torrents; }
    DownloadManager& downloadManager() const { return *m_downloads; }
    CastService& castService() const { return *m_cast; }
    // Holds a running load of a source; dispose cancels it.
    void attachSyncClient(const QString& sourceId, std::shared_ptr<SourceSyncHandle> client);
    void detachSyncClient(const QString& sourceId);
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
    bool uiQuiet() const { return m_quietDepth > 0; }
    int quietDepth() const { return m_quietDepth; }
    // Notification that passes the quiet gate (source names and colours, progress).
    void notifyPierceQuiet() { notifyListenersIgnoringGate(); }
    // One notification from an idle-priority task, however often it is asked for.
    void notifyListenersAfterIdle();
    int deliveredNotifications() const { return m_delivered; }

    class QuietScope {
    public:
        explicit QuietScope(LibraryProvider& lib) : m_lib(&lib), m_alive(lib.m_liveness.token()) {
            lib.enterQuiet();
        }
        ~QuietScope() {
            if (m_alive) m_lib->leaveQuiet();
        }
        QuietScope(const QuietScope&) = delete;
        QuietScope& operator=(const QuietScope&) = delete;

    private:
        LibraryProvider* m_lib;
        LivenessToken m_alive;
    };

    // ---- write-behind ----
    void schedulePersist(PersistTarget target);
    void scheduleSoftPersist(PersistTarget target);
    // Writes every dirty section once, in marking order; a failing section is skipped.
    QCoro::Task<> flushPendingWrites();
    QList<PersistTarget> dirtyPersistTargets() const { return m_dirtyOrder; }
    bool catalogPersistHeld() const { return m_catalogPersistHeld; }
    bool persistTimerRunning() const;
    bool softPersistTimerRunning() const;

    // The sections themselves (their themes fill them).
    const QList<MediaItem>& catalog() const { return m_catalog; }
    void setCatalog(QList<MediaItem> items) {
        m_catalog = std::move(items);
        ++m_catalogStamp;
    }
    const QList<MediaItem>& localMedia() const { return m_localMedia; }
    void setLocalMedia(QList<MediaItem> items) { m_localMedia = std::move(items); }
    const QMap<QString, MediaDetails>& detailsCache() const { return m_detailsCache; }
    void setDetailsCache(QMap<QString, MediaDetails> cache) { m_detailsCache = std::move(cache); }
    const QMap<QString, MediaSegmentBundle>& segmentCache() const { return m_segmentCache; }
    void setSegmentCache(QMap<QString, MediaSegmentBundle> cache) { m_segmentCache = std::move(cache); }
    const std::optional<HomeShelfSnapshot>& homeShelfSnapshot() const { return m_homeShelfSnapshot; }
    // Makes it the shown snapshot (one without content is ignored); the next flush saves it.
    void applyHomeShelfSnapshot(const HomeShelfSnapshot& snapshot);
    void setHomeShelfSnapshot(HomeShelfSnapshot snapshot);

    bool playbackActive() const { return m_playbackActive; }
    // The end of playback arms the write of a catalogue that was held back for it.
    void setPlaybackActive(bool active);

    // Runs when connectivity comes back (the pending removals and scrobbles of the history theme).
    std::function<void()> onNetworkRestored{};

    // ---- hooks of the application state ----
    // The catalogue language (the app's locale override, else the platform's); none when unset.
    std::function<std::optional<QString>()> catalogLanguage{};
    // The user's preferred content languages, read at each call; none or an empty list: the
    // catalogue language.
    std::function<QStringList()> contentLanguages{};
    // The message catalogue for texts made without a view (status lines, labels): the catalogue
    // language's code, English when none is set or supported.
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

    // ---- sources ----
    const QList<IptvSource>& sources() const { return m_sources; }
    // Installs a new list; every install is a new list identity (sourcesListStamp).
    void setSources(QList<IptvSource> sources) {
        m_sources = std::move(sources);
        ++m_sourcesListStamp;
    }
    std::optional<IptvSource> sourceById(const QString& id) const;
    int64_t sourcesListStamp() const { return m_sourcesListStamp; }
    // Reads the stored list. An unreadable one keeps the list in memory and marks it unreadable:
    // adds, edits, removals and pruning then refuse, so no save can overwrite what is stored.
    QCoro::Task<> loadSourcesFromStore();
    bool sourcesUnreadable() const { return m_sourcesUnreadable; }

    // ---- sources: download, stream URLs, labels, healing (library/sources/) ----
    // The raw bytes of a playlist (a local file or an http(s) URL), within the download limits.
    // onProgress receives the bytes received so far.
    QCoro::Task<QByteArray> loadM3uPlaylistBytes(QString location,
                                                 std::function<void(int64_t)> onProgress = {});
    const PlaylistDownloadLimits& playlistDownloadLimits() const { return m_playlistLimits; }
    void setPlaylistDownloadLimits(PlaylistDownloadLimits limits);

    // The play URL with the Xtream account put back, only for the source's own hosts.
    QString resolveXtreamStreamUrl(const MediaItem& item) const;
    // The Stalker play link of an item; fails when its source is gone or is no Stalker portal.
    QCoro::Task<QString> resolveStalkerStreamUrl(MediaItem item);
    // The advertising tag of the item, else of its source; only http(s) URLs with a host.
    std::optional<QString> vastUrlFor(const MediaItem& item) const;
    // The caption naming the item's source; never empty.
    QString sourceLabelFor(const MediaItem& item);
    std::optional<QString> resolvedSourceDisplayName(const QString& sourceId);
    std::optional<QString> hostLabelForSourceId(const QString& sourceId) const;
    void ensureSourceNameIndex();
    void dropSourceNameIndex() { m_sourceIndexStamp.reset(); }
    const QHash<QString, std::optional<QString>>& sourceColorById() {
        ensureSourceNameIndex();
        return m_sourceColorById;
    }
    // The source recovered from the catalogue for an item whose source id does not resolve;
    // builds the recovery index on the loop when it is not ready (for callers that need the
    // answer now).
    std::optional<QString> recoveredSourceIdFor(const MediaItem& item) const;
    // True when recoveredSourceIdFor answers without walking a large catalogue on the loop;
    // else starts building the recovery index on a worker (once per catalogue and list), which
    // then bumps sourceLabelsRevision and notifies.
    bool ensureRecoveryIndexOffLoop();
    // Catalogues up to this size build it on the loop at once (a few milliseconds).
    static constexpr qsizetype kRecoveryIndexLoopItems = 2000;
    std::optional<QString> soleSourceIdForOrigin(MediaOrigin origin) const;
    QString playUrlForSourceLabel(const MediaItem& item) const;
    std::optional<QString> guessCustomCatalogSourceIdFromPlayUrl(const QString& playUrl) const;
    // The episode a series item resumes at (the history theme answers it; none until then).
    std::function<std::optional<MediaItem>(const MediaItem& series)> resumeEpisodeForSeries{};

    // A sync's write for a source that is gone (or a disposed library) throws SourceRemovedDuringSync.
    void requireSourceForWrite(const QString& sourceId) const;
    // Drops the data of sources that no longer exist (nothing while the list is unreadable).
    QCoro::Task<> pruneUnknownSourceCaches();
    // Drops favourite and recent channel ids whose channels are gone from the live database.
    QCoro::Task<> dropMissingPinnedChannels();
    // Re-attaches history and my-list items whose source is gone; true when either changed.
    QCoro::Task<bool> healOrphanedSourceIds();
    // Films and series of the source in the on-demand cache, else the fallback.
    int64_t vodCountForSource(const QString& sourceId, int64_t fallback) const;

    // ---- sources: adds, probes, edits, removal (library/sources/) ----
    // Test seam: when set, the adds and edits start this instead of syncSource.
    std::function<QCoro::Task<>(QString sourceId, bool blockUi, bool refreshVod, QString reason)>
        syncSourceHook{};
    // Stops a source's queued and running work (sync jobs, live fill, on-demand fetch, guide
    // load, deep sync); removal calls it first.
    std::function<void(const QString& sourceId)> stopSourceWork{};
    // A reload of the merged guide (the guide theme runs it).
    std::function<void(const QString& reason)> reloadMergedXmltvEpg{};

    // Logs in with the Xtream client; answers the base URL that answered (the given one when
    // the answer names none).
    QCoro::Task<QString> xtreamLoginBase(IptvSource source);
    QCoro::Task<IptvSource> addXtreamSource(QString serverUrl, std::optional<QString> alternateServerUrl,
                                            QString name, QString username, QString password,
                                            SourceAddOptions options = {});
    QCoro::Task<IptvSource> addM3uSource(QString name, QString playlistUrl, SourceAddOptions options = {});
    QCoro::Task<IptvSource> addStalkerSource(QString mac, QString name, QString portalUrl,
                                             std::optional<QString> password, SourceAddOptions options = {});
    QCoro::Task<IptvSource> addCustomCatalogSource(QString location, QString name,
                                                   std::optional<QString> authToken = std::nullopt);
    QCoro::Task<IptvSource> addXmltvSource(QString location, QString name);
    QCoro::Task<IptvSource> addMediaServerSource(QString name, QString password, QString serverUrl,
                                                 IptvSourceType type, MediaServerAddOptions options = {});
    // Stores the source, replacing a stored one with the same dedupe key; answers it as stored.
    QCoro::Task<IptvSource> upsertSourceByDedupe(IptvSource source, QString reason);
    void kickSoftSyncAfterHomeReady(const QString& sourceId, const QString& reason);
    QStringList deferredAddSoftSyncIds() const { return m_deferredAddSoftSyncIds; }

    QCoro::Task<> probeM3uPlaylist(QString location, bool acceptExport);
    QCoro::Task<> probeCatalogLocation(QString location, std::optional<QString> token);
    QCoro::Task<> probeEpgLocation(QString location);
    QCoro::Task<ProbeAnswer> probeRemoteUrl(QString url, HttpHeaders headers = {});
    static bool peekLooksLikeM3uPlaylist(const QString& text);
    static void assertM3uContent(const QString& text);
    static void assertCatalogContent(const QString& text);
    static void assertEpgContent(const QByteArray& bytes, const QString& location);

    QCoro::Task<> updateSourceDetails(QString name, QString sourceId, SourceEdit edit = {});
    QCoro::Task<> setSourceEnabled(QString sourceId, bool enabled);
    QCoro::Task<> reorderSources(int from, int to);
    QCoro::Task<> moveSourceEarlier(QString sourceId);
    QCoro::Task<> moveSourceLater(QString sourceId);
    QCoro::Task<> renameSource(QString sourceId, QString name);
    // Everything of the source goes; the saves after the list's run together, and a failing
    // one is rethrown after the rest (a secret the keyring keeps is deleted at the next start).
    QCoro::Task<> removeSource(QString sourceId);
    // Deletes the secrets of removed sources that the keyring refused before.
    QCoro::Task<> retryPendingSecretDeletes();
    int sourcesRevision() const { return m_sourcesRevision; }
    int sourceLabelsRevision() const { return m_sourceLabelsRevision; }
    // The sources whose remaining titles were all paged in (stored).
    QSet<QString>& deepSyncedSourceIds() { return m_deepSyncedSourceIds; }

    // ---- network URLs, torrents, Plex account, transfer, colours, visibility (library/sources/) ----
    // network_urls.cpp: what a pasted URL or path becomes (a torrent, a playlist, a catalogue, a
    // radio station or a plain URL item), torrents, the torrent privacy tip, the Plex account.
    QCoro::Task<> addNetworkUrl(QString name, QString url);
    // Fails with "Magnet link or .torrent path is required" for a blank link.
    QCoro::Task<MediaItem> addTorrent(QString link, QString name = {});
    // An audio-only live item in front of the local media, saved at once.
    QCoro::Task<MediaItem> addLocalRadioStation(QString name, QString url,
                                                QString subtitle = QStringLiteral("Radio"));
    // Saves the local media now, and once more when it changed during the save.
    QCoro::Task<> persistLocalMediaNow();
    void cancelPendingLocalMediaPersist();
    // Clears the item's history tombstones, puts it in front of the local media and saves now.
    QCoro::Task<> prependLocalMediaNow(MediaItem item);
    int localMediaRevision() const { return m_localMediaRevision; }
    // The history theme's clear of the tombstones kept for an item id and its play URL.
    std::function<QCoro::Task<>(QString itemId, QString playUrl)> clearHistoryTombstone{};
    // True: go on with the torrent; false: the user went to the network settings instead.
    QCoro::Task<bool> maybePromptTorrentVpnTip();
    QCoro::Task<> markTorrentVpnTipSeen();
    bool torrentVpnTipSeen() const { return m_torrentVpnTipSeen; }
    // The stored flag, as the start-up read it.
    void setTorrentVpnTipSeen(bool seen) { m_torrentVpnTipSeen = seen; }
    // The privacy tip dialog of the application state; none until it registers one.
    std::function<QCoro::Task<bool>()> torrentVpnTipPrompt{};
    QCoro::Task<PlexPinRequest> beginPlexSignIn();
    QCoro::Task<QString> completePlexSignIn(PlexPinRequest pin, std::function<bool()> cancelled,
                                            std::shared_ptr<PlexAuthWake> wake);
    QCoro::Task<QList<PlexServerResource>> listPlexServers(QString accountToken);
    QCoro::Task<IptvSource> addPlexServerFromAccount(QString accountToken, PlexServerResource server,
                                                     PlexAccountSourceOptions options = {});
    QCoro::Task<> updatePlexServerFromAccount(QString accountToken, PlexServerResource server,
                                              QString sourceId, PlexAccountSourceOptions options = {});
    QCoro::Task<IptvSource> addPlexFastLiveFromAccount(QString accountToken,
                                                       PlexAccountSourceOptions options = {});
    // The HTTPS base of Plex's cloud programme guide, the server of the free live TV source.
    QString plexFastLiveBaseUrl = QStringLiteral("https://epg.provider.plex.tv");

    // source_transfer.cpp: export and import of the source list, the demo catalogue, colours.
    static inline const QString kDemoSourceId = QStringLiteral("demo-open-movies");
    QCoro::Task<SourcesExportDocument>
    buildSourcesExport(SourcesSecretsMode mode, std::optional<QString> passphrase = std::nullopt,
                       std::optional<QSet<QString>> sourceIds = std::nullopt);
    // Answers the number of sources after the import. Fails before changing anything when the
    // document can't be opened or the stored list is unreadable.
    QCoro::Task<int> importSourcesDocument(SourcesExportDocument document, SourcesImportMode mode,
                                           std::optional<QString> passphrase = std::nullopt);
    QCoro::Task<> loadDemoCatalog();
    QCoro::Task<> setSourceColor(QString sourceId, std::optional<QString> color);
    std::optional<SourceColor> colorForSourceId(const std::optional<QString>& sourceId);
    std::optional<SourceColor> sourceColorFor(const MediaItem& item);
    // Answered by the tracker and on-demand themes: a tracker-list shell has no source colour, nor
    // a film or series family carried by two or more sources.
    std::function<bool(const MediaItem&)> isTrackerListShell{};
    std::function<int(const MediaItem&)> vodFamilySourceCount{};

    // source_visibility.cpp: the per-source tests every list applies. "__local__" marks items of no
    // source (files, URLs, radio, torrents).
    static inline const QString kLocalSourceId = QStringLiteral("__local__");
    bool isSourceContentVisible(const std::optional<QString>& sourceId) const;
    bool isSourceVodContentVisible(const std::optional<QString>& sourceId) const;
    bool isListedVodSourceVisible(const std::optional<QString>& sourceId) const;
    QList<IptvSource> parentalVisibleSources() const;
    // Attached by the application state; none: nothing is hidden.
    std::shared_ptr<ParentalLockProvider> parentalLock{};
    // The parental lock changed: the caches built through its filter go (today the home
    // shelves'; the live channels' join them with their theme). Notifies nothing.
    void invalidateParentalLiveCaches();
    // Set once the stored sources are known; until then removed sources' items are not hidden.
    bool sourceListLoaded() const { return m_sourceListLoaded; }
    void markSourceListLoaded() { m_sourceListLoaded = true; }

    // ---- per-source sync (library/sources/source_sync*.cpp) ----
    // Brings one source's content into the library; follow-ons go on in the background.
    // Failures are recorded (error, status, record's lastSyncedAt) and reach the caller only
    // with rethrowErrors.
    QCoro::Task<> syncSource(QString sourceId, bool blockUi = false,
                             QString reason = QStringLiteral("unspecified"), bool refreshVod = false,
                             bool rethrowErrors = false);
    // The kind stages. None: the sync ends quietly (the shell refused a yield).
    QCoro::Task<std::optional<SourceSyncStageResult>> syncM3uStage(std::shared_ptr<SourceSyncRun> run);
    QCoro::Task<std::optional<SourceSyncStageResult>> syncXtreamStage(std::shared_ptr<SourceSyncRun> run);
    QCoro::Task<std::optional<SourceSyncStageResult>> syncStalkerStage(std::shared_ptr<SourceSyncRun> run);
    QCoro::Task<std::optional<SourceSyncStageResult>>
    syncCustomCatalogStage(std::shared_ptr<SourceSyncRun> run);
    QCoro::Task<std::optional<SourceSyncStageResult>>
    syncMediaServerStage(std::shared_ptr<SourceSyncRun> run);
    // Paging of the remaining titles of custom catalogues and media servers.
    static bool supportsDeepSync(IptvSourceType type);
    void deepSyncSource(const QString& sourceId);

    // ---- catalogues, media-server stage and paging of remaining titles ----
    // (library/catalogs/, library/sources/source_sync_catalog_stages.cpp, library/sources/deep_sync.cpp)
    static constexpr int kMediaServerFirstPage = 200;
    static constexpr int kCatalogSeedPage = 120;
    static constexpr int kDeepSyncPage = 200;
    static constexpr int kDeepSyncBatch = 600;
    static constexpr int64_t kDeepSyncLibraryCap = 12000;
    static constexpr int64_t kDeepSyncTotalCap = 30000;
    static constexpr std::chrono::milliseconds kDeepSyncDelay{3000};
    static constexpr std::chrono::milliseconds kDeepSyncPendingDelay{6000};
    static constexpr std::chrono::milliseconds kDeepSyncPagePause{150};
    static constexpr std::chrono::milliseconds kDeepSyncRetry{12000};
    static constexpr int64_t kLocalCatalogByteCap = int64_t(64) * 1024 * 1024;
    // "asset://…" exactly (no trimming, case-sensitive).
    static bool isAssetCatalogUrl(const QString& location);
    // The compiled-in resource of a packaged location (":/assets/…"); none when the location is
    // not packaged or its path is not plain relative segments.
    static std::optional<QString> assetCatalogResourcePath(const QString& location);
    QCoro::Task<CustomCatalogParseResult> parseLocalCatalog(QString location,
                                                            std::optional<QString> appVersion,
                                                            CatalogClientProfile profile, QString sourceId);
    QCoro::Task<CustomCatalogParseResult> parseAssetCatalog(QString location,
                                                            std::optional<QString> appVersion,
                                                            CatalogClientProfile profile, QString sourceId);
    int64_t localCatalogByteCap() const;
    void setLocalCatalogByteCap(int64_t bytes) { m_localCatalogByteCap = bytes; }
    CustomCatalogClient& customCatalogClient() const { return *m_customCatalogs; }
    CatalogClientProfile catalogClientProfile();
    // The bearer token of a custom catalogue (its password field); none for other kinds.
    std::optional<HttpHeaders> customCatalogHeaders(const IptvSource& source) const;
    // The language code catalogue requests carry; none when unset.
    std::optional<QString> catalogLocaleParam() const;
    // A name for a catalogue still named by default (or the demo source); none otherwise.
    static std::optional<QString> preferredCustomCatalogName(const std::optional<QString>& title,
                                                             const IptvSource& source);
    // The first page of every video library, then live channels and recordings; liveFetchOk
    // tells how the live part went.
    struct MediaServerFetch {
        QList<MediaItem> items{};
        bool liveFetchOk = false;
    };
    QCoro::Task<MediaServerFetch> syncMediaServerLibraries(IptvSource source);
    // A media-server item under its library: the library's title as group, except for an
    // episode that already names its show.
    static MediaItem withMediaServerLibraryGroup(const MediaItem& item, const QString& libraryTitle);
    // One source's paging, awaited; a failure propagates after the clean-up.
    QCoro::Task<> runDeepSyncSource(QString sourceId, std::chrono::milliseconds delay = kDeepSyncDelay);
    bool hasPendingDeepSync() const;
    // Queues one pass over the sources still to page ("deep-sync-pending").
    QCoro::Task<> deepSyncPendingSources();
    // The same, started without waiting; a failure is logged.
    void startDeepSyncPendingSources();
    void softDeferDeepSync();
    // Stops the armed retry (a resume drops the opportunistic work and plans it again).
    void cancelDeepSyncDeferTimer();
    bool deepSyncRetryArmed() const;
    // Each answers true when it paged to the end, false when its source went away meanwhile.
    QCoro::Task<bool> deepSyncMediaServer(IptvSource source);
    QCoro::Task<bool> deepSyncCustomCatalog(IptvSource source);
    QCoro::Task<> appendDeepSynced(QList<MediaItem> batch);

    // ---- per-source sync: its state, outcome and follow-ons ----
    // The sync the adds and edits start: the test seam when set, else syncSource.
    QCoro::Task<> requestSourceSync(QString sourceId, bool blockUi, bool refreshVod, QString reason);
    // The text of the last failed sync whose source has not synced since (none when none).
    std::optional<QString> error() const;
    // Each source keeps its own failure until its own next successful sync.
    std::optional<QString> sourceSyncError(const QString& sourceId) const;
    // "<kind>:start" while a sync runs, "-" otherwise.
    const QString& debugSyncPhase() const { return m_debugSyncPhase; }
    // "512 B", "12 KB", "1.5 MB".
    static QString formatByteSize(int64_t bytes);
    // ---- Xtream and Stalker sync stages (library/sources/source_sync_iptv_stages.cpp) ----
    // The source clients on the current iptv-scope client; callers take them at the time of use.
    // The Stalker client keeps its portal sessions until the iptv client is replaced.
    std::shared_ptr<XtreamClient> xtreamClient() const;
    std::shared_ptr<StalkerClient> stalkerClient();
    // True when the source's live channels must come from the network: none stored, or the
    // stored live dump is not fresh.
    QCoro::Task<bool> shouldNetworkRefreshLive(IptvSource source, int64_t channelCount);
    // The source's own guide URL, else the first of the server's guide URLs that answers,
    // else the fallback.
    QCoro::Task<std::optional<QString>> resolveXtreamEpgUrl(IptvSource source,
                                                            std::optional<QString> fallback);
    // Equal element by element in id, name, kind, parent, source and adult flag.
    static bool iptvCategoriesEquivalent(const QList<IptvCategory>& a, const QList<IptvCategory>& b);
    // The other sources' categories (those without a source id dropped), then the fresh ones.
    static QList<IptvCategory> mergeSourceCategories(const QList<IptvCategory>& current,
                                                     const QString& sourceId,
                                                     const QList<IptvCategory>& fresh);
    // A new live category generation means every live category of the source is filled again;
    // the loaded generation of "<source id>|<category id>" is the one it was last filled at.
    int liveCategoryGeneration(const QString& sourceId) const {
        return m_liveCategoryGeneration.value(sourceId);
    }
    QHash<QString, int>& liveCategoryLoadedGeneration() { return m_liveCategoryLoadedGeneration; }
    static QString liveCategoryKey(const QString& sourceId, const QString& categoryId) {
        return sourceId + u'|' + categoryId;
    }

    // Drops what can be rebuilt (decoded images, derived caches) when the system asks for memory.
    void dropTransientMemoryCaches();

    // ---- media-server sessions ----
    MediaServerClient& clientFor(IptvSourceType type) const;
    QCoro::Task<MediaServerSession> sessionFor(IptvSource source);
    QCoro::Task<MediaServerSession> plexSessionFor(IptvSource source);
    QCoro::Task<std::optional<IptvSource>> refreshPlexConnections(IptvSource source);
    QCoro::Task<QString> plexClientIdentifier();
    static bool isVideoMediaServerLibrary(const std::optional<QString>& collectionType);
    const QHash<QString, MediaServerSession>& mediaServerSessions() const { return m_mediaServerSessions; }
    void dropMediaServerSession(const QString& sourceId) { m_mediaServerSessions.remove(sourceId); }
    // The media-server stream URL of an item (none without one).
    QCoro::Task<std::optional<QString>> resolveServerStreamUrl(MediaItem item);

    // The sections these operations keep sound (their themes fill them).
    const QList<MediaItem>& watchlist() const { return m_watchlist; }
    void setWatchlist(QList<MediaItem> items) { m_watchlist = std::move(items); }
    const QList<IptvCategory>& categories() const { return m_categories; }
    void setCategories(QList<IptvCategory> categories) { m_categories = std::move(categories); }
    const QStringList& favoriteChannelIds() const { return m_favoriteChannelIds; }
    void setFavoriteChannelIds(QStringList ids) { m_favoriteChannelIds = std::move(ids); }
    const QStringList& recentChannelIds() const { return m_recentChannelIds; }
    void setRecentChannelIds(QStringList ids) { m_recentChannelIds = std::move(ids); }
    // Runs after pruning dropped live sources (the pinned channels and shelves reload).
    std::function<QCoro::Task<>()> reloadPinnedLiveChannels{};

    // ---- foreground, shell focus, thaw and stalls (library/core/library_foreground.cpp) ----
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
    // The sync phase label is also what stall reports name (tests set it directly).
    void setDebugSyncPhase(QString phase) {
        m_debugSyncPhase = phase.isEmpty() ? QStringLiteral("-") : phase;
    }
    LibraryWorkDebugSnapshot debugWorkSnapshot() const;

    // ---- idle source sync and coalescing after resume (library/sync/idle_source_sync.cpp) ----
    static constexpr std::chrono::milliseconds kIdleSourceSyncDelay{25000};
    static constexpr std::chrono::milliseconds kIdleSourceSyncGap{3000};
    static constexpr std::chrono::milliseconds kIdleSourceSyncWaveGap{8000};
    static constexpr std::chrono::milliseconds kIdleSourceSyncDeferDelay{4000};
    static constexpr std::chrono::milliseconds kIdleCoalesceQuiet{18000};
    static constexpr int kIdleSourceSyncWave = 2;
    // Queues the idle source sync once; completes when its job has run or was dropped.
    QCoro::Task<> scheduleIdleSourceSync(QString reason);
    // Enabled sources worth a background sync: empty shelves first, then the stalest.
    QList<IptvSource> idleSourceSyncCandidates() const;
    // Catalogue items per source id (items without one are not counted).
    QHash<QString, int64_t> catalogItemCountsBySource() const;
    bool shelfLooksEmpty(const IptvSource& source, const QHash<QString, int64_t>& itemCounts) const;
    // Drops the queued opportunistic jobs and plans the needed idle work after 18 s of quiet.
    void coalesceIdleJobsAfterResume(const QString& reason);
    bool idleCoalescePending() const;

    // ---- home reveal ----
    bool homeRevealSettled() const { return m_homeRevealSettled; }
    void markHomeRevealSettled(const QString& reason);
    // Completes when the reveal has settled, at most 14 s from now, or at once when disposed.
    QCoro::Task<> waitUntilHomeRevealSettled();
    // The start-up's post-reveal work: runs once when the reveal settles (at once, with
    // "already-settled", when it has); otherwise the 14 s cap starts now.
    void armPostRevealWork(std::function<void(const QString& reason)> work);

    // ---- start-up and reload after a profile sync (library/startup/) ----
    // True from construction until the start-up's critical path has ended.
    bool loading() const { return m_loading; }
    // error() (declared with the sync) answers the start-up failure (a damaged section, an
    // unreadable source list) while no source sync has failed since.
    // Reads the profile: the critical path, then (48 ms later) the deferred phases; the work
    // that would compete with the first screen waits for the home reveal. Never throws.
    QCoro::Task<> bootstrap();
    // Completes when the deferred stage has ended (at once when disposed).
    QCoro::Task<> bootstrapDeferredFinished();
    bool bootstrapDeferredDone() const { return m_bootstrapDeferredDone.isCompleted(); }
    // Each critical read's label and milliseconds, in the order they completed.
    const QList<std::pair<QString, int64_t>>& startupTimings() const { return m_startupTimings; }
    // Removes the "demo-" items from local media, history and my list (saving what changed);
    // answers the cleaned local media.
    QCoro::Task<QList<MediaItem>> purgeDemoSamples(QList<MediaItem> localMedia);
    // Reads the changed profile-sync sections again (none: all) under the quiet gate.
    QCoro::Task<> reloadAfterSync(QStringList sections);
    // The reads of the sections named (none: all), all at once; an unreadable one keeps its value.
    QCoro::Task<> reloadSyncableSections(QStringList sections);
    // After a profile sync: re-syncs, one at a time, the enabled sources whose shelves look empty.
    QCoro::Task<> rebuildCatalogFromSources();
    static const QStringList kSyncableSections;
    const LibrarySectionState& sectionState() const { return m_sectionState; }
    LibrarySectionState& sectionState() { return m_sectionState; }
    bool sourcesLoaded() const { return m_sourcesLoaded; }
    bool downloadsRestored() const { return m_downloadsRestored; }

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
    int syncStatusRevision() const { return m_syncStatusRevision; }
    static QString formatCacheAge(DateTime time, DateTime now);
    QString formatCacheAge(DateTime time) const { return formatCacheAge(time, m_clock->now()); }
    std::optional<DateTime> newestCatalogSyncAt(const std::optional<QStringList>& sourceIds) const;
    // A guide reload that waits for a manual sync's on-demand fetch (the guide theme runs it).
    std::function<void(const QString& sourceId, const QString& reason)> onPendingGuideAfterVod{};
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

protected:
    LiveTheme* livePtr() const { return m_live.get(); }
    VodTheme* vodPtr() const { return m_vod.get(); }
    HistoryTheme* historyPtr() const { return m_historyTheme.get(); }
    bool quietGateClosed() const override { return m_quietDepth > 0; }
    void noteDelivered() override;

private:
    struct PersistJob;
    static QCoro::Task<bool> writeSections(std::shared_ptr<LibraryPersistence> persistence,
                                           std::vector<PersistJob> jobs);
    static QCoro::Task<> saveSnapshot(std::shared_ptr<LibraryPersistence> persistence,
                                      HomeShelfSnapshot snapshot);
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
    std::unique_ptr<LibraryContext> m_ctx;
    std::unique_ptr<LiveTheme> m_live;
    std::unique_ptr<VodTheme> m_vod;
    std::unique_ptr<HistoryTheme> m_historyTheme;
    std::shared_ptr<LocalRecommender> m_recommender;
    std::shared_ptr<TorrentStreamService> m_torrents;
    std::shared_ptr<DownloadManager> m_downloads;
    std::shared_ptr<CastService> m_cast;
    EpgReminderService* m_reminders;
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
    QList<MediaItem> m_localMedia;
    QMap<QString, MediaDetails> m_detailsCache;
    QMap<QString, MediaSegmentBundle> m_segmentCache;
    std::optional<HomeShelfSnapshot> m_homeShelfSnapshot;
    bool m_homeShelfSnapshotDirty = false;

    QList<IptvSource> m_sources;
    int64_t m_sourcesListStamp = 0;
    bool m_sourcesUnreadable = false;
    PlaylistDownloadLimits m_playlistLimits;
    QHash<QString, QString> m_sourceNameById;
    QHash<QString, std::optional<QString>> m_sourceColorById;
    std::optional<int64_t> m_sourceIndexStamp; // the list the index was built from
    // Catalogue keys (item, stream and series ids) to the one source that has them ("" when
    // several do), for labels of items whose source id does not resolve.
    mutable QHash<QString, QString> m_recoveryIndex;
    mutable QSet<QString> m_recoveryKnownIds; // ids of m_sources, as of m_recoveryKnownStamp
    mutable std::optional<int64_t> m_recoveryKnownStamp;
    mutable std::optional<std::pair<int64_t, int64_t>> m_recoveryIndexStamp; // catalogue, sources
    std::optional<std::pair<int64_t, int64_t>> m_recoveryIndexBuilding;      // the build on a worker
    void refreshRecoveryKnownIds() const;
    QCoro::Task<> buildRecoveryIndexOffLoop(std::pair<int64_t, int64_t> stamp, QList<MediaItem> catalog,
                                            QSet<QString> known);
    int64_t m_catalogStamp = 0;
    QList<MediaItem> m_watchlist;
    QStringList m_deferredAddSoftSyncIds;
    bool m_deferredAddSoftSyncFlushing = false;
    int m_sourcesRevision = 0;
    int m_sourceLabelsRevision = 0;
    QSet<QString> m_deepSyncedSourceIds;
    // Per-source sync.
    QList<std::pair<QString, QString>> m_sourceSyncErrors; // source id, text; the last failure last
    QString m_debugSyncPhase{QStringLiteral("-")};
    QCoro::Task<> runSourceSync(std::shared_ptr<SourceSyncRun> run, bool rethrowErrors);
    QCoro::Task<bool> applySourceSyncStage(std::shared_ptr<SourceSyncRun> run, SourceSyncStageResult result,
                                           std::shared_ptr<SourceSyncTimings> times);
    QCoro::Task<> syncXmltvStage(std::shared_ptr<SourceSyncRun> run);
    // True when a follow-on goes on after the sync.
    QCoro::Task<bool> startSyncFollowOns(std::shared_ptr<SourceSyncRun> run);
    QCoro::Task<> forcedOnDemandFetch(IptvSource source, LivenessToken alive);
    void storeSourceRecord(const IptvSource& record);
    QCoro::Task<bool> sourceHasStoredRows(QString sourceId);
    void recordSourceSyncFailure(const QString& sourceId, const QString& text);
    // True when the keyring let go of the source's secrets; a refusal is logged with failure.
    QCoro::Task<bool> tryDeleteSourceSecrets(QString sourceId, QString failure);
    QCoro::Task<> deleteRemovedSourceSecrets(QString sourceId);
    QHash<QString, MediaServerSession> m_mediaServerSessions;
    std::optional<QString> m_plexClientId;
    // Network URLs, torrents, transfer and visibility.
    bool m_torrentVpnTipSeen = false;
    int m_localMediaRevision = 0;
    bool m_sourceListLoaded = false;
    QCoro::Task<bool> tryRouteNetworkUrlByContent(QString name, QString url);
    QCoro::Task<> flushDeferredAddSoftSync();
    void startSync(const QString& sourceId, const QString& reason);
    QCoro::Task<> saveSourcesOrRestore(QList<IptvSource> previous);
    void requireReadableSources() const;
    QCoro::Task<std::optional<MediaServerSession>> loginMediaServer(IptvSource source);
    QList<IptvCategory> m_categories;
    // Xtream and Stalker sync stages.
    QHash<QString, int> m_liveCategoryGeneration;
    QHash<QString, int> m_liveCategoryLoadedGeneration;
    QStringList m_favoriteChannelIds, m_recentChannelIds;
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

    // Idle source sync and coalescing.
    std::unique_ptr<LoopTimer> m_idleCoalesceTimer;
    QString m_idleCoalesceReason;
    QCoro::Task<> idleSourceSyncJob(QString root, LivenessToken alive);
    QCoro::Task<> scheduleIdleSourceSyncAfter(std::chrono::milliseconds delay, QString reason,
                                              LivenessToken alive);
    void deferIdleSourceSync(const QString& root);
    void onIdleCoalesceQuiet();
    QCoro::Task<> runIdleSourceSync(QString sourceId);

    // Home reveal.
    bool m_homeRevealSettled = false;
    bool m_postRevealWorkArmed = false;
    std::function<void(const QString&)> m_postRevealWork;
    std::vector<Promise<bool>> m_homeRevealWaiters; // true: the cap ran out
    std::unique_ptr<LoopTimer> m_homeRevealCapTimer;

    // Start-up and reload after a profile sync.
    // Awaits one started read; records its time since `started`. A failure is noted, not thrown.
    QCoro::Task<> timedLoad(QString label, QCoro::Task<> load, std::chrono::steady_clock::time_point started);
    QCoro::Task<> guardedLoad(QString label, QCoro::Task<> load);
    QCoro::Task<> loadHomeShelfSnapshotEarly();
    // The stored source list through loadSourcesFromStore; fails when it was not read.
    QCoro::Task<> loadSourcesChecked();
    QCoro::Task<> bootstrapDeferred(bool hadSources);
    QCoro::Task<> runDeferredPhases(bool hadSources, std::chrono::steady_clock::time_point started);
    // Its steps, in order; each ends early when the library goes away.
    QCoro::Task<> saveMergedSections();
    QCoro::Task<> loadDeferredPreferences();
    QCoro::Task<> enableLiveDbEarly();
    QCoro::Task<> loadDeferredCredentials();
    QCoro::Task<> loadDeferredCaches();
    QCoro::Task<> loadDeferredSettings();
    QCoro::Task<> restoreStoredPendingWork();
    QCoro::Task<> enableStoredDatabases();
    QCoro::Task<> loadDeferredCatalog(std::chrono::steady_clock::time_point started);
    QCoro::Task<> restorePinnedChannels();
    QCoro::Task<> finishDeferredStart(bool hadSources, std::chrono::steady_clock::time_point started);
    QCoro::Task<> runPostRevealBootstrapWork(QString reason);
    void armPostRevealBootstrapWork();
    void startSourcesAgentSyncTrigger();
    void noteStartupFailure(const QString& label, const QString& text);
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_bootstrapStarted = false;
    bool m_sourcesLoaded = false;
    bool m_downloadsRestored = false;
    LibrarySectionState m_sectionState;
    QList<std::pair<QString, int64_t>> m_startupTimings;
    Promise<> m_bootstrapDeferredDone;
    QSet<QString> m_failedSectionReads; // labels whose last read failed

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

    // Catalogues and paging of remaining titles.
    std::shared_ptr<CustomCatalogClient> m_customCatalogs;
    int64_t m_localCatalogByteCap = kLocalCatalogByteCap;
    QHash<QString, QString> m_assetCatalogText;
    std::unique_ptr<LoopTimer> m_deepSyncDeferTimer;
    QCoro::Task<> deepSyncPendingPass();
    bool deepSyncStillWanted(const QString& sourceId) const;
    QCoro::Task<QSet<QString>> storedTitleIds(QString sourceId);
};

} // namespace zelv
