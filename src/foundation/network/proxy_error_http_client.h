#pragma once

// Wraps the proxied platform client, which it owns: a proxy login failure becomes one
// ProxyHandshakeException (logged under "net"); every other failure passes unchanged.

#include "foundation/network/http_client.h"

namespace zelv {

class ProxyErrorHttpClient final : public HttpClient {
public:
    explicit ProxyErrorHttpClient(HttpClientPtr inner) : m_inner(std::move(inner)) {}

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override { m_inner->close(); }

    const HttpClientPtr& inner() const { return m_inner; }

private:
    HttpClientPtr m_inner;
};

} // namespace zelv
