/*
 * Forwards each request to the inner client and turns a proxy login failure it throws into a
 * ProxyHandshakeException, logging only that case.
 */
#include "foundation/network/proxy_error_http_client.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/proxy_errors.h"

namespace zelv {

QCoro::Task<HttpResponse> ProxyErrorHttpClient::send(HttpRequest request) {
    // Copied out before the request is moved away; the log line needs it.
    const QString host = request.url.host();
    std::exception_ptr failure;
    try {
        co_return co_await m_inner->send(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (isProxyHandshakeFailure(failure))
        ZelvLog::w(u"net", QStringLiteral("proxy handshake failed for ") + host, errorText(failure));
    std::rethrow_exception(explainProxyHandshakeError(failure));
}

} // namespace zelv
