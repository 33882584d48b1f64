#pragma once

// Enriches the For-You shelf from TMDB, Simkl and Trakt; its caches go with the object.

#include "services/service_availability.h"

namespace zelv {

class ForYouRemoteEnricher : public ServiceAvailability {};

class UnavailableForYouRemoteEnricher final : public ForYouRemoteEnricher {
public:
    bool available() const override { return false; }
};

} // namespace zelv
