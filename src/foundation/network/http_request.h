#pragma once

// One HTTP request as every client of the stack takes it: method, URL, headers and the body
// held in memory, the redirect and connection settings, and what the request is to the
// background gate. A value: sending takes a copy, so a request can be sent again.

#include "foundation/background/request_context.h"
#include "foundation/network/http_headers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace zelv {

struct HttpRequest {
    static constexpr int kDefaultMaxRedirects = 5;
    static constexpr std::chrono::milliseconds kDefaultHeadTimeout{30000};
    static constexpr std::chrono::milliseconds kDefaultBodySilence{60000};

    QString method = QStringLiteral("GET");
    QUrl url{};
    HttpHeaders headers{};
    // Names of further headers that carry a credential (besides the well-known ones): like those,
    // they are dropped when a redirect leads to another origin.
    QStringList credentialHeaders{};
    QByteArray body{};
    bool followRedirects = true;
    int maxRedirects = kDefaultMaxRedirects;
    bool persistentConnection = true;

    // Interactive work passes the background gate at once; the label names the request in logs.
    RequestContext context{};

    // The whole exchange (every hop, head and body) must end within this time; none by default.
    std::optional<std::chrono::milliseconds> totalTimeout{};
    // Longest wait for the response head once the request is sent, and longest silence while
    // the body arrives (time spent waiting for a slow reader does not count).
    std::chrono::milliseconds headTimeout = kDefaultHeadTimeout;
    std::chrono::milliseconds bodySilenceTimeout = kDefaultBodySilence;
    // A floor rate: fewer than this many bytes a second, averaged over the window, fails the
    // transfer (a trickle passes every silence check). None by default.
    struct LowSpeedLimit {
        long bytesPerSecond = 0;
        std::chrono::seconds window{0};
    };
    std::optional<LowSpeedLimit> lowSpeedLimit{};
    // "sha256//<Base64 of the SPKI SHA-256>": the server must hold exactly this key, and then it
    // is trusted without a certificate authority (a LAN peer's self-signed key, pinned by the
    // link that named it). Empty: the ordinary certificate check.
    QByteArray pinnedPublicKey{};
    // TLS that checks no key at all, on a connection of its own that is never reused: only for
    // an exchange whose replies prove themselves (the pairing PIN's key exchange), and never
    // with a secret in the request.
    bool acceptAnyServerKey = false;
    // A body of many megabytes (a film relayed, a file downloaded): read in large pieces, which
    // an ordinary answer's transfer would only pay for.
    bool largeBody = false;

    static HttpRequest get(const QUrl& url, HttpHeaders headers = {});
    static HttpRequest post(const QUrl& url, QByteArray body, HttpHeaders headers = {});
};

} // namespace zelv
