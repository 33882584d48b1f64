/*
 * Keeps one process-wide settings object, created on first use, and builds the DNS-over-HTTPS
 * request paths. install() and restoreDefaults() overwrite that object in place, so a reference
 * from current() stays valid but shows the new values.
 */
#include "foundation/network/network_settings.h"

namespace zelv {

namespace {
NetworkSettings& storage() {
    static NetworkSettings settings;
    return settings;
}
} // namespace

QString DohResolver::pathFor(const QString& host) const {
    QString path = pathTemplate;
    // With the first default template, "example.com" gives "/resolve?name=example.com&type=A".
    path.replace(QStringLiteral("{name}"), encodeQueryComponent(host));
    return path;
}

QList<DohResolver> NetworkSettings::defaultDohResolvers() {
    return {
        DohResolver{.ip = QStringLiteral("8.8.8.8"),
                    .port = 443,
                    .sni = QStringLiteral("dns.google"),
                    .pathTemplate = QStringLiteral("/resolve?name={name}&type=A")},
        DohResolver{.ip = QStringLiteral("1.1.1.1"),
                    .port = 443,
                    .sni = QStringLiteral("cloudflare-dns.com"),
                    .pathTemplate = QStringLiteral("/dns-query?name={name}&type=A")},
    };
}

const NetworkSettings& NetworkSettings::current() {
    return storage();
}

void NetworkSettings::install(NetworkSettings settings) {
    // Fills in a missing resolver so that users of current() find one after an install.
    if (!settings.systemResolver) settings.systemResolver = std::make_shared<GetaddrinfoResolver>();
    storage() = std::move(settings);
}

void NetworkSettings::restoreDefaults() {
    storage() = NetworkSettings();
}

QString encodeQueryComponent(const QString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        // Without the unsigned cast, bytes above 127 could be negative and the shift below would
        // index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += QLatin1Char(char(c));
        } else if (c == ' ') {
            out += u'+';
        } else {
            out += u'%';
            // High half first, then low: "é" is the bytes C3 A9 in UTF-8 and becomes "%C3%A9".
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 15]);
        }
    }
    return out;
}

} // namespace zelv
