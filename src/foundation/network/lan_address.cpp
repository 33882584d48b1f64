/*
 * Picks the IPv4 address to publish on the local network and tests whether a peer belongs to that
 * network. currentLanAddress reads the interfaces and the default route from the system and passes
 * both to chooseLanAddress, which works on its arguments alone and so can be run on a made-up
 * listing. Interface names and prefix lengths gathered on the way decide what is left out and
 * which peers are admitted later.
 */
#include "foundation/network/lan_address.h"

#include <QFile>
#include <QNetworkInterface>

namespace zelv {

namespace {

QHostAddress asIpv4(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

} // namespace

bool LanAddress::admits(const QHostAddress& peer) const {
    const QHostAddress v4 = asIpv4(peer);
    if (v4.isLoopback()) return true;
    if (v4.protocol() != QAbstractSocket::IPv4Protocol) return false;
    return v4.isInSubnet(address, prefixLength);
}

LanAddress LanAddress::loopback() {
    return LanAddress{QHostAddress(QHostAddress::LocalHost), 8, QStringLiteral("lo")};
}

bool isVirtualInterfaceName(const QString& name) {
    const QString n = name.toLower();
    static const char* const kPrefixes[] = {"docker", "br-",    "virbr", "veth",      "vbox", "vmnet",
                                            "wg",     "tun",    "tap",   "tailscale", "zt",   "lxc",
                                            "lxd",    "podman", "cni",   "flannel",   "vnet", "utun"};
    for (const char* prefix : kPrefixes)
        if (n.startsWith(QLatin1String(prefix))) return true;
    // Catches names that carry the word further in, which the prefixes above miss.
    return n.contains(u"virtual") || n.contains(u"vethernet");
}

bool isPrivateIpv4(const QHostAddress& address) {
    const QHostAddress v4 = asIpv4(address);
    if (v4.protocol() != QAbstractSocket::IPv4Protocol) return false;
    const quint32 a = v4.toIPv4Address();
    return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) || (a >> 16) == ((192u << 8) | 168u);
}

std::optional<LanAddress> chooseLanAddress(const QList<LanInterface>& interfaces,
                                           const std::optional<QString>& defaultRouteInterface) {
    const auto usable = [](const LanInterface& i) {
        return i.up && !i.loopback && !isVirtualInterfaceName(i.name);
    };
    const auto firstOf = [](const LanInterface& i, bool privateOnly) -> std::optional<LanAddress> {
        for (const LanInterface::Entry& e : i.ipv4) {
            if (e.address.isLoopback() || e.address.protocol() != QAbstractSocket::IPv4Protocol) continue;
            if (privateOnly && !isPrivateIpv4(e.address)) continue;
            return LanAddress{e.address, e.prefixLength, i.name};
        }
        return std::nullopt;
    };
    // The default route's interface may publish a public address too, hence the false. If that
    // interface is a VPN such as tun0, usable rejects it and the search below can still find a
    // private address on eth0.
    if (defaultRouteInterface) {
        for (const LanInterface& i : interfaces)
            if (i.name == *defaultRouteInterface && usable(i))
                if (auto a = firstOf(i, false)) return a;
    }
    // Without a usable default route the order of the listing decides, and only private addresses
    // are taken.
    for (const LanInterface& i : interfaces)
        if (usable(i))
            if (auto a = firstOf(i, true)) return a;
    return std::nullopt;
}

QList<LanInterface> listLanInterfaces() {
    QList<LanInterface> out;
    for (const QNetworkInterface& n : QNetworkInterface::allInterfaces()) {
        LanInterface i;
        i.name = n.name();
        i.up =
            n.flags().testFlag(QNetworkInterface::IsUp) && n.flags().testFlag(QNetworkInterface::IsRunning);
        i.loopback = n.flags().testFlag(QNetworkInterface::IsLoopBack);
        // Qt reports a prefix length of -1 when it is unknown. It becomes 32, the narrowest
        // subnet, so admits does not let in neighbours on a guess.
        for (const QNetworkAddressEntry& e : n.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                i.ipv4.append({e.ip(), e.prefixLength() < 0 ? 32 : e.prefixLength()});
        out.append(std::move(i));
    }
    return out;
}

std::optional<QString> defaultRouteInterface() {
    // Linux lists its IPv4 routes here; the default one has destination and mask 0. Elsewhere
    // there is no such file and the first private address decides.
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = routes.read(64 * 1024).split('\n');
    // Starts at 1 because the first line holds the column titles.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        // Column 0 is the interface, 1 the destination and 7 the mask. The size check comes first
        // and also skips the empty piece after the last newline. The first matching route wins.
        if (f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000") return QString::fromLatin1(f[0]);
    }
    return std::nullopt;
}

std::optional<LanAddress> currentLanAddress() {
    return chooseLanAddress(listLanInterfaces(), defaultRouteInterface());
}

} // namespace zelv
