#include "foundation/network/proxy_probe.h"

#include "foundation/network/app_http_client.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/network_settings.h"
#include "foundation/network/proxy_errors.h"

namespace zelv {

namespace {
// The probe page is small; a proxy that answers with more is not worth reading.
constexpr int64_t kProbeBodyCap = 1 << 20;

bool isTimeout(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutException&) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

ProxyProbeResult ProxyProbeResult::fail(const std::exception_ptr& error) {
    return ProxyProbeResult{.message = describeProxyError(error), .authFailure = isProxyAuthFailure(error)};
}

QCoro::Task<ProxyProbeResult> probeProxy(ProxySettings settings) {
    if (!settings.isActive()) co_return ProxyProbeResult::success();
    const NetworkSettings& net = NetworkSettings::current();
    HttpRequest request = HttpRequest::get(net.probeUrl);
    request.totalTimeout = net.probeTimeout;

    HttpClientPtr client;
    std::exception_ptr failure;
    int status = 0;
    try {
        std::optional<ProxySettings> proxied = settings; // named: no temporary in a co_await call
        client = co_await createAppHttpClient(std::move(proxied));
        HttpFullResponse full = co_await sendAndRead(client, std::move(request), kProbeBodyCap);
        status = full.head.statusCode;
    } catch (...) {
        failure = std::current_exception();
    }
    if (client) client->close();

    if (failure) {
        if (isTimeout(failure))
            co_return ProxyProbeResult::fail(
                std::make_exception_ptr(ZelvError(QStringLiteral("Timed out waiting for the proxy"))));
        co_return ProxyProbeResult::fail(failure);
    }
    if (status == 407)
        co_return ProxyProbeResult::fail(
            std::make_exception_ptr(ZelvError(QStringLiteral("Proxy authentication required (HTTP 407)"))));
    // Some HTTP proxies (tinyproxy among them) answer a wrong login on a forwarded request with
    // 401 instead of 407. The probe page itself never asks for a login, so through an HTTP proxy
    // a 401 is the proxy's refusal, not a working connection.
    if (status == 401 && settings.type() == ProxyType::http)
        co_return ProxyProbeResult::fail(
            std::make_exception_ptr(ZelvError(QStringLiteral("Proxy authentication failed (HTTP 401)"))));
    co_return ProxyProbeResult::success();
}

} // namespace zelv
