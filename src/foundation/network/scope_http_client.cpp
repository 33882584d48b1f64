/*
 * Chooses between the direct client and the proxied one for a traffic scope. scopeHttpClient only
 * combines clients it is given; createScopeHttpClient makes them, has them combined and wraps the
 * result so that one close reaches both raw clients.
 */
#include "foundation/network/scope_http_client.h"

#include "base/log_hook.h"
#include "foundation/network/app_http_client.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/fallback_http_client.h"
#include "foundation/network/network_errors.h"

namespace zelv {

namespace {

// The scope's client and the raw clients it was made on; closing it closes them.
class OwningScopeClient final : public HttpClient {
public:
    OwningScopeClient(HttpClientPtr scoped, HttpClientPtr proxied, HttpClientPtr direct)
        : m_scoped(std::move(scoped)), m_proxied(std::move(proxied)), m_direct(std::move(direct)) {}

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        return m_scoped->send(std::move(request));
    }
    // Closes the raw clients themselves rather than going through the scoped one. The direct
    // client is null when the settings forbid the fallback.
    void close() override {
        m_proxied->close();
        if (m_direct) m_direct->close();
    }

private:
    HttpClientPtr m_scoped;
    HttpClientPtr m_proxied;
    HttpClientPtr m_direct;
};

} // namespace

HttpClientPtr scopeHttpClient(const ProxySettings& settings, ProxyTrafficScope scope, HttpClientPtr direct,
                              HttpClientPtr proxied, ProxyFailureCallback onProxyFailure) {
    // A proxied client that is the direct one gets no wrapper: a retry would only repeat the same
    // route.
    if (!proxied || proxied == direct || !settings.isActiveFor(scope)) return direct;
    // A null fallback tells the wrapper there is no direct route to retry on.
    HttpClientPtr fallback = settings.allowDirectFallback() ? std::move(direct) : nullptr;
    return std::make_shared<FallbackHttpClient>(std::move(proxied), std::move(fallback),
                                                std::move(onProxyFailure));
}

QCoro::Task<HttpClientPtr> createScopeHttpClient(ProxySettings settings, ProxyTrafficScope scope) {
    if (!settings.isActiveFor(scope)) co_return createDnsFallbackHttpClient();
    HttpClientPtr proxied = co_await createAppHttpClient(settings);
    HttpClientPtr direct = settings.allowDirectFallback() ? createDnsFallbackHttpClient() : nullptr;
    HttpClientPtr scoped =
        scopeHttpClient(settings, scope, direct, proxied, [](const QString& host, std::exception_ptr error) {
            logLine(LogLevel::Warning, u"net",
                    u"proxy handshake failed for " + host + u": " + errorText(error));
        });
    co_return std::make_shared<OwningScopeClient>(std::move(scoped), std::move(proxied), std::move(direct));
}

} // namespace zelv
