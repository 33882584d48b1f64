#pragma once

// Enriches the For-You shelf from TMDB, Simkl and Trakt: boost weights, keyed by the local
// recommender's taste identity key, for local titles that those services relate to the user's
// history and lists. Its caches go with the object. The program's enricher is the service one
// (services/metadata/recommendations/); the unavailable one finds no boosts.

#include "models/media_item.h"
#include "models/simkl_credentials.h"
#include "models/tmdb_credentials.h"
#include "models/trakt_credentials.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

namespace zelv {

// What one run looks at: the local titles it may boost and the user's own lists.
struct ForYouBoostRequest {
    QList<MediaItem> pool{};
    QList<MediaItem> history{};
    QList<MediaItem> watchlist{};
    // The tracker shelves of titles being watched, seeds after the history and My List.
    QList<MediaItem> simklWatching{};
    QList<MediaItem> serializdWatching{};
    TmdbCredentials tmdb{};
    SimklCredentials simkl{};
    TraktCredentials trakt{};
};

class ForYouRemoteEnricher : public ServiceAvailability {
public:
    // Never fails: a service that fails contributes no boosts.
    virtual QCoro::Task<QHash<QString, double>> collectBoosts(ForYouBoostRequest request);
    // Whether the last answer came from a run in which a request met a passing failure.
    virtual bool lastRunFailed() const { return false; }
};

class UnavailableForYouRemoteEnricher final : public ForYouRemoteEnricher {
public:
    bool available() const override { return false; }
};

} // namespace zelv
