#pragma once

// Pair links point the pairing client at another device's pairing server:
// zelv://pair?h=<host>&p=<port>&t=<token>&c=<PIN>&f=<key fingerprint>, or the same keys on the
// maker's web host under "/pair", where they follow "#" (a browser never sends the fragment, so
// the web host never sees the codes). The parser reads them from the query or the fragment.

#include "models/deep_links/deep_link_predicates.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace zelv {

struct ZelvPairRequest {
    QString host{};               // never empty
    int port = 0;                 // 1..65535
    QString token{};              // may be empty
    std::optional<QString> pin{}; // never empty when present
    // The SHA-256 of the server's public key (URL-safe Base64, 43 characters); none for a typed
    // host, which pins on first use.
    std::optional<QString> fingerprint{};

    // What the pairing client sends as "token": the token, else the PIN, else empty.
    QString authSecret() const;
    // http://<host>:<port>, no path.
    QUrl httpOrigin() const;

    bool operator==(const ZelvPairRequest&) const = default;
};

// None unless the link is a pair link with a host, a port in 1..65535 and a token or a PIN.
std::optional<ZelvPairRequest> parseZelvPairLink(const QUrl& url);

// The link texts, fully encoded: zelv://pair?… and https://<web host>/pair#…; the https form is
// empty when the build has no web host.
QString buildZelvPairLink(const QString& host, const QString& pin, int port, const QString& token,
                          const QString& fingerprint = QString());
QString buildZelvPairHttpsLink(const QString& host, const QString& pin, int port, const QString& token,
                               const QString& fingerprint = QString());

// An IPv4 literal in 10/8, 172.16/12, 192.168/16, 169.254/16 or 127/8: the only hosts the pairing
// client talks to.
bool isPairTargetAddress(const QString& host);

} // namespace zelv
