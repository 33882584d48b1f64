#pragma once

// What the library uses of the torrent streaming service until that service is built: the
// proxy hand-over and stopping the active stream. The unavailable service has no engine.

#include "models/proxy_settings.h"
#include "services/service_availability.h"

namespace zelv {

class TorrentStreamService : public ServiceAvailability {
public:
    // Passes the proxy to the torrent engine; false when no engine is available.
    virtual bool applyProxySettings(const ProxySettings& settings) = 0;
    virtual void stopActive() = 0;
};

// Without an engine there is no proxy to pass and no stream to stop.
class UnavailableTorrentStreamService final : public TorrentStreamService {
public:
    bool available() const override { return false; }
    bool applyProxySettings(const ProxySettings&) override { return false; }
    void stopActive() override {}
};

} // namespace zelv
