#pragma once

// The clients the library builds on its scoped HTTP clients: source, catalogue, media-server,
// tracker, metadata and segment clients, the metadata enrichers, the TMDB discovery and the
// For-You enricher. The
// factory is handed each scope's client, so the whole set is replaced at once when the proxy
// changes. Until the client subsystems exist, the basic factory makes the unavailable
// stand-ins for them.

#include "foundation/network/http_client.h"
#include "services/metadata/for_you_remote_enricher.h"
#include "services/metadata/metadata_enricher.h"
#include "services/metadata/tmdb_client.h"
#include "services/metadata/tmdb_local_discovery.h"
#include "services/segments/segment_resolver.h"
#include "services/service_client.h"

#include <memory>

namespace zelv {

class StalkerClient;
class XtreamClient;

// Every client of one wiring; replaced as a whole.
struct ServiceClientSet {
    // The source clients the adds, edits, syncs and play links all go through.
    std::shared_ptr<XtreamClient> xtream;
    std::shared_ptr<StalkerClient> stalker;
    std::shared_ptr<ServiceClient> customCatalog, jellyfin, emby, plex, plexAccount;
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
    virtual std::shared_ptr<TmdbEnricher> makeTmdbEnricher(std::shared_ptr<TmdbClient> tmdb);
    virtual std::shared_ptr<SimklEnricher> makeSimklEnricher(std::shared_ptr<ServiceClient> simkl);
    virtual std::shared_ptr<TraktEnricher> makeTraktEnricher(std::shared_ptr<ServiceClient> trakt);
};

// The segment client holds its HTTP client (the segment resolver is the player's, not an
// outside service); every other client is an unavailable stand-in.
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
