#pragma once

// The clients of the program's composition: the basic factory's, with the Trakt, SIMKL,
// BetaSeries and Serializd clients (their sign-ins poll on the injected timers) and the SIMKL and
// Trakt enrichers over them, which read the profile's credentials at every call through the
// source the composition sets once the library exists (until then: none, so nothing is asked).

#include "foundation/async/timer_source.h"
#include "models/simkl_credentials.h"
#include "models/trakt_credentials.h"
#include "services/service_client_factory.h"

#include <functional>
#include <memory>

namespace zelv {

class ProgramServiceClientFactory final : public ServiceClientFactory {
public:
    ProgramServiceClientFactory(const Clock& clock, TimerSource& timers);

    // The profile's current credentials, read by the enrichers at each call.
    void setCredentials(std::function<SimklCredentials()> simkl, std::function<TraktCredentials()> trakt);

    std::shared_ptr<ServiceClient> makeClient(ServiceClientKind kind, HttpClientPtr http) override;
    std::shared_ptr<TmdbClient> makeTmdb(HttpClientPtr http) override;
    std::shared_ptr<TmdbLocalDiscovery> makeDiscovery(std::shared_ptr<TmdbClient> tmdb) override;
    std::shared_ptr<ForYouRemoteEnricher> makeForYou(std::shared_ptr<TmdbClient> tmdb,
                                                     std::shared_ptr<ServiceClient> simkl,
                                                     std::shared_ptr<ServiceClient> trakt) override;
    std::shared_ptr<SegmentResolver> makeSegmentResolver(HttpClientPtr http) override;
    std::shared_ptr<TmdbEnricher> makeTmdbEnricher(std::shared_ptr<TmdbClient> tmdb,
                                                   std::function<TmdbCredentials()> credentials) override;
    std::shared_ptr<SimklEnricher> makeSimklEnricher(std::shared_ptr<ServiceClient> simkl) override;
    std::shared_ptr<TraktEnricher> makeTraktEnricher(std::shared_ptr<ServiceClient> trakt) override;

private:
    struct Credentials {
        std::function<SimklCredentials()> simkl;
        std::function<TraktCredentials()> trakt;
    };
    const Clock& m_clock;
    TimerSource& m_timers;
    BasicServiceClientFactory m_basic;
    std::shared_ptr<Credentials> m_credentials = std::make_shared<Credentials>();
};

} // namespace zelv
