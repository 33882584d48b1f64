#pragma once

// The platform's connectivity changes, as the library listens to them: each change reports
// the links now up (none when the device has no network). Until the platform reports them,
// the null source never calls back.

#include <QList>

#include <functional>

namespace zelv {

enum class ConnectivityLink { none, wifi, ethernet, mobile, vpn, other };

class NetworkConnectivity {
public:
    using Listener = std::function<void(const QList<ConnectivityLink>& links)>;
    virtual ~NetworkConnectivity() = default;
    // One listener per owner.
    virtual void subscribe(const void* owner, Listener listener) = 0;
    virtual void unsubscribe(const void* owner) = 0;
};

class NullNetworkConnectivity final : public NetworkConnectivity {
public:
    void subscribe(const void*, Listener) override {}
    void unsubscribe(const void*) override {}
};

} // namespace zelv
