#pragma once

// Pair links point the pairing client at another device's pairing server:
// zelv://pair?h=<host>&p=<port>&t=<token>&c=<PIN>, or the same query on the maker's web host
// under "/pair".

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

    // What the pairing client sends as "token": the token, else the PIN, else empty.
    QString authSecret() const;
    // http://<host>:<port>, no path.
    QUrl httpOrigin() const;

    bool operator==(const ZelvPairRequest&) const = default;
};

// None unless the link is a pair link with a host, a port in 1..65535 and a token or a PIN.
std::optional<ZelvPairRequest> parseZelvPairLink(const QUrl& url);

// The link texts, fully encoded: zelv://pair?… and https://<web host>/pair?…
QString buildZelvPairLink(const QString& host, const QString& pin, int port, const QString& token);
QString buildZelvPairHttpsLink(const QString& host, const QString& pin, int port, const QString& token);

} // namespace zelv
