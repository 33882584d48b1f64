/*
 * Builds the tracker clients and their enrichers itself and hands the other requests to a basic
 * factory held as a member. An enricher is built here only over a client of the matching concrete
 * class, so makeClient() runs first and its result goes into makeSimklEnricher() or
 * makeTraktEnricher(). The credential callbacks sit in one shared block that the setter writes and
 * the enrichers' lambdas hold, so enrichers may be made before the callbacks are set.
 */
#include "services/program_client_factory.h"

#include "services/metadata/enrichers/simkl_title_enricher.h"
#include "services/metadata/enrichers/trakt_title_enricher.h"
#include "services/trackers/betaseries/betaseries_client.h"
#include "services/trackers/serializd/serializd_client.h"
#include "services/trackers/simkl/simkl_client.h"
#include "services/trackers/trakt/trakt_client.h"

namespace zelv {

// The clock and the timers are held by reference, so both must outlive the factory.
ProgramServiceClientFactory::ProgramServiceClientFactory(const Clock& clock, TimerSource& timers)
    : m_clock(clock), m_timers(timers), m_basic(clock) {}

void ProgramServiceClientFactory::setCredentials(std::function<SimklCredentials()> simkl,
                                                 std::function<TraktCredentials()> trakt) {
    // Written into the existing block, not a new one: enrichers already made hold that block and
    // would otherwise keep the old callbacks.
    m_credentials->simkl = std::move(simkl);
    m_credentials->trakt = std::move(trakt);
}

std::shared_ptr<ServiceClient> ProgramServiceClientFactory::makeClient(ServiceClientKind kind,
                                                                       HttpClientPtr http) {
    switch (kind) {
    case ServiceClientKind::trakt:
        return std::make_shared<TraktClient>(std::move(http), m_timers);
    case ServiceClientKind::simkl:
        return std::make_shared<SimklClient>(std::move(http), m_timers);
    case ServiceClientKind::betaseries:
        return std::make_shared<BetaseriesClient>(std::move(http), m_timers);
    case ServiceClientKind::serializd:
        // Unlike the three clients above, this one takes no timers.
        return std::make_shared<SerializdClient>(std::move(http));
    // A kind added to the enum lands here without a compiler warning, so a new tracker client
    // needs its own case above.
    default:
        return m_basic.makeClient(kind, std::move(http));
    }
}

std::shared_ptr<TmdbClient> ProgramServiceClientFactory::makeTmdb(HttpClientPtr http) {
    return m_basic.makeTmdb(std::move(http));
}

std::shared_ptr<TmdbLocalDiscovery>
ProgramServiceClientFactory::makeDiscovery(std::shared_ptr<TmdbClient> tmdb) {
    return m_basic.makeDiscovery(std::move(tmdb));
}

std::shared_ptr<ForYouRemoteEnricher>
ProgramServiceClientFactory::makeForYou(std::shared_ptr<TmdbClient> tmdb,
                                        std::shared_ptr<ServiceClient> simkl,
                                        std::shared_ptr<ServiceClient> trakt) {
    // Both tracker clients have the same static type, so swapping them would still compile.
    return m_basic.makeForYou(std::move(tmdb), std::move(simkl), std::move(trakt));
}

std::shared_ptr<SegmentResolver> ProgramServiceClientFactory::makeSegmentResolver(HttpClientPtr http) {
    return m_basic.makeSegmentResolver(std::move(http));
}

std::shared_ptr<TmdbEnricher>
ProgramServiceClientFactory::makeTmdbEnricher(std::shared_ptr<TmdbClient> tmdb,
                                              std::function<TmdbCredentials()> credentials) {
    return m_basic.makeTmdbEnricher(std::move(tmdb), std::move(credentials));
}

std::shared_ptr<SimklEnricher>
ProgramServiceClientFactory::makeSimklEnricher(std::shared_ptr<ServiceClient> simkl) {
    auto client = std::dynamic_pointer_cast<SimklClient>(simkl);
    // The cast shares ownership and leaves the argument intact, so it can still be moved on here.
    // A null pointer or another client class takes this path; the qualified name calls the base
    // class's own version, not m_basic's.
    if (!client) return ServiceClientFactory::makeSimklEnricher(std::move(simkl));
    return std::make_shared<SimklTitleEnricher>(
        std::move(client),
        [credentials = m_credentials] {
            // Holding the block instead of the factory keeps the credentials readable after the
            // factory is gone. With no callback set, default credentials are returned.
            return credentials->simkl ? credentials->simkl() : SimklCredentials();
        },
        m_clock);
}

std::shared_ptr<TraktEnricher>
ProgramServiceClientFactory::makeTraktEnricher(std::shared_ptr<ServiceClient> trakt) {
    auto client = std::dynamic_pointer_cast<TraktClient>(trakt);
    if (!client) return ServiceClientFactory::makeTraktEnricher(std::move(trakt));
    return std::make_shared<TraktTitleEnricher>(
        std::move(client),
        [credentials = m_credentials] {
            return credentials->trakt ? credentials->trakt() : TraktCredentials();
        },
        m_clock);
}

} // namespace zelv
