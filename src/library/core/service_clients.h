#pragma once

// The clients the library builds on its scoped HTTP clients: source, catalogue, media-server,
// tracker, metadata and segment clients, the TMDB discovery and the For-You enricher. They are
// made by one factory that is handed each scope's client, so the whole set is replaced at once
// when the proxy changes. Until the client subsystems exist, the basic factory makes clients
// that only hold their HTTP client.

#include "foundation/network/http_client.h"
#include "models/tmdb_credentials.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zelv {

class StalkerClient;
class XtreamClient;

enum class ServiceClientKind {
    customCatalog,
    jellyfin,
    emby,
    plex,
    plexAccount,
    simkl,
    tmdb,
    trakt,
    serializd,
    betaseries,
    segments,
};

QString toName(ServiceClientKind kind);

class ServiceClient {
public:
    ServiceClient(ServiceClientKind kind, HttpClientPtr http) : m_kind(kind), m_http(std::move(http)) {}
    virtual ~ServiceClient() = default;

    ServiceClientKind kind() const { return m_kind; }
    // The client its requests go through.
    const HttpClientPtr& http() const { return m_http; }

private:
    ServiceClientKind m_kind;
    HttpClientPtr m_http;
};

class TmdbClient : public ServiceClient {
public:
    explicit TmdbClient(HttpClientPtr http) : ServiceClient(ServiceClientKind::tmdb, std::move(http)) {}
    // True when TMDB accepts the key; false for a blank key. May fail on a request error.
    virtual QCoro::Task<bool> validate(TmdbCredentials credentials) = 0;
};

// The TMDB lists cached for the discovery shelves.
class TmdbLocalDiscovery {
public:
    virtual ~TmdbLocalDiscovery() = default;
    virtual void clearCache() = 0;
};

class ForYouRemoteEnricher {
public:
    virtual ~ForYouRemoteEnricher() = default;
};

// Every client of one wiring; replaced as a whole.
struct ServiceClientSet {
    // The source clients the adds, edits, syncs and play links all go through.
    std::shared_ptr<XtreamClient> xtream;
    std::shared_ptr<StalkerClient> stalker;
    std::shared_ptr<ServiceClient> customCatalog, jellyfin, emby, plex, plexAccount;
    std::shared_ptr<ServiceClient> simkl, trakt, serializd, betaseries, segments;
    std::shared_ptr<TmdbClient> tmdb;
    std::shared_ptr<TmdbLocalDiscovery> discovery;
    std::shared_ptr<ForYouRemoteEnricher> forYou;
};

class ServiceClientFactory {
public:
    virtual ~ServiceClientFactory() = default;
    virtual std::shared_ptr<ServiceClient> makeClient(ServiceClientKind kind, HttpClientPtr http) = 0;
    virtual std::shared_ptr<TmdbClient> makeTmdb(HttpClientPtr http) = 0;
    virtual std::shared_ptr<TmdbLocalDiscovery> makeDiscovery(std::shared_ptr<TmdbClient> tmdb) = 0;
    virtual std::shared_ptr<ForYouRemoteEnricher> makeForYou(std::shared_ptr<TmdbClient> tmdb,
                                                             std::shared_ptr<ServiceClient> simkl,
                                                             std::shared_ptr<ServiceClient> trakt) = 0;
};

// Clients that hold their HTTP client and do nothing else; the TMDB client can validate no key.
class BasicServiceClientFactory final : public ServiceClientFactory {
public:
    std::shared_ptr<ServiceClient> makeClient(ServiceClientKind kind, HttpClientPtr http) override;
    std::shared_ptr<TmdbClient> makeTmdb(HttpClientPtr http) override;
    std::shared_ptr<TmdbLocalDiscovery> makeDiscovery(std::shared_ptr<TmdbClient> tmdb) override;
    std::shared_ptr<ForYouRemoteEnricher> makeForYou(std::shared_ptr<TmdbClient> tmdb,
                                                     std::shared_ptr<ServiceClient> simkl,
                                                     std::shared_ptr<ServiceClient> trakt) override;
};

} // namespace zelv
