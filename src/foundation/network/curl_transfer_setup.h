#pragma once

// Everything one libcurl transfer is set up from, prepared by the client that starts it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zelv {

struct CurlProxySetup {
    enum class Kind { http, socks5 };
    Kind kind = Kind::http;
    QString host{}; // as connected: a name for HTTP proxies, an address for SOCKS5 ones
    int port = 0;
    std::optional<QString> user{};
    std::optional<QString> password{};

    bool operator==(const CurlProxySetup&) const = default;
};

struct CurlTransferSetup {
    QByteArray url{};
    QByteArray method = "GET";
    QList<QByteArray> headerLines{};
    QByteArray body{};
    bool sendsBody = false;
    bool forbidReuse = false;
    // "host:port:address:port": connect to that address, keeping the host for TLS and Host.
    QByteArray connectTo{};
    std::optional<CurlProxySetup> proxy{}; // none: no proxy, whatever the environment says
    QByteArray caFile{};
    // CURLOPT_PINNEDPUBLICKEY; with it the authority check is off (the pin is the trust).
    QByteArray pinnedPublicKey{};
    // No key check at all (see HttpRequest); never reused.
    bool acceptAnyServerKey = false;
    long connectTimeoutMs = 20000;
    // CURLOPT_MAXAGE_CONN: how long an idle kept-alive connection may wait to be reused; none:
    // curl's own limit.
    std::optional<long> maxIdleSeconds{};
    std::optional<long> totalTimeoutMs{};
    long headTimeoutMs = 30000;
    long bodySilenceMs = 60000;
    long lowSpeedBytesPerSecond = 0; // with lowSpeedSeconds: curl's low-speed limit; 0 is none
    long lowSpeedSeconds = 0;
    bool decodeContent = true;
    bool decodeTransfer = true;
    // A large body's transfer reads in large pieces (see HttpRequest).
    bool largeBody = false;

    // For failure texts.
    QString host{};
    int port = 0;
};

// What a curl handle's options are set from, besides what each transfer has of its own (address,
// header lines, body, whole-exchange limit, address override): a handle that ran a transfer of
// one shape keeps its options for the next of that shape, with no reset.
struct CurlHandleShape {
    QByteArray method{};
    bool sendsBody = false;
    bool forbidReuse = false;
    std::optional<CurlProxySetup> proxy{};
    QByteArray caFile{};
    QByteArray pinnedPublicKey{};
    bool acceptAnyServerKey = false;
    long connectTimeoutMs = 0;
    std::optional<long> maxIdleSeconds{};
    long lowSpeedBytesPerSecond = 0;
    long lowSpeedSeconds = 0;
    bool decodeContent = true;
    bool decodeTransfer = true;
    bool largeBody = false;

    static CurlHandleShape of(const CurlTransferSetup& s) {
        return {s.method,
                s.sendsBody,
                s.forbidReuse,
                s.proxy,
                s.caFile,
                s.pinnedPublicKey,
                s.acceptAnyServerKey,
                s.connectTimeoutMs,
                s.maxIdleSeconds,
                s.lowSpeedBytesPerSecond,
                s.lowSpeedSeconds,
                s.decodeContent,
                s.decodeTransfer,
                s.largeBody};
    }
    bool operator==(const CurlHandleShape&) const = default;
};

} // namespace zelv
