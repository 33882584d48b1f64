/*
 * Keeps header fields as an ordered list and searches it from the front for each lookup, comparing
 * names without regard to case. It also decides by name which headers count as credentials.
 */
#include "foundation/network/http_headers.h"

namespace zelv {

namespace {
bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

// The new field goes to the end, not to the old one's place: setting Accept in a list of Accept,
// Host leaves Host, Accept.
void HttpHeaders::set(const QString& name, const QString& value) {
    remove(name);
    add(name, value);
}

void HttpHeaders::remove(QStringView name) {
    m_fields.removeIf([name](const Field& f) { return sameName(f.first, name); });
}

bool HttpHeaders::contains(QStringView name) const {
    for (const auto& f : m_fields)
        if (sameName(f.first, name)) return true;
    return false;
}

std::optional<QString> HttpHeaders::value(QStringView name) const {
    for (const auto& f : m_fields)
        if (sameName(f.first, name)) return f.second;
    return std::nullopt;
}

QStringList HttpHeaders::values(QStringView name) const {
    QStringList out;
    for (const auto& f : m_fields)
        if (sameName(f.first, name)) out.append(f.second);
    return out;
}

bool isCredentialHeaderName(QStringView name) {
    for (const char* fixed :
         {"authorization", "proxy-authorization", "cookie", "x-emby-authorization", "api-key"}) {
        if (name.compare(QLatin1StringView(fixed), Qt::CaseInsensitive) == 0) return true;
    }
    // Beyond the fixed names, both the prefix and one of the endings must match: X-Plex-Token is a
    // credential by this rule, X-Request-Id is not.
    if (!name.startsWith(QLatin1StringView("x-"), Qt::CaseInsensitive)) return false;
    for (const char* end : {"token", "key", "secret", "password", "authorization"}) {
        if (name.endsWith(QLatin1StringView(end), Qt::CaseInsensitive)) return true;
    }
    return false;
}

} // namespace zelv
