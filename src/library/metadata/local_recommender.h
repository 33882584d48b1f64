#pragma once

// The on-device recommender: stateless, created once per library.

namespace zelv {

class LocalRecommender {
public:
    virtual ~LocalRecommender() = default;
};

} // namespace zelv
