#include "services/service_client_factory.h"

#include "services/metadata/enrichers/simkl_title_enricher.h"
#include "services/metadata/enrichers/tmdb_title_enricher.h"
#include "services/metadata/enrichers/trakt_title_enricher.h"
#include "services/metadata/recommendations/cached_tmdb_discovery.h"
#include "services/metadata/recommendations/service_for_you_enricher.h"
#include "services/metadata/tmdb/http_tmdb_client.h"
#include "services/segments/segment_services.h"
#include "services/trackers/betaseries/betaseries_client.h"
#include "services/trackers/serializd/serializd_client.h"
#include "services/trackers/simkl/simkl_client.h"
#include "services/trackers/trakt/trakt_client.h"

namespace zelv {

std::shared_ptr<TmdbEnricher> ServiceClientFactory::makeTmdbEnricher(std::shared_ptr<TmdbClient>,
                                                                     std::function<TmdbCredentials()>) {
    return std::make_shared<UnavailableTmdbEnricher>();
}

std::shared_ptr<SimklEnricher> ServiceClientFactory::makeSimklEnricher(std::shared_ptr<ServiceClient>,
                                                                       std::function<SimklCredentials()>) {
    return std::make_shared<UnavailableSimklEnricher>();
}

std::shared_ptr<TraktEnricher> ServiceClientFactory::makeTraktEnricher(std::shared_ptr<ServiceClient>,
                                                                       std::function<TraktCredentials()>) {
    return std::make_shared<UnavailableTraktEnricher>();
}

std::shared_ptr<ServiceClient> BasicServiceClientFactory::makeClient(ServiceClientKind kind,
                                                                     HttpClientPtr http) {
    if (kind == ServiceClientKind::segments) return std::make_shared<ServiceClient>(kind, std::move(http));
    if (kind == ServiceClientKind::trakt) return std::make_shared<TraktClient>(std::move(http), m_timers);
    if (kind == ServiceClientKind::simkl) return std::make_shared<SimklClient>(std::move(http), m_timers);
    if (kind == ServiceClientKind::betaseries)
        return std::make_shared<BetaseriesClient>(std::move(http), m_timers);
    if (kind == ServiceClientKind::serializd) return std::make_shared<SerializdClient>(std::move(http));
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

std::shared_ptr<SimklEnricher>
BasicServiceClientFactory::makeSimklEnricher(std::shared_ptr<ServiceClient> simkl,
                                             std::function<SimklCredentials()> credentials) {
    auto client = std::dynamic_pointer_cast<SimklClient>(simkl);
    if (!client) return ServiceClientFactory::makeSimklEnricher(std::move(simkl), std::move(credentials));
    return std::make_shared<SimklTitleEnricher>(std::move(client), std::move(credentials), m_clock);
}

std::shared_ptr<TraktEnricher>
BasicServiceClientFactory::makeTraktEnricher(std::shared_ptr<ServiceClient> trakt,
                                             std::function<TraktCredentials()> credentials) {
    auto client = std::dynamic_pointer_cast<TraktClient>(trakt);
    if (!client) return ServiceClientFactory::makeTraktEnricher(std::move(trakt), std::move(credentials));
    return std::make_shared<TraktTitleEnricher>(std::move(client), std::move(credentials), m_clock);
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
