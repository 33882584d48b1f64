// The address a LAN server publishes and the peers it admits.

#include "foundation/network/lan_address.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

LanInterface iface(QString name, std::initializer_list<const char*> addresses, bool up = true) {
    LanInterface i;
    i.name = std::move(name);
    i.up = up;
    // Loopback follows from the name alone, so a test gets a loopback interface only by calling it
    // "lo".
    i.loopback = i.name == u"lo"_s;
    for (const char* a : addresses) {
        const QString text = QString::fromLatin1(a);
        const qsizetype slash = text.indexOf(u'/');
        i.ipv4.append({QHostAddress(text.left(slash)), text.mid(slash + 1).toInt()});
    }
    return i;
}

} // namespace

TEST(LanAddress, VirtualInterfacesAreNeverPublished) {
    for (const char* name : {"docker0", "br-1a2b3c", "virbr0", "veth12ab", "vboxnet0", "wg0", "tun0", "tap1",
                             "tailscale0", "vEthernet (WSL)", "VirtualBox Host-Only"})
        EXPECT_TRUE(isVirtualInterfaceName(QString::fromLatin1(name))) << name;
    for (const char* name : {"eth0", "enp3s0", "wlan0", "wlp2s0", "en0", "lan0"})
        EXPECT_FALSE(isVirtualInterfaceName(QString::fromLatin1(name))) << name;
}

TEST(LanAddress, ChoosesTheDefaultRouteElseTheFirstPrivatePhysicalAddress) {
    // The order matters: docker0 and wg0 hold private addresses and stand before eth0, so a choice
    // that ignored virtual names would return 172.17.0.1.
    const QList<LanInterface> box = {iface(u"lo"_s, {"127.0.0.1/8"}), iface(u"docker0"_s, {"172.17.0.1/16"}),
                                     iface(u"wg0"_s, {"10.64.0.1/24"}), iface(u"eth0"_s, {"192.168.77.1/24"}),
                                     iface(u"wlan0"_s, {"10.1.2.3/16"})};
    struct Case {
        const char* name;
        QList<LanInterface> interfaces;
        // This is the name of the interface that carries the default route, or nothing when there
        // is no such route.
        std::optional<QString> route;
        std::optional<QString> expected;
        // Cases that expect no address leave this at 0, and the loop never compares it for them.
        int prefix = 0;
    };
    const QList<Case> cases = {
        {"no default route: first private physical", box, std::nullopt, u"192.168.77.1"_s, 24},
        {"the default route's interface", box, u"wlan0"_s, u"10.1.2.3"_s, 16},
        {"a default route over a VPN is passed over", box, u"wg0"_s, u"192.168.77.1"_s, 24},
        {"a default route over a container bridge is passed over", box, u"docker0"_s, u"192.168.77.1"_s, 24},
        {"an interface that is down is passed over",
         {iface(u"eth0"_s, {"192.168.1.5/24"}, false), iface(u"eth1"_s, {"192.168.2.5/24"})},
         std::nullopt,
         u"192.168.2.5"_s,
         24},
        {"a public address counts only on the default route",
         {iface(u"eth0"_s, {"203.0.113.5/24"}), iface(u"eth1"_s, {"172.20.0.9/16"})},
         std::nullopt,
         u"172.20.0.9"_s,
         16},
        {"the default route's public address",
         {iface(u"eth0"_s, {"203.0.113.5/24"})},
         u"eth0"_s,
         u"203.0.113.5"_s,
         24},
        {"only loopback and virtual ones", {box[0], box[1], box[2]}, std::nullopt, std::nullopt},
        {"nothing listed", {}, u"eth0"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<LanAddress> a = chooseLanAddress(c.interfaces, c.route);
        // Both sides must agree on whether there is an address. This has to stop the test on a
        // mismatch, because c.expected is dereferenced below.
        ASSERT_EQ(a.has_value(), c.expected.has_value()) << c.name;
        if (!a) continue;
        EXPECT_EQ(a->text(), *c.expected) << c.name;
        EXPECT_EQ(a->prefixLength, c.prefix) << c.name;
    }
}

TEST(LanAddress, AdmitsLoopbackAndItsSubnetOnly) {
    const LanAddress lan{QHostAddress(u"192.168.77.1"_s), 24, u"eth0"_s};
    struct Case {
        const char* peer;
        bool admitted;
    };
    const Case cases[] = {
        {"192.168.77.2", true},
        {"192.168.77.254", true},
        {"127.0.0.1", true},
        {"127.3.2.1", true},
        {"::1", true},
        {"::ffff:192.168.77.9", true},
        {"192.168.78.2", false},
        {"172.17.0.2", false},
        {"10.64.0.2", false},
        {"8.8.8.8", false},
        {"::ffff:192.168.78.2", false},
        {"fe80::1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lan.admits(QHostAddress(QString::fromLatin1(c.peer))), c.admitted) << c.peer;
    // The loopback address admits the machine itself and no LAN peer.
    EXPECT_TRUE(LanAddress::loopback().admits(QHostAddress(u"127.0.0.1"_s)));
    EXPECT_FALSE(LanAddress::loopback().admits(QHostAddress(u"192.168.77.2"_s)));
}

TEST(LanAddress, PrivateRanges) {
    for (const char* a : {"10.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.0.1"})
        EXPECT_TRUE(isPrivateIpv4(QHostAddress(QString::fromLatin1(a)))) << a;
    // Loopback and link-local addresses don't count as private either, although neither is public.
    for (const char* a : {"172.15.0.1", "172.32.0.1", "192.169.0.1", "8.8.8.8", "127.0.0.1", "169.254.1.1"})
        EXPECT_FALSE(isPrivateIpv4(QHostAddress(QString::fromLatin1(a)))) << a;
}
