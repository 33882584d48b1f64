#pragma once

// The clients the library builds on its scoped HTTP clients: source, media-server,
// tracker, metadata and segment clients, the metadata enrichers, the TMDB discovery and the
// For-You enricher. The
// factory is handed each scope's client, so the whole set is replaced at once when the proxy
// changes. Until the client subsystems exist, the basic factory makes the unavailable
// stand-ins for them.

#include "base/date_time.h"
#include "foundation/network/http_client.h"
#include "services/metadata/for_you_remote_enricher.h"
#include "services/metadata/metadata_enricher.h"
#include "services/metadata/tmdb_client.h"
#include "services/metadata/tmdb_local_discovery.h"
#include "services/segments/segment_resolver.h"
#include "services/service_client.h"

#include <functional>
#include <memory>

namespace zelv {

class StalkerClient;
class XtreamClient;

// Every client of one wiring; replaced as a whole.
struct ServiceClientSet {
    // The source clients the adds, edits, syncs and play links all go through.
    std::shared_ptr<XtreamClient> xtream;
    std::shared_ptr<StalkerClient> stalker;
    std::shared_ptr<ServiceClient> plex, plexAccount;
    std::shared_ptr<ServiceClient> simkl, trakt, serializd, betaseries, segments;
    std::shared_ptr<TmdbClient> tmdb;
    // The metadata providers the user may choose (the settings' provider picks one).
    std::shared_ptr<TmdbEnricher> tmdbEnricher;
    std::shared_ptr<SimklEnricher> simklEnricher;
    std::shared_ptr<TraktEnricher> traktEnricher;
    std::shared_ptr<TmdbLocalDiscovery> discovery;
    std::shared_ptr<ForYouRemoteEnricher> forYou;
    std::shared_ptr<SegmentResolver> segmentResolver;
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
    // The resolver of both public segment services, on the metadata client.
    virtual std::shared_ptr<SegmentResolver> makeSegmentResolver(HttpClientPtr http);
    // The enrichers, on the clients of the same set; the unavailable forms unless overridden.
    // The TMDB one reads the profile's current key through `credentials` at every call.
    virtual std::shared_ptr<TmdbEnricher> makeTmdbEnricher(std::shared_ptr<TmdbClient> tmdb,
                                                           std::function<TmdbCredentials()> credentials);
    virtual std::shared_ptr<SimklEnricher> makeSimklEnricher(std::shared_ptr<ServiceClient> simkl);
    virtual std::shared_ptr<TraktEnricher> makeTraktEnricher(std::shared_ptr<ServiceClient> trakt);
};

// The program's clients: the segment client and the TMDB client, enricher, discovery and For-You
// enricher on their HTTP clients; the clients of subsystems not built yet are unavailable
// stand-ins.
class BasicServiceClientFactory final : public ServiceClientFactory {
public:
    explicit BasicServiceClientFactory(const Clock& clock = Clock::system()) : m_clock(clock) {}
    std::shared_ptr<ServiceClient> makeClient(ServiceClientKind kind, HttpClientPtr http) override;
    std::shared_ptr<TmdbClient> makeTmdb(HttpClientPtr http) override;
    std::shared_ptr<TmdbLocalDiscovery> makeDiscovery(std::shared_ptr<TmdbClient> tmdb) override;
    std::shared_ptr<ForYouRemoteEnricher> makeForYou(std::shared_ptr<TmdbClient> tmdb,
                                                     std::shared_ptr<ServiceClient> simkl,
                                                     std::shared_ptr<ServiceClient> trakt) override;
    std::shared_ptr<TmdbEnricher> makeTmdbEnricher(std::shared_ptr<TmdbClient> tmdb,
                                                   std::function<TmdbCredentials()> credentials) override;

private:
    const Clock& m_clock;
};

} // namespace zelv
