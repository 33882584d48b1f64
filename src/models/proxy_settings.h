#pragma once

// A profile's outbound proxy: one HTTP or SOCKS5 proxy and the traffic that goes through it.
// Stored whole in secure storage because it holds the proxy password.

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

enum class ProxyType { http, socks5 };

// Each scope is tied to one route flag of ProxySettings.
enum class ProxyTrafficScope { iptv, catalogs, metadata, mediaServers, torrents, downloads };

QString toName(ProxyType v);
QString toName(ProxyTrafficScope v);
std::optional<ProxyType> proxyTypeFromName(QStringView name);
std::optional<ProxyTrafficScope> proxyTrafficScopeFromName(QStringView name);
QString toDiagnosticString(ProxyType v);
QString toDiagnosticString(ProxyTrafficScope v);

class ProxySettings {
public:
    // The default record (nothing stored): a disabled HTTP proxy on port 8080 with only the
    // torrent route on.
    struct Fields {
        bool enabled = false;
        ProxyType type = ProxyType::http;
        QString host = {};
        int port = 8080;
        QString username = {};
        QString password = {}; // secret
        bool routeIptv = false;
        bool routeCatalogs = false;
        bool routeMetadata = false;
        bool routeMediaServers = false;
        bool routeTorrents = true;
        bool routeDownloads = false;
        bool allowDirectFallback = false;
    };

    ProxySettings() = default;
    explicit ProxySettings(Fields fields) : m_f(std::move(fields)) {}

    bool enabled() const { return m_f.enabled; }
    ProxyType type() const { return m_f.type; }
    const QString& host() const { return m_f.host; }
    int port() const { return m_f.port; }
    const QString& username() const { return m_f.username; }
    const QString& password() const { return m_f.password; }
    bool routeIptv() const { return m_f.routeIptv; }
    bool routeCatalogs() const { return m_f.routeCatalogs; }
    bool routeMetadata() const { return m_f.routeMetadata; }
    bool routeMediaServers() const { return m_f.routeMediaServers; }
    bool routeTorrents() const { return m_f.routeTorrents; }
    bool routeDownloads() const { return m_f.routeDownloads; }
    bool allowDirectFallback() const { return m_f.allowDirectFallback; }
    const Fields& fields() const { return m_f; }

    // Enabled, with a host and a port in 1..65535.
    bool isActive() const;
    bool isActiveFor(ProxyTrafficScope scope) const;
    bool routes(ProxyTrafficScope scope) const;
    // A user name (trimmed) and a password (as is) are both given.
    bool hasProxyUserPass() const;
    // "Off", or "SOCKS5 user@host:1080"; never the password.
    QString displayLabel() const;

    // All thirteen keys, always, in declaration order.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // A value of the wrong type throws JsonFormatError (the store then uses the default record).
    // Without a port, a SOCKS5 proxy reads as 1080 and an HTTP one as 8080.
    static ProxySettings fromJson(const JsonObject& o);

private:
    Fields m_f;
};

} // namespace zelv
