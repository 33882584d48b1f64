#include "foundation/network/scope_http_client.h"

#include "base/log_hook.h"
#include "foundation/network/app_http_client.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/fallback_http_client.h"
#include "foundation/network/network_errors.h"

namespace zelv {

namespace {

// The fallback wrapper owns neither of its clients; this one owns both.
class OwningFallbackClient final : public HttpClient {
public:
    OwningFallbackClient(HttpClientPtr proxied, HttpClientPtr direct)
        : m_proxied(proxied), m_direct(direct),
          m_fallback(std::make_shared<FallbackHttpClient>(
              std::move(proxied), std::move(direct), [](const QString& host, std::exception_ptr error) {
                  logLine(LogLevel::Warning, u"net",
                          u"proxy handshake failed for " + host + u": " + errorText(error));
              })) {}

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        return m_fallback->send(std::move(request));
    }
    void close() override {
        m_proxied->close();
        if (m_direct) m_direct->close();
    }

private:
    HttpClientPtr m_proxied;
    HttpClientPtr m_direct;
    HttpClientPtr m_fallback;
};

} // namespace

QCoro::Task<HttpClientPtr> createScopeHttpClient(ProxySettings settings, ProxyTrafficScope scope) {
    if (!settings.isActiveFor(scope)) co_return createDnsFallbackHttpClient();
    HttpClientPtr proxied = co_await createAppHttpClient(settings);
    HttpClientPtr direct = settings.allowDirectFallback() ? createDnsFallbackHttpClient() : nullptr;
    co_return std::make_shared<OwningFallbackClient>(std::move(proxied), std::move(direct));
}

} // namespace zelv
