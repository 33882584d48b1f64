#pragma once

// The TMDB lists cached for the discovery shelves; the cache goes with the object.

#include "services/service_availability.h"

namespace zelv {

class TmdbLocalDiscovery : public ServiceAvailability {
public:
    virtual void clearCache() = 0;
};

// Caches nothing, so there is nothing to clear.
class UnavailableTmdbLocalDiscovery final : public TmdbLocalDiscovery {
public:
    bool available() const override { return false; }
    void clearCache() override {}
};

} // namespace zelv
