#pragma once

// What the library uses of the torrent streaming service until that service is built: the
// proxy hand-over and stopping the active stream. The null service has no engine.

#include "models/proxy_settings.h"

namespace zelv {

class TorrentStreamService {
public:
    virtual ~TorrentStreamService() = default;
    // Passes the proxy to the torrent engine; false when no engine is available.
    virtual bool applyProxySettings(const ProxySettings& settings) = 0;
    virtual void stopActive() = 0;
};

class NullTorrentStreamService final : public TorrentStreamService {
public:
    bool applyProxySettings(const ProxySettings&) override { return false; }
    void stopActive() override {}
};

} // namespace zelv
