#pragma once

// The platform's connectivity as the library listens to it, from QNetworkInformation. Without a
// backend, or while the backend says it can't tell, the device counts as online.

#include "foundation/network/network_connectivity.h"

#include <QObject>

#include <utility>
#include <vector>

class QNetworkInformation;

namespace zelv {

class PlatformConnectivity final : public QObject, public NetworkConnectivity {
    Q_OBJECT

public:
    PlatformConnectivity();
    ~PlatformConnectivity() override;

    void subscribe(const void* owner, Listener listener) override;
    void unsubscribe(const void* owner) override;
    std::optional<QList<ConnectivityLink>> currentLinks() const override;

private:
    void report();

    QNetworkInformation* m_info = nullptr;
    std::vector<std::pair<const void*, Listener>> m_listeners;
};

} // namespace zelv
