/*
 * Builds, holds and tears down the services, databases and HTTP clients that one profile's library
 * shares. The constructor makes the store and databases, makeContext() bundles them as references
 * for the themes, and finishConstruction() adds services, clients and listeners, in that order. In
 * between, sync handles are kept by source id and network changes are passed on to downloads and
 * history. dispose() sets the disposed mark first, so that the guards here turn late calls away,
 * then shuts the parts down in a fixed order and returns the last writes as a task.
 */
#include "library/core/library_core.h"

#include "base/log_hook.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/background/interactive_work_gate.h"
#include "foundation/diagnostics/agent_sync_trigger.h"
#include "foundation/diagnostics/sources_feature_summary.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/images/zelv_image_cache.h"
#include "foundation/network/app_http_client.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_connectivity.h"
#include "l10n/app_localizations.h"
#include "library/core/library_context.h"
#include "library/core/library_persistence.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/downloads/library_downloads.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/live/live_theme.h"
#include "library/search/library_search.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/sync/source_sync_handle.h"
#include "library/trackers/trackers_theme.h"
#include "library/vod/vod_theme.h"
#include "models/playback_speed_cycle.h"
#include "services/app_services/discord_presence_service.h"
#include "services/app_services/epg_reminder_service.h"
#include "services/app_services/external_player.h"
#include "services/app_services/parental_lock_provider.h"
#include "services/app_services/update_settings.h"
#include "services/cast/cast_service.h"
#include "services/cast/lan_cast_service.h"
#include "services/downloads/download_manager.h"
#include "services/downloads/http_download_manager.h"
#include "services/metadata/local_recommender.h"
#include "services/profile_sync/profile_sync_service_settings.h"
#include "services/torrents/trevo_torrent_stream_service.h"
#include "services/trackers/tracker_device_login.h"
#include "services/trackers/tracker_scrobbler.h"
#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

#include <algorithm>

