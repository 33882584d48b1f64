// The library's HTTP clients: a direct and, with an active proxy, a proxied raw client; the
// three prioritised scope clients on them; the downloads and metadata scopes on the raw ones;
// and every service client built on those. A proxy change attaches the new set first and closes
// the old raw clients after, so requests in flight finish on them and none meets a closed client.

#include "base/log_hook.h"
#include "foundation/background/interactive_work_gate.h"
#include "foundation/host/desktop_ui.h"
#include "foundation/images/zelv_image_cache.h"
#include "foundation/network/network_connectivity.h"
#include "foundation/network/prioritized_http_client.h"
#include "foundation/network/proxy_errors.h"
#include "foundation/network/scope_http_client.h"
#include "ingest/stalker/stalker_client.h"
#include "ingest/xtream/xtream_client.h"
#include "library/core/library_provider.h"
#include "services/catalogs/custom_catalog_http_client.h"
#include "services/downloads/download_manager.h"
#include "services/media_servers/emby_client.h"
#include "services/media_servers/jellyfin_client.h"
#include "services/media_servers/plex_account_client.h"
#include "services/media_servers/plex_client.h"
#include "services/torrents/torrent_stream_service.h"
#include "storage/stores/library_store.h"

#include <QElapsedTimer>
#include <QUrl>

