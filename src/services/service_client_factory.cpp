#include "services/service_client_factory.h"

#include "services/metadata/enrichers/tmdb_title_enricher.h"
#include "services/metadata/recommendations/cached_tmdb_discovery.h"
#include "services/metadata/recommendations/service_for_you_enricher.h"
#include "services/metadata/tmdb/http_tmdb_client.h"
#include "services/segments/segment_services.h"

namespace zelv {

std::shared_ptr<TmdbEnricher> ServiceClientFactory::makeTmdbEnricher(std::shared_ptr<TmdbClient>,
                                                                     std::function<TmdbCredentials()>) {
    return std::make_shared<UnavailableTmdbEnricher>();
}

std::shared_ptr<SimklEnricher> ServiceClientFactory::makeSimklEnricher(std::shared_ptr<ServiceClient>) {
    return std::make_shared<UnavailableSimklEnricher>();
}

std::shared_ptr<TraktEnricher> ServiceClientFactory::makeTraktEnricher(std::shared_ptr<ServiceClient>) {
    return std::make_shared<UnavailableTraktEnricher>();
}

std::shared_ptr<ServiceClient> BasicServiceClientFactory::makeClient(ServiceClientKind kind,
                                                                     HttpClientPtr http) {
    if (kind == ServiceClientKind::segments) return std::make_shared<ServiceClient>(kind, std::move(http));
    return std::make_shared<UnavailableServiceClient>(kind, std::move(http));
}

std::shared_ptr<SegmentResolver> ServiceClientFactory::makeSegmentResolver(HttpClientPtr http) {
    return std::make_shared<ServiceSegmentResolver>(std::move(http));
}

std::shared_ptr<TmdbClient> BasicServiceClientFactory::makeTmdb(HttpClientPtr http) {
    return std::make_shared<HttpTmdbClient>(std::move(http), m_clock);
}

std::shared_ptr<TmdbEnricher>
BasicServiceClientFactory::makeTmdbEnricher(std::shared_ptr<TmdbClient> tmdb,
                                            std::function<TmdbCredentials()> credentials) {
    return std::make_shared<TmdbTitleEnricher>(std::move(tmdb), std::move(credentials));
}

std::shared_ptr<TmdbLocalDiscovery>
BasicServiceClientFactory::makeDiscovery(std::shared_ptr<TmdbClient> tmdb) {
    return std::make_shared<CachedTmdbDiscovery>(std::move(tmdb), m_clock);
}

std::shared_ptr<ForYouRemoteEnricher>
BasicServiceClientFactory::makeForYou(std::shared_ptr<TmdbClient> tmdb, std::shared_ptr<ServiceClient> simkl,
                                      std::shared_ptr<ServiceClient> trakt) {
    return std::make_shared<ServiceForYouEnricher>(std::move(tmdb), std::move(simkl), std::move(trakt),
                                                   m_clock);
}

} // namespace zelv
