#pragma once

// The on-device recommender: stateless, created once per library. Until recommendations are
// built the library holds the unavailable one, which recommends nothing.

#include "services/service_availability.h"

namespace zelv {

class LocalRecommender : public ServiceAvailability {};

class UnavailableLocalRecommender final : public LocalRecommender {
public:
    bool available() const override { return false; }
};

} // namespace zelv
