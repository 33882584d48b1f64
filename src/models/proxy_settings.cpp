/*
 * Answers whether and for which traffic a stored proxy record applies, and converts the record to
 * and from JSON. isActive() is the gate that isActiveFor() and displayLabel() build on; loading
 * does not reject unusable values, it leaves them for that gate to refuse. writeJson() and
 * fromJson() share their key names and have to change together, or a saved setting would read back
 * as its default.
 */
#include "models/proxy_settings.h"

#include "base/json.h"
#include "base/text.h"
#include "models/enum_names.h"

#include <limits>

namespace zelv {

namespace {
// These names are also the stored form of the type, and fromJson() compares against the "socks5"
// literal itself, so renaming an entry here means changing it there too.
constexpr const char16_t* kTypeNames[] = {u"http", u"socks5"};
constexpr const char16_t* kScopeNames[] = {u"iptv",         u"catalogs", u"metadata",
                                           u"mediaServers", u"torrents", u"downloads"};

// Saturates instead of wrapping, so that an absurd port cannot turn into a plausible one. For
// example 4294968376 (2^32 + 1080) would narrow to 1080, but becomes 2147483647 here, which
// isActive() refuses.
int clampToInt(int64_t v) {
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}
} // namespace

QString toName(ProxyType v) {
    return enumName(std::span(kTypeNames), v);
}
QString toName(ProxyTrafficScope v) {
    return enumName(std::span(kScopeNames), v);
}
std::optional<ProxyType> proxyTypeFromName(QStringView name) {
    return enumFromName<ProxyType>(std::span(kTypeNames), name);
}
std::optional<ProxyTrafficScope> proxyTrafficScopeFromName(QStringView name) {
    return enumFromName<ProxyTrafficScope>(std::span(kScopeNames), name);
}
QString toDiagnosticString(ProxyType v) {
    return QStringLiteral("ProxyType.") + toName(v);
}
QString toDiagnosticString(ProxyTrafficScope v) {
    return QStringLiteral("ProxyTrafficScope.") + toName(v);
}

// The range is tested at use because the constructor and fromJson() accept any int: a stored port
// of 0 or 70000 loads unchanged and simply leaves the proxy inactive.
bool ProxySettings::isActive() const {
    return m_f.enabled && !text::isBlank(m_f.host) && m_f.port >= 1 && m_f.port <= 65535;
}

// Reads the flag alone, even for a disabled proxy; isActiveFor() combines it with the active test.
// A new scope needs a case here, otherwise it reaches the final return and is never routed.
bool ProxySettings::routes(ProxyTrafficScope scope) const {
    switch (scope) {
    case ProxyTrafficScope::iptv:
        return m_f.routeIptv;
    case ProxyTrafficScope::catalogs:
        return m_f.routeCatalogs;
    case ProxyTrafficScope::metadata:
        return m_f.routeMetadata;
    case ProxyTrafficScope::mediaServers:
        return m_f.routeMediaServers;
    case ProxyTrafficScope::torrents:
        return m_f.routeTorrents;
    case ProxyTrafficScope::downloads:
        return m_f.routeDownloads;
    }
    return false;
}

bool ProxySettings::isActiveFor(ProxyTrafficScope scope) const {
    return isActive() && routes(scope);
}

// The two tests differ on purpose of their fields: a user name of blanks counts as missing, while
// a password of blanks counts as given.
bool ProxySettings::hasProxyUserPass() const {
    return !text::isBlank(m_f.username) && !m_f.password.isEmpty();
}

// The user name appears even when no password is set, so a label with a name does not imply that
// hasProxyUserPass() holds. Without a name the form is "HTTP host:8080".
QString ProxySettings::displayLabel() const {
    if (!isActive()) return QStringLiteral("Off");
    QString label = m_f.type == ProxyType::socks5 ? QStringLiteral("SOCKS5 ") : QStringLiteral("HTTP ");
    const QString user = text::trim(m_f.username);
    if (!user.isEmpty()) label += user + u'@';
    return label + text::trim(m_f.host) + u':' + QString::number(m_f.port);
}

// Host and user name are written as stored, without the trimming that displayLabel() applies, and
// the password goes out in readable form.
void ProxySettings::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("enabled", m_f.enabled);
    w.field("type", toName(m_f.type));
    w.field("host", m_f.host);
    w.field("port", m_f.port);
    w.field("username", m_f.username);
    w.field("password", m_f.password);
    w.field("routeIptv", m_f.routeIptv);
    w.field("routeCatalogs", m_f.routeCatalogs);
    w.field("routeMetadata", m_f.routeMetadata);
    w.field("routeMediaServers", m_f.routeMediaServers);
    w.field("routeTorrents", m_f.routeTorrents);
    w.field("routeDownloads", m_f.routeDownloads);
    w.field("allowDirectFallback", m_f.allowDirectFallback);
    w.endObject();
}

std::string ProxySettings::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

ProxySettings ProxySettings::fromJson(const JsonObject& o) {
    Fields f;
    f.enabled = o.boolOr("enabled", false);
    const std::optional<QString> type = o.optString("type");
    // Only the exact text "socks5" selects SOCKS5; a missing or unknown type reads as HTTP. The
    // type has to be settled before the port, whose default depends on it.
    f.type = type && *type == u"socks5" ? ProxyType::socks5 : ProxyType::http;
    f.host = o.stringOr("host", QString());
    const int defaultPort = f.type == ProxyType::socks5 ? 1080 : 8080;
    f.port = clampToInt(o.intOr("port", defaultPort));
    f.username = o.stringOr("username", QString());
    f.password = o.stringOr("password", QString());
    f.routeIptv = o.boolOr("routeIptv", false);
    f.routeCatalogs = o.boolOr("routeCatalogs", false);
    f.routeMetadata = o.boolOr("routeMetadata", false);
    f.routeMediaServers = o.boolOr("routeMediaServers", false);
    // This is the one route that defaults to on. The defaults here repeat those of Fields, so that
    // an empty object gives the same record as a default-constructed ProxySettings.
    f.routeTorrents = o.boolOr("routeTorrents", true);
    f.routeDownloads = o.boolOr("routeDownloads", false);
    f.allowDirectFallback = o.boolOr("allowDirectFallback", false);
    return ProxySettings(std::move(f));
}

} // namespace zelv
