#pragma once

// The TMDB lists behind the trending and popular shelves: fetched per API key and device
// language and cached with the object, and matched onto local titles. The program's discovery
// is the cached one (services/metadata/recommendations/); the unavailable one finds nothing.

#include "models/media_item.h"
#include "models/metadata/tmdb_search_hit.h"
#include "models/tmdb_credentials.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>

namespace zelv {

class SimklMatchIndex;

struct TmdbDiscoveryLists {
    QList<TmdbSearchHit> popular{};
    QList<TmdbSearchHit> trending{};
    // One of the reads failed in a way that may pass; what came is kept only briefly.
    bool failed = false;
};

class TmdbLocalDiscovery : public ServiceAvailability {
public:
    static constexpr int kMatchLimit = 24;

    // Never fails; a blank key gives two empty lists without a request.
    virtual QCoro::Task<TmdbDiscoveryLists> fetchLists(TmdbCredentials credentials);
    virtual void clearCache() = 0;

    // At most 24 local titles for the hits, in the hits' order: matched by TMDB id (films with
    // films, series with series), title and year; no live, catch-up or episode items, none the
    // test rejects, each title once.
    static QList<MediaItem> matchHits(const std::function<bool(const MediaItem&)>& accept,
                                      const QList<TmdbSearchHit>& hits, const SimklMatchIndex& index);
    // The hits without a second one of the same TMDB id (a film and a series count as one).
    static QList<TmdbSearchHit> dedupeHits(const QList<TmdbSearchHit>& hits);
};

// Caches nothing, so there is nothing to clear.
class UnavailableTmdbLocalDiscovery final : public TmdbLocalDiscovery {
public:
    bool available() const override { return false; }
    void clearCache() override {}
};

} // namespace zelv
