#pragma once

// TMDB's trending titles and popular films and series, cached per API key and device language:
// six hours for a full read, a minute when a read failed in a way that may pass (it is asked
// again then, while an empty or refused answer stands). At most six keys are kept (four after a
// trim, the oldest dropped).

#include "base/date_time.h"
#include "services/metadata/tmdb_client.h"
#include "services/metadata/tmdb_local_discovery.h"

#include <QHash>

#include <chrono>
#include <memory>

namespace zelv {

class CachedTmdbDiscovery final : public TmdbLocalDiscovery {
public:
    static constexpr int kListSize = 40;
    static constexpr std::chrono::hours kTtl{6};
    static constexpr std::chrono::seconds kFailedTtl{60};

    CachedTmdbDiscovery(std::shared_ptr<TmdbClient> tmdb, const Clock& clock);

    QCoro::Task<TmdbDiscoveryLists> fetchLists(TmdbCredentials credentials) override;
    void clearCache() override { m_cache.clear(); }
    qsizetype cachedKeys() const { return m_cache.size(); }

private:
    struct Cached {
        TmdbDiscoveryLists lists;
        int64_t fetchedAt = 0; // monotonic microseconds
    };
    std::shared_ptr<TmdbClient> m_tmdb;
    const Clock& m_clock;
    QHash<QString, Cached> m_cache;
};

} // namespace zelv