namespace zelv {

const QStringList LibraryCore::kOpportunisticJobTags = {
    QStringLiteral("idle-vod-warm"),         QStringLiteral("idle-source-sync"),
    QStringLiteral("deep-sync-pending"),     QStringLiteral("for-you-remote"),
    QStringLiteral("tmdb-discovery"),        QStringLiteral("simkl-relink"),
    QStringLiteral("simkl-plan-relink"),     QStringLiteral("trakt-watchlist-relink"),
    QStringLiteral("plex-watchlist-relink"), QStringLiteral("letterboxd-watchlist-relink"),
};

QString toName(PersistTarget target) {
    switch (target) {
    case PersistTarget::catalog:
        return QStringLiteral("catalog");
    case PersistTarget::localMedia:
        return QStringLiteral("localMedia");
    case PersistTarget::history:
        return QStringLiteral("history");
    case PersistTarget::detailsCache:
        return QStringLiteral("detailsCache");
    case PersistTarget::segmentCache:
        return QStringLiteral("segmentCache");
    case PersistTarget::vodCache:
        return QStringLiteral("vodCache");
    }
    // Reached only when the value matches no enumerator above, such as an integer cast to the
    // type.
    return QStringLiteral("unknown");
}

namespace {

QCoro::Task<> nothingToFlush() {
    co_return;
}

// Both are running already; the owner waits for both.
QCoro::Task<> awaitBoth(QCoro::Task<> first, QCoro::Task<> second) {
    co_await std::move(first);
    co_await std::move(second);
}

QCoro::Task<ProxyProbeResult> probeWithTheStack(ProxySettings settings) {
    co_return co_await probeProxy(std::move(settings));
}

QCoro::Task<HttpClientPtr> proxiedWithTheStack(ProxySettings settings) {
    co_return co_await createAppHttpClient(std::move(settings));
}

PackageVersionInfo builtInVersion() {
    // The build stamps its version; there is no separate build number.
    return PackageVersionInfo{QStringLiteral(ZELV_VERSION), QString()};
}

} // namespace

// Timers, clock and image cache left null in the options fall back to the program-wide ones.
// m_options moves the whole struct, so the members read from it here must be declared before
// m_options: initialisation follows declaration order.
LibraryCore::LibraryCore(QString profileId, LibraryProviderOptions options)
    : m_profileId(std::move(profileId)), m_profileFolder(options.profileFolder),
      m_timers(options.timers ? options.timers : &TimerSource::system()),
      m_clock(options.clock ? options.clock : &Clock::system()),
      m_imageCache(options.imageCache ? options.imageCache : &ZelvImageCache::instance()),
      m_options(std::move(options)) {
    if (!m_options.createDirectClient)
        m_options.createDirectClient = [] { return createDnsFallbackHttpClient(); };
    if (!m_options.createProxiedClient) m_options.createProxiedClient = proxiedWithTheStack;
    if (!m_options.probeProxy) m_options.probeProxy = probeWithTheStack;
    if (!m_options.packageVersion) m_options.packageVersion = builtInVersion;

    // 1. Plain state, the queue and the gate first, the status notifier last.
    m_backgroundQueue = std::make_unique<BackgroundActionQueue>(*m_timers);
    m_workGate = std::make_unique<InteractiveWorkGate>(*m_timers);
    m_cyclePlaybackSpeeds = allPlaybackSpeeds();
    m_syncStatusTick = std::make_unique<LibrarySyncStatusTick>();
    // 2. The store ("default" for an empty id), 3. the databases, given the id as passed.
    m_store = std::make_shared<LibraryStore>(
        m_profileId.isEmpty() ? LibraryStore::kDefaultProfileId : m_profileId, *m_clock);
    m_liveDb = std::make_unique<LiveChannelDb>(m_profileId, m_profileFolder, m_clock);
    m_vodDb = std::make_unique<VodCatalogDb>(m_profileId, m_profileFolder);
    m_epgDb = std::make_unique<EpgProgramDb>(m_profileId, m_profileFolder, m_clock);
}

// Defined here, where the includes make the owned types complete, as unique_ptr needs that to
// delete them. It does not call dispose().
LibraryCore::~LibraryCore() = default;

// Dereferences the pointers the constructor made. The context holds references, not copies, so it
// stays valid only while this object keeps its address and none of those parts is replaced.
void LibraryCore::makeContext() {
    m_ctx = std::make_unique<LibraryContext>(LibraryContext{m_profileId, *m_timers, *m_clock, *m_store,
                                                            *m_liveDb, *m_vodDb, *m_epgDb, *m_backgroundQueue,
                                                            *m_workGate, *this, m_scope, m_liveness});
}

// The themes must exist by now: a snapshot is applied through m_home, and the download listener
// calls downloads(). A service given in the options wins over the default built here.
void LibraryCore::finishConstruction(std::optional<HomeShelfSnapshot> snapshot) {
    m_persistence =
        m_options.persistence ? m_options.persistence : makeStorePersistence(m_store, m_profileFolder);
    // 4. The neighbours.
    m_recommender = m_options.recommender ? m_options.recommender : std::make_shared<LocalRecommender>();
    m_torrents = m_options.torrents
                     ? m_options.torrents
                     : std::make_shared<TrevoTorrentStreamService>(TorrentServiceDeps{.timers = m_timers});
    m_downloads =
        m_options.downloads ? m_options.downloads : std::make_shared<HttpDownloadManager>(*m_timers);
    // The program's service is not owned: it outlives every profile's library.
    m_reminders = m_options.reminders ? m_options.reminders
                                      : std::shared_ptr<EpgReminderService>(std::shared_ptr<void>(),
                                                                            &EpgReminderService::instance());
    // Without one given, the scoped clients below build the program's own.
    m_customCatalogs = m_options.customCatalogs;
    m_clientFactory = m_options.clientFactory ? m_options.clientFactory
                                              : std::make_shared<BasicServiceClientFactory>(*m_clock);
    // The media-server clients not given are the program's own, built with the scoped clients.
    // 6., 7. Every client on the direct one: no proxy settings are loaded yet.
    m_directHttpClient = m_options.createDirectClient();
    // The direct client must exist before this branch, because the built-in cast service takes the
    // pointer now and would otherwise keep a null one.
    if (m_options.cast) {
        m_cast = m_options.cast;
    } else {
        // DLNA, AirPlay and the LAN proxy go direct, on the library's direct client.
        LanCastServiceOptions cast;
        cast.timers = m_timers;
        cast.http = m_directHttpClient;
        cast.upstream = m_directHttpClient;
        m_cast = std::make_shared<LanCastService>(std::move(cast));
    }
    attachScopedHttpClients(m_directHttpClient, m_directHttpClient);
    // 8., 9.
    wireDownloadTorrentBridge();
    m_downloads->setDownloadsFolder(m_profileFolder + QStringLiteral("/downloads"));
    m_torrents->setDownloadsFolder(m_profileFolder + QStringLiteral("/downloads"));
    // Listeners are registered under this, the key dispose() later removes them by. The lambdas
    // hold a raw pointer, so they must be gone before the object is.
    m_downloads->setListener(this, [this] { downloads().onDownloadsChanged(); });
    m_cast->setListener(this, [this] { notifyListeners(); });
    // 10. Connectivity changes, consecutive equal reports filtered out.
    m_connectivity =
        m_options.connectivity ? m_options.connectivity : std::make_shared<NullNetworkConnectivity>();
    m_connectivity->subscribe(this, [this](const QList<ConnectivityLink>& links) {
        // Links become plain ints, the form onConnectivityChanged() compares with the last report.
        // Lists compare by position, so the same links in another order count as a change.
        QList<int> codes;
        for (ConnectivityLink l : links)
            codes.append(int(l));
        onConnectivityChanged(codes);
    });
    // 11. Both stay on until the home reveal settles or the object is disposed.
    m_imageCache->setStartupThrottle(true);
    m_backgroundQueue->setColdStartMode(true);
    // 12.
    if (snapshot) m_home->snapshot().applyHomeShelfSnapshot(*snapshot);
    // 13.
    UiStallWatchdog::addStallListener(
        this, [this](int64_t gapMs, const QString& phase) { onStallDetected(gapMs, phase); });
    UiStallWatchdog::setDesktopHints(this, [this] { return stallDesktopHints(); });
}

// After disposal the handle map has already been emptied, so a handle that arrives late is
// cancelled here; nothing else in this class would stop it. A new handle for a source replaces the
// stored one without cancelling it.
void LibraryCore::attachSyncClient(const QString& sourceId, std::shared_ptr<SourceSyncHandle> client) {
    if (isDisposed()) {
        if (client) client->cancel();
        return;
    }
    m_syncClients.insert(sourceId, std::move(client));
}

// Takes ownership and keeps only the first trigger; a later one, or one that comes after disposal,
// is destroyed unstarted. It is stored before start() so that dispose() can stop it.
void LibraryCore::startAgentSyncTrigger(std::unique_ptr<AgentSyncTrigger> trigger) {
    if (isDisposed() || m_agentSyncTrigger || !trigger) return;
    m_agentSyncTrigger = std::move(trigger);
    m_agentSyncTrigger->start();
}

void LibraryCore::cancelSyncClient(const QString& sourceId) {
    // take() removes the handle before cancel() runs, so a cancel that calls back into
    // detachSyncClient() finds nothing left. An unknown id gives a null handle and nothing
    // happens.
    std::shared_ptr<SourceSyncHandle> client = m_syncClients.take(sourceId);
    if (client) client->cancel();
}

void LibraryCore::detachSyncClient(const QString& sourceId) {
    m_syncClients.remove(sourceId);
}

void LibraryCore::noteSyncableChange(bool urgent) {
    if (isDisposed() || !onSyncableChange) return;
    onSyncableChange(urgent);
}

QCoro::Task<> LibraryCore::completeOnboarding() {
    if (m_onboardingCompleted) co_return;
    // Set before the write is awaited, so a second call returns at once, without waiting for the
    // write or notifying again.
    m_onboardingCompleted = true;
    LivenessToken alive = m_liveness.token();
    // The local shared pointer keeps the store alive while the write is suspended; after the
    // await, members may be touched only if the token is still alive.
    std::shared_ptr<LibraryStore> store = m_store;
    co_await store->saveOnboardingCompleted();
    if (alive) notifyListeners();
}

void LibraryCore::logSourcesFeatureSummary(const QString& reason) {
    try {
        TrackerUsage trackers;
        trackers.tmdb = !m_tmdbCredentials.apiKey().trimmed().isEmpty();
        // Until the lock has loaded its PIN state is unknown.
        const std::shared_ptr<ParentalLockProvider>& lock = sources().parentalLock;
        const std::optional<bool> pin =
            lock && lock->loaded() ? std::optional<bool>(lock->hasPin()) : std::nullopt;
        const QString line = buildSourcesFeatureSummary(sources().sources(), m_proxySettings, pin, trackers,
                                                        unavailableServices(), *m_clock);
        // The reason is not part of the compared text. With an unchanged summary, calls for
        // reasons "a" and "b" in a row give at most one log line, while "bootstrap" is logged each
        // time.
        if (reason != u"bootstrap" && m_lastSourcesFeatureSummary == line) return;
        m_lastSourcesFeatureSummary = line;
        logI(u"sources", u"summary reason=" + reason + u' ' + line);
    } catch (...) {
        // A summary is never worth a failure.
    }
}

// Names the service groups with a missing or unconfigured part, in a fixed order, so that
// logSourcesFeatureSummary() can compare its lines as text. It may run before the history and
// startup themes exist.
QStringList LibraryCore::unavailableServices() const {
    // One lacking part is enough: a working plex client with a null account client still lists
    // "plex".
    auto lacks = [](std::initializer_list<const ServiceAvailability*> parts) {
        return std::any_of(parts.begin(), parts.end(),
                           [](const ServiceAvailability* p) { return !p || !p->available(); });
    };
    const MediaServerClients& servers = m_options.mediaServers;
    const ServiceClientSet& c = m_clients;
    QStringList out;
    if (lacks({m_customCatalogs.get()})) out << QStringLiteral("catalogs");
    if (lacks({servers.plex.get(), servers.plexAccount.get()})) out << QStringLiteral("plex");
    if (lacks({servers.jellyfin.get()})) out << QStringLiteral("jellyfin");
    if (lacks({servers.emby.get()})) out << QStringLiteral("emby");
    if (lacks({c.tmdb.get(), c.tmdbEnricher.get(), c.discovery.get(), c.forYou.get()}))
        out << QStringLiteral("metadata");
    if (lacks({c.segmentResolver.get()})) out << QStringLiteral("segments");
    // The scrobbler is taken only from an existing history theme; the null used otherwise counts
    // as lacking, so "trackers" is listed until that theme exists.
    if (lacks({c.simkl.get(), c.simklEnricher.get(), c.trakt.get(), c.traktEnricher.get(), c.serializd.get(),
               c.betaseries.get(), m_historyTheme ? &m_historyTheme->trackerScrobbler() : nullptr}))
        out << QStringLiteral("trackers");
    // Without a built-in client id and one of the user's own, SIMKL is never asked.
    if (!m_startupTheme || !startup().sectionState().trackers.simkl.isConfigured())
        out << QStringLiteral("simkl");
    if (lacks({m_cast.get()})) out << QStringLiteral("cast");
    if (lacks({m_downloads.get()})) out << QStringLiteral("downloads");
    if (lacks({m_torrents.get()})) out << QStringLiteral("torrents");
    if (lacks({&ExternalPlayer::current()})) out << QStringLiteral("externalPlayer");
    if (lacks({&DiscordPresenceService::instance()})) out << QStringLiteral("discordPresence");
    if (!UpdateServiceSettings::current().configured()) out << QStringLiteral("updates");
    if (!ProfileSyncServiceSettings::current().googleDriveConfigured()) out << QStringLiteral("googleDrive");
    return out;
}

// One usable login is enough here, whereas unavailableServices() lists "trackers" as soon as one
// part is lacking, so this can be true while that name is listed.
bool LibraryCore::trackerSetupAvailable() const {
    const auto real = [](const ServiceAvailability* p) { return p && p->available(); };
    const ClientTrackerDeviceLogin deviceLogin(m_clients.trakt, m_clients.simkl, m_clients.betaseries);
    return deviceLogin.available() || real(m_clients.serializd.get());
}

// Downloads hear of each change, a lost network included; the pending removals and the history
// theme wait for a link. An empty list or ConnectivityLink::none alone means offline, while none
// beside another link counts as connected.
void LibraryCore::onConnectivityChanged(const QList<int>& links) {
    if (isDisposed() || m_lastConnectivity == links) return;
    m_lastConnectivity = links;
    m_downloads->onNetworkChanged();
    bool connected = false;
    for (int l : links)
        connected = connected || l != int(ConnectivityLink::none);
    if (!connected) return;
    m_scope.start(downloads().flushPendingRemoveAfterWatch());
    history().onNetworkRestored();
}

// Details and segments are cached apart, both by item id, so both are cleared; one left behind
// could go on answering with old data.
void LibraryCore::dropItemCaches(const QString& itemId) {
    m_details->cache().dropItem(itemId);
    m_segmentCache.remove(itemId);
}

// A plain function, not a coroutine: every step runs before the caller gets the task, and only the
// last writes may still be pending in it. A second call does nothing and gives a finished task.
QCoro::Task<> LibraryCore::dispose() {
    if (isDisposed()) return nothingToFlush();
    // 1. From here on notifications, marks, failure reports and timer callbacks do nothing.
    markDisposed();
    // Killed before step 5 resumes the waiters, so a coroutine that checks its token sees a dead
    // library and leaves the members alone.
    m_liveness.kill();
    // The artwork headers of this library's sessions name it: none outlives it.
    m_imageCache->clearOriginHeaders();
    // 2.
    if (m_agentSyncTrigger) {
        m_agentSyncTrigger->stop();
        m_agentSyncTrigger.reset();
    }
    // 3.
    UiStallWatchdog::removeStallListener(this);
    UiStallWatchdog::clearDesktopHints(this);
    // 4. The timers.
    m_persistTimer.reset();
    m_softPersistTimer.reset();
    history().dispose();
    if (m_trackers) m_trackers->dispose();
    downloads().dispose();
    m_syncStatusTickTimer.reset();
    m_homeRevealCapTimer.reset();
    if (m_shellThawTimer) m_shellThawTimer->stop();
    startup().stopIdleCoalesce();
    m_shellThawing = false;
    // 5. Every reveal and slot waiter resumes and ends quietly.
    auto revealWaiters = std::move(m_homeRevealWaiters);
    // The waiters were moved out first because completing a promise may resume code that touches
    // this list; clear() gives the moved-from member a definite empty state.
    m_homeRevealWaiters.clear();
    for (Promise<bool>& w : revealWaiters)
        w.complete(false);
    auto slotWaiters = std::move(m_softSyncSlotWaiters);
    m_softSyncSlotWaiters.clear();
    for (Promise<>& w : slotWaiters)
        w.complete();
    startup().releaseBootstrapWaiters();
    // 6.
    m_imageCache->setStartupThrottle(false);
    m_backgroundQueue->setColdStartMode(false);
    // 7. The last writes: started now, answered to the owner; the details cache's first.
    QCoro::Task<> detailsFlush = m_details->dispose();
    // The details flush has its own statement because C++ leaves the order of argument evaluation
    // open; written inline, flushPendingWrites() could start first.
    QCoro::Task<> flush = awaitBoth(std::move(detailsFlush), flushPendingWrites());
    // Pending background actions never run; running loads are cancelled.
    m_backgroundQueue->dispose();
    // The handles are cancelled from a local map, so a cancel() that calls cancelSyncClient() or
    // detachSyncClient() cannot change the container being walked.
    const auto syncClients = std::move(m_syncClients);
    m_syncClients.clear();
    for (const auto& client : syncClients)
        if (client) client->cancel();
    m_scope.dispose();
    // 9.
    m_connectivity->unsubscribe(this);
    // 10.
    m_downloads->removeListener(this);
    // The listener goes first, so changes the manager reports while shutting down no longer reach
    // this object.
    m_downloads->dispose();
    m_cast->removeListener(this);
    // The built-in cast service uses the direct client, so it is shut down before step 12 closes
    // that client.
    m_cast->dispose();
    // 11.
    m_syncStatusTick->dispose();
    // 12.
    closeHttpClients({m_directHttpClient, m_proxiedHttpClient});
    m_directHttpClient.reset();
    m_proxiedHttpClient.reset();
    // 13.
    m_torrents->stopActive();
    // 14. They refuse to reopen from now on.
    m_liveDb->dispose();
    m_vodDb->dispose();
    m_epgDb->dispose();
    // 15.
    disposeNotifier();
    logI(u"lifecycle",
         u"library disposed profile=" + (m_profileId.isEmpty() ? QStringLiteral("default") : m_profileId));
    // The writes may be unfinished here; the owner awaits the task to learn when they end.
    return flush;
}

} // namespace zelv
