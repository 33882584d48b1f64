#pragma once

// The platform's connectivity changes, as the library listens to them: each change reports
// the links now up (none when the device has no network). Until the platform reports them,
// the null source never calls back.

#include <QList>

#include <functional>
#include <optional>

namespace zelv {

enum class ConnectivityLink { none, wifi, ethernet, mobile, vpn, other };

class NetworkConnectivity {
public:
    using Listener = std::function<void(const QList<ConnectivityLink>& links)>;
    virtual ~NetworkConnectivity() = default;
    // One listener per owner.
    virtual void subscribe(const void* owner, Listener listener) = 0;
    virtual void unsubscribe(const void* owner) = 0;
    // The links up now; none when the platform can't tell (which counts as online).
    virtual std::optional<QList<ConnectivityLink>> currentLinks() const { return std::nullopt; }
};

// Whether links reported by the platform make the device online: none known counts as online,
// an empty list or only "none" as offline.
inline bool isOnline(const std::optional<QList<ConnectivityLink>>& links) {
    if (!links) return true;
    for (ConnectivityLink l : *links)
        if (l != ConnectivityLink::none) return true;
    return false;
}

class NullNetworkConnectivity final : public NetworkConnectivity {
public:
    void subscribe(const void*, Listener) override {}
    void unsubscribe(const void*) override {}
};

} // namespace zelv
