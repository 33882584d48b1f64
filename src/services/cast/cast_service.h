#pragma once

// What the library uses of the casting service until it is built: created idle, it notifies
// its listener on changes and is disposed with the library.

#include "services/service_availability.h"

#include <functional>

namespace zelv {

class CastService : public ServiceAvailability {
public:
    virtual void setListener(const void* owner, std::function<void()> listener) = 0;
    virtual void removeListener(const void* owner) = 0;
    // Stops discovery and releases its resources.
    virtual void dispose() = 0;
};

// Discovers nothing, so it never has a change to tell.
class UnavailableCastService final : public CastService {
public:
    bool available() const override { return false; }
    void setListener(const void*, std::function<void()>) override {}
    void removeListener(const void*) override {}
    void dispose() override {}
};

} // namespace zelv
