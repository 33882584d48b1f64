#pragma once

// The platform HTTP client of the stack, on libcurl. It follows redirects itself (each hop
// resolved and checked again), fetches http and https only, verifies certificates with the
// system store (or the test CA of NetworkSettings), and never takes a proxy from the
// environment: either the configured one or none.

#include "foundation/network/curl_transfer_setup.h"
#include "foundation/network/http_client.h"
#include "foundation/network/ip_address.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class CurlEngine;
class TimerSource;

struct CurlHttpClientConfig {
    static constexpr int kMaxConnectionsPerHost = 10;

    int maxConnectionsPerHost = kMaxConnectionsPerHost;
    std::chrono::milliseconds connectTimeout{20000};
    // How long an idle kept-alive connection stays fit for reuse; none: curl's own limit.
    std::optional<std::chrono::seconds> maxIdleConnection{};
    // Every connection goes through this proxy; none: straight to the host.
    std::optional<CurlProxySetup> proxy{};
    // When set, each hop's host is resolved with it and the connection made to that address,
    // keeping the host name for TLS, SNI and the Host header. Unset: curl resolves.
    std::function<QCoro::Task<IpAddress>(QString host)> resolveHost{};
    // Times curl's callbacks and the head and silence limits; the system's when null.
    TimerSource* timers = nullptr;
};

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(CurlHttpClientConfig config = {});
    ~CurlHttpClient() override;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    // Refuses new requests; those in flight run to their end.
    void close() override;
    bool isClosed() const { return m_closed; }

private:
    CurlTransferSetup setupFor(const HttpRequest& request, const QUrl& url, const QString& method,
                               const HttpHeaders& headers, const QByteArray& body,
                               std::optional<long> remainingMs) const;

    CurlHttpClientConfig m_config;
    std::shared_ptr<CurlEngine> m_engine;
    bool m_closed = false;
};

// 301, 302, 303, 307 and 308.
bool isRedirectStatus(int statusCode);

} // namespace zelv