namespace zelv {

void LibraryCore::attachScopedHttpClients(HttpClientPtr direct, HttpClientPtr proxied) {
    // Each scope picks its client by the rule the sync worker uses; the raw clients under them
    // are made once for all scopes, and a failing proxy login is shown to the user.
    LivenessToken alive = m_liveness.token();
    ProxyFailureCallback onProxyFailure = [this, alive](const QString& host, std::exception_ptr error) {
        if (alive) onProxyHandshakeFailure(host, error);
    };
    auto choose = [&](ProxyTrafficScope scope) {
        return scopeHttpClient(m_proxySettings, scope, direct, proxied, onProxyFailure);
    };
    m_http = std::make_shared<PrioritizedHttpClient>(choose(ProxyTrafficScope::iptv), *m_workGate);
    m_catalogsHttp =
        std::make_shared<PrioritizedHttpClient>(choose(ProxyTrafficScope::catalogs), *m_workGate);
    m_mediaServersHttp =
        std::make_shared<PrioritizedHttpClient>(choose(ProxyTrafficScope::mediaServers), *m_workGate);
    m_downloadsHttp = choose(ProxyTrafficScope::downloads);
    m_downloads->setHttpClient(m_downloadsHttp);
    m_metadataHttp = choose(ProxyTrafficScope::metadata);
    m_torrents->setHttpClient(choose(ProxyTrafficScope::torrents));
    m_imageCache->setHttpClient(m_metadataHttp);

    // A new catalogue client on the new stack, with the identity known now; its catalogue memory
    // starts empty. A sync in flight keeps the old one until it ends.
    if (!m_options.customCatalogs) {
        auto catalogs = std::make_shared<HttpCustomCatalogClient>(m_catalogsHttp);
        catalogs->profile = catalogs->profileForDevice(
            m_appVersion && !m_appVersion->isEmpty() ? m_appVersion : std::nullopt);
        m_customCatalogs = std::move(catalogs);
    }

    ServiceClientFactory& f = *m_clientFactory;
    ServiceClientSet set;
    set.xtream = std::make_shared<XtreamClient>(m_http);
    // It keeps its portal sessions until the iptv client is replaced with the whole set.
    set.stalker = std::make_shared<StalkerClient>(m_http, m_clock);
    set.simkl = f.makeClient(ServiceClientKind::simkl, m_metadataHttp);
    set.tmdb = f.makeTmdb(m_metadataHttp);
    set.trakt = f.makeClient(ServiceClientKind::trakt, m_metadataHttp);
    set.serializd = f.makeClient(ServiceClientKind::serializd, m_metadataHttp);
    set.betaseries = f.makeClient(ServiceClientKind::betaseries, m_metadataHttp);
    set.tmdbEnricher =
        f.makeTmdbEnricher(set.tmdb, [this, alive] { return alive ? m_tmdbCredentials : TmdbCredentials(); });
    set.simklEnricher = f.makeSimklEnricher(set.simkl);
    set.traktEnricher = f.makeTraktEnricher(set.trakt);
    // The enrichers' caches go with the clients they were built on.
    set.forYou = f.makeForYou(set.tmdb, set.simkl, set.trakt);
    set.discovery = f.makeDiscovery(set.tmdb);
    set.segments = f.makeClient(ServiceClientKind::segments, m_metadataHttp);
    set.segmentResolver = f.makeSegmentResolver(m_metadataHttp);
    set.plex = f.makeClient(ServiceClientKind::plex, m_mediaServersHttp);
    set.plexAccount = f.makeClient(ServiceClientKind::plexAccount, m_mediaServersHttp);
    // Plex is the program's own unless a client was given: built anew with the others, it takes
    // over the live sessions of the one it replaces and keeps it for the work still holding it.
    MediaServerClients& servers = m_options.mediaServers;
    if (!servers.plex || dynamic_cast<UnavailableMediaServerClient*>(servers.plex.get()) ||
        dynamic_cast<PlexClient*>(servers.plex.get())) {
        auto plex = std::make_shared<PlexClient>(m_mediaServersHttp, *m_clock, *m_timers, m_workGate.get());
        plex->takeOver(std::exchange(servers.plex, nullptr));
        servers.plex = std::move(plex);
    }
    // Jellyfin and Emby likewise: the new one takes over the live streams still open.
    auto rebuild = [&](std::shared_ptr<MediaServerClient>& slot, bool emby) {
        if (slot && !dynamic_cast<UnavailableMediaServerClient*>(slot.get()) &&
            !dynamic_cast<JellyfinClient*>(slot.get()))
            return;
        std::shared_ptr<JellyfinClient> client =
            emby ? std::make_shared<EmbyClient>(m_mediaServersHttp, *m_clock, m_workGate.get())
                 : std::make_shared<JellyfinClient>(m_mediaServersHttp, *m_clock, m_workGate.get());
        client->takeOver(std::exchange(slot, nullptr));
        slot = std::move(client);
    };
    rebuild(servers.jellyfin, false);
    rebuild(servers.emby, true);
    if (!servers.plexAccount || dynamic_cast<UnavailablePlexAccountClient*>(servers.plexAccount.get()) ||
        dynamic_cast<PlexAccountHttpClient*>(servers.plexAccount.get()))
        servers.plexAccount = std::make_shared<PlexAccountHttpClient>(m_mediaServersHttp, *m_timers);
    m_clients = std::move(set);
}

void LibraryCore::wireDownloadTorrentBridge() {
    // The desktop layout has no metered link to spare; elsewhere mobile data and Bluetooth are
    // metered, and a platform that can't tell counts as unmetered.
    m_downloads->setUnmeteredNetworkTest([this] {
        if (DesktopUi::enabled()) return true;
        const std::optional<QList<ConnectivityLink>> links =
            m_connectivity ? m_connectivity->currentLinks() : std::nullopt;
        if (!links || links->isEmpty()) return true;
        for (ConnectivityLink l : *links)
            if (l == ConnectivityLink::wifi || l == ConnectivityLink::ethernet ||
                l == ConnectivityLink::vpn || l == ConnectivityLink::other)
                return true;
        return false;
    });
    m_downloads->setTorrentService(m_torrents);
}

void LibraryCore::closeHttpClients(const QList<HttpClientPtr>& clients) const {
    QList<HttpClient*> closed;
    for (const HttpClientPtr& c : clients) {
        if (!c || closed.contains(c.get())) continue;
        closed.append(c.get());
        try {
            c->close();
        } catch (...) {
            // A failure while closing changes nothing for anyone.
        }
    }
}

QCoro::Task<> LibraryCore::rebuildNetworkClients() {
    QElapsedTimer watch;
    watch.start();
    LivenessToken alive = m_liveness.token();
    HttpClientPtr direct = m_options.createDirectClient();
    HttpClientPtr proxied = direct;
    if (m_proxySettings.isActive()) proxied = co_await m_options.createProxiedClient(m_proxySettings);
    if (!alive || isDisposed()) {
        closeHttpClients({direct, proxied});
        co_return;
    }
    const QList<HttpClientPtr> old = {m_directHttpClient, m_proxiedHttpClient};
    m_directHttpClient = direct;
    m_proxiedHttpClient = proxied != direct ? proxied : nullptr;
    attachScopedHttpClients(direct, proxied);
    // Only now: a request started during the rebuild ran on the old set and finishes there.
    closeHttpClients(old);
    logI(u"net", u"rebuild in " + QString::number(watch.elapsed()) + u"ms proxy=" +
                     QString::fromLatin1(m_proxySettings.isActive() ? "true" : "false"));
}

void LibraryCore::onProxyHandshakeFailure(const QString& host, std::exception_ptr error) {
    if (isDisposed()) return;
    const bool hadFailure = m_proxyFailureDetail.has_value();
    m_proxyFailureHost = host;
    m_proxyFailureDetail = describeProxyError(error);
    m_proxyFailureIsAuth = isProxyAuthFailure(error);
    // A burst of failing requests makes one notification.
    if (!hadFailure) notifyListeners();
}

void LibraryCore::clearProxyFailure() {
    m_proxyFailureHost.reset();
    m_proxyFailureDetail.reset();
    m_proxyFailureIsAuth = false;
}

QCoro::Task<ProxyProbeResult> LibraryCore::testProxyConnection(ProxySettings settings) {
    LivenessToken alive = m_liveness.token();
    ProxyProbeResult result;
    try {
        result = co_await m_options.probeProxy(settings);
    } catch (...) {
        result = ProxyProbeResult::fail(std::current_exception());
    }
    if (!alive || isDisposed()) co_return result;
    if (result.succeeded()) {
        if (m_proxyFailureDetail) {
            clearProxyFailure();
            notifyListeners();
        }
        co_return result;
    }
    m_proxyFailureHost = settings.host().trimmed();
    m_proxyFailureDetail = result.message;
    m_proxyFailureIsAuth = result.authFailure;
    notifyListeners();
    co_return result;
}

QCoro::Task<> LibraryCore::saveProxySettings(ProxySettings settings) {
    LivenessToken alive = m_liveness.token();
    m_proxySettings = settings;
    std::shared_ptr<LibraryStore> store = m_store;
    co_await store->saveProxySettings(settings);
    if (!alive || isDisposed()) co_return;
    co_await rebuildNetworkClients();
    if (!alive || isDisposed()) co_return;
    m_torrents->applyProxySettings(settings);
    clearProxyFailure();
    notifyListeners();
    noteSyncableChange();
}

std::optional<QString> LibraryCore::currentAppVersion() {
    if (m_appVersion) {
        if (m_appVersion->isEmpty()) return std::nullopt;
        return m_appVersion;
    }
    QString value;
    try {
        const PackageVersionInfo info = m_options.packageVersion();
        const QString version = info.version.trimmed();
        const QString build = info.buildNumber.trimmed();
        if (!version.isEmpty()) value = build.isEmpty() ? version : version + u'+' + build;
    } catch (...) {
        // Not asked again in this object's life.
        value.clear();
    }
    m_appVersion = value;
    if (value.isEmpty()) return std::nullopt;
    return value;
}

} // namespace zelv
