#include "services/service_client_factory.h"

#include "services/segments/segment_services.h"

namespace zelv {

std::shared_ptr<TmdbEnricher> ServiceClientFactory::makeTmdbEnricher(std::shared_ptr<TmdbClient>) {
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
    return std::make_shared<UnavailableTmdbClient>(std::move(http));
}

std::shared_ptr<TmdbLocalDiscovery> BasicServiceClientFactory::makeDiscovery(std::shared_ptr<TmdbClient>) {
    return std::make_shared<UnavailableTmdbLocalDiscovery>();
}

std::shared_ptr<ForYouRemoteEnricher> BasicServiceClientFactory::makeForYou(std::shared_ptr<TmdbClient>,
                                                                            std::shared_ptr<ServiceClient>,
                                                                            std::shared_ptr<ServiceClient>) {
    return std::make_shared<UnavailableForYouRemoteEnricher>();
}

} // namespace zelv
