#pragma once

// An IPv4 or IPv6 address in binary form, parsed from and written as its usual text.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace zelv {

class IpAddress {
public:
    enum class Family { v4, v6 };

    // Dotted IPv4 or IPv6 text (brackets allowed around IPv6); nullopt for anything else.
    static std::optional<IpAddress> parse(const QString& text);
    static IpAddress fromV4(const std::array<uint8_t, 4>& bytes);
    static IpAddress fromV6(const std::array<uint8_t, 16>& bytes);

    Family family() const { return m_family; }
    bool isV4() const { return m_family == Family::v4; }
    // "192.0.2.1" or "2001:db8::1".
    QString toString() const;
    // The form that goes into a URL authority: IPv6 in brackets.
    QString toUrlHost() const;

    bool operator==(const IpAddress& other) const = default;

private:
    IpAddress() = default;
    Family m_family = Family::v4;
    std::array<uint8_t, 16> m_bytes{};
};

} // namespace zelv
