/*
 * Converts between address text and network-order bytes through inet_pton and inet_ntop, with the
 * family kept beside the bytes.
 */
#include "foundation/network/ip_address.h"

#include <arpa/inet.h>
#include <cstring>

namespace zelv {

std::optional<IpAddress> IpAddress::parse(const QString& text) {
    QString t = text;
    if (t.size() > 2 && t.startsWith(u'[') && t.endsWith(u']')) t = t.mid(1, t.size() - 2);
    const QByteArray bytes = t.toLatin1();
    if (bytes.isEmpty() || bytes.size() > 64) return std::nullopt;
    IpAddress a;
    // IPv4 is tried first. inet_pton wants all four decimal parts, so a short form such as "127.1"
    // is no address here and is treated as a host name by resolveHostIpv4.
    if (::inet_pton(AF_INET, bytes.constData(), a.m_bytes.data()) == 1) {
        a.m_family = Family::v4;
        return a;
    }
    if (::inet_pton(AF_INET6, bytes.constData(), a.m_bytes.data()) == 1) {
        a.m_family = Family::v6;
        return a;
    }
    return std::nullopt;
}

IpAddress IpAddress::fromV4(const std::array<uint8_t, 4>& bytes) {
    IpAddress a;
    a.m_family = Family::v4;
    // The other 12 bytes stay zero, which the defaulted comparison relies on because it compares
    // all 16.
    std::memcpy(a.m_bytes.data(), bytes.data(), 4);
    return a;
}

IpAddress IpAddress::fromV6(const std::array<uint8_t, 16>& bytes) {
    IpAddress a;
    a.m_family = Family::v6;
    a.m_bytes = bytes;
    return a;
}

QString IpAddress::toString() const {
    char buf[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(isV4() ? AF_INET : AF_INET6, m_bytes.data(), buf, sizeof buf);
    return QString::fromLatin1(buf);
}

QString IpAddress::toUrlHost() const {
    return isV4() ? toString() : u'[' + toString() + u']';
}

} // namespace zelv
