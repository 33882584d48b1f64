#pragma once

// Sends through the proxied client and, when the proxy login fails, once more through the
// direct client when one is given. Every proxy login failure is reported to the callback first.
// Owns neither client: closing it does nothing.

#include "foundation/network/http_client.h"

#include <QString>

#include <exception>
#include <functional>

namespace zelv {

using ProxyFailureCallback = std::function<void(const QString& host, std::exception_ptr error)>;

class FallbackHttpClient final : public HttpClient {
public:
    FallbackHttpClient(HttpClientPtr primary, HttpClientPtr direct, ProxyFailureCallback onProxyFailure)
        : m_primary(std::move(primary)), m_direct(std::move(direct)),
          m_onProxyFailure(std::move(onProxyFailure)) {}

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override {}

    const HttpClientPtr& primary() const { return m_primary; }
    const HttpClientPtr& direct() const { return m_direct; }

private:
    HttpClientPtr m_primary;
    HttpClientPtr m_direct;
    ProxyFailureCallback m_onProxyFailure;
};

// A new request equal to the given one (method, URL, headers, body, context and time-outs), with
// redirects followed, at most 5 of them, and a persistent connection.
HttpRequest copyRequest(const HttpRequest& request);

} // namespace zelv
