#pragma once

// The IPv4 address this device publishes on its local network, and the peer check of the servers
// that listen there: the default-route interface's address, else the first private address of a
// physical interface; never one of a container, bridge, VPN or virtual interface. Chosen again at
// every server start.

#include <QHostAddress>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct LanAddress {
    QHostAddress address;
    int prefixLength = 32;
    QString interfaceName;

    // "192.168.1.20".
    QString text() const { return address.toString(); }
    // Loopback, or an IPv4 address of this interface's subnet (IPv4-mapped IPv6 included).
    bool admits(const QHostAddress& peer) const;

    // Loopback (127.0.0.1/8) for servers and tests that stay on this machine.
    static LanAddress loopback();
};

// One interface as the system lists it.
struct LanInterface {
    QString name;
    bool up = true;
    bool loopback = false;
    struct Entry {
        QHostAddress address;
        int prefixLength = 32;
    };
    QList<Entry> ipv4;
};

// Containers, bridges, VPNs and virtual machines' interfaces (docker, br-, virbr, veth, vbox, wg,
// tun, tap, tailscale and the like) are never published.
bool isVirtualInterfaceName(const QString& name);
// 10/8, 172.16/12, 192.168/16.
bool isPrivateIpv4(const QHostAddress& address);

// The choice itself, over a listing: the default-route interface's first IPv4 when it is
// neither loopback nor virtual, else the first private IPv4 of an interface that is up and
// neither loopback nor virtual. None when nothing fits.
std::optional<LanAddress> chooseLanAddress(const QList<LanInterface>& interfaces,
                                           const std::optional<QString>& defaultRouteInterface);

// The system's interfaces and default route, read now.
QList<LanInterface> listLanInterfaces();
std::optional<QString> defaultRouteInterface();
std::optional<LanAddress> currentLanAddress();

} // namespace zelv
