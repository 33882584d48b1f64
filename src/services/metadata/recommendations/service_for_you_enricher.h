#pragma once

// The For-You boosts from the services: up to nine seed titles from the history, My List and the
// tracker watching shelves; TMDB's similar titles (28) and recommendations (26.6) of the first
// five seeds with a TMDB id, first twelve hits each, kept when a local title matches; SIMKL's
// related titles (26) of the first five seeds with a SIMKL id and, signed in, its plan-to-watch
// list (20); Trakt, signed in, its recommendations (30) and watchlists (18), else with the user's
// client id its related titles (24). A title's boost is the highest weight that pointed at it.
//
// Results are cached per fingerprint of seeds and credentials: six hours, or a minute when a
// request failed in a way that may pass. At most eight fingerprints (six after a trim).

#include "base/date_time.h"
#include "services/metadata/for_you_remote_enricher.h"
#include "services/metadata/tmdb_client.h"
#include "services/service_client.h"

#include <QHash>

#include <chrono>
#include <memory>

namespace zelv {

class SimklClient;
class TraktClient;

class ServiceForYouEnricher final : public ForYouRemoteEnricher {
public:
    static constexpr int kSeedsPerSource = 5;
    static constexpr int kHitsPerSeed = 12;
    static constexpr double kTmdbSimilarWeight = 28;
    static constexpr double kTmdbRecommendationWeight = 28 * 0.95;
    static constexpr double kSimklRelatedWeight = 26;
    static constexpr double kSimklPlanWeight = 20;
    static constexpr int kSimklPlanEntries = 40;
    static constexpr double kTraktRecommendationWeight = 30;
    static constexpr double kTraktWatchlistWeight = 18;
    static constexpr int kTraktWatchlistEntries = 30;
    static constexpr double kTraktRelatedWeight = 24;
    static constexpr std::chrono::hours kTtl{6};
    static constexpr std::chrono::seconds kFailedTtl{60};

    ServiceForYouEnricher(std::shared_ptr<TmdbClient> tmdb, std::shared_ptr<ServiceClient> simkl,
                          std::shared_ptr<ServiceClient> trakt, const Clock& clock);

    QCoro::Task<QHash<QString, double>> collectBoosts(ForYouBoostRequest request) override;

    // At most nine: history 7, My List 3, SIMKL watching 3, Serializd watching 3, each a title
    // with a TMDB, SIMKL or IMDb id, no live or catch-up item, no taste key twice.
    static QList<MediaItem> pickSeeds(const ForYouBoostRequest& request);
    QString fingerprint(const QList<MediaItem>& seeds, const ForYouBoostRequest& request) const;
    qsizetype cachedFingerprints() const { return m_cache.size(); }
    bool lastRunFailed() const override { return m_lastFailed; }

private:
    struct Cached {
        QHash<QString, double> boosts;
        int64_t at = 0; // monotonic microseconds
        bool failed = false;
    };
    std::shared_ptr<TmdbClient> m_tmdb;
    // The program's tracker clients; another kind of client (or none) asks nothing.
    std::shared_ptr<SimklClient> m_simkl;
    std::shared_ptr<TraktClient> m_trakt;
    const Clock& m_clock;
    QHash<QString, Cached> m_cache;
    bool m_lastFailed = false;
};

} // namespace zelv
