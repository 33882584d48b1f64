#pragma once

// Settings of the HTTP stack that are not the user's: the trust store override, the
// DNS-over-HTTPS resolvers, the proxy probe page and the system resolver. Written at start-up
// (or by a test) before any request, read by every client afterwards; nothing locks them.

#include "foundation/network/system_resolver.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace zelv {

// One DNS-over-HTTPS resolver of the JSON kind.
struct DohResolver {
    QString ip{}; // the address connected to
    int port = 443;
    QString sni{}; // host name for TLS and the Host header
    // The request target; "{name}" stands for the query-encoded host.
    QString pathTemplate{};

    QString pathFor(const QString& host) const;
};

struct NetworkSettings {
    // A CA bundle that replaces the system store (tests only).
    std::optional<QString> caFile{};
    QList<DohResolver> dohResolvers = defaultDohResolvers();
    QUrl probeUrl = QUrl(QStringLiteral("https://www.gstatic.com/generate_204"));
    std::chrono::milliseconds probeTimeout{12000};
    std::shared_ptr<SystemResolver> systemResolver = std::make_shared<GetaddrinfoResolver>();

    // Google Public DNS, then Cloudflare DNS.
    static QList<DohResolver> defaultDohResolvers();

    static const NetworkSettings& current();
    static void install(NetworkSettings settings);
    static void restoreDefaults();
};

// A host name as a URL query component: UTF-8 with percent escapes, blank as plus.
QString encodeQueryComponent(const QString& text);

} // namespace zelv
