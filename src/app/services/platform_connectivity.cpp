#include "app/services/platform_connectivity.h"

#include <QNetworkInformation>

#include <algorithm>

namespace zelv {

PlatformConnectivity::PlatformConnectivity() {
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    m_info = QNetworkInformation::instance();
    if (!m_info) return;
    connect(m_info, &QNetworkInformation::reachabilityChanged, this, &PlatformConnectivity::report);
    connect(m_info, &QNetworkInformation::transportMediumChanged, this, &PlatformConnectivity::report);
}

PlatformConnectivity::~PlatformConnectivity() = default;

void PlatformConnectivity::subscribe(const void* owner, Listener listener) {
    unsubscribe(owner);
    m_listeners.emplace_back(owner, std::move(listener));
}

void PlatformConnectivity::unsubscribe(const void* owner) {
    std::erase_if(m_listeners, [owner](const auto& l) { return l.first == owner; });
}

std::optional<QList<ConnectivityLink>> PlatformConnectivity::currentLinks() const {
    if (!m_info) return std::nullopt;
    switch (m_info->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
        return QList<ConnectivityLink>{ConnectivityLink::none};
    default:
        break;
    }
    switch (m_info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return QList<ConnectivityLink>{ConnectivityLink::ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        return QList<ConnectivityLink>{ConnectivityLink::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return QList<ConnectivityLink>{ConnectivityLink::mobile};
    default:
        return QList<ConnectivityLink>{ConnectivityLink::other};
    }
}

void PlatformConnectivity::report() {
    const std::optional<QList<ConnectivityLink>> links = currentLinks();
    const QList<ConnectivityLink> reported = links.value_or(QList<ConnectivityLink>{ConnectivityLink::other});
    const auto listeners = m_listeners;
    for (const auto& l : listeners)
        if (l.second) l.second(reported);
}

} // namespace zelv
