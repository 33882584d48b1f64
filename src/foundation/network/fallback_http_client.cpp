/*
 * Tries the primary client first and decides from the kind of failure whether the direct client
 * gets a turn. Only a proxy handshake failure leads to the callback and the retry; other errors
 * pass through unchanged. When the retry fails too, the error thrown is built from both failures.
 */
#include "foundation/network/fallback_http_client.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/proxy_errors.h"

#include <optional>

namespace zelv {

HttpRequest copyRequest(const HttpRequest& request) {
    HttpRequest copy = request;
    copy.followRedirects = true;
    copy.maxRedirects = 5;
    copy.persistentConnection = true;
    return copy;
}

QCoro::Task<HttpResponse> FallbackHttpClient::send(HttpRequest request) {
    const QString host = request.url.host();
    std::optional<HttpRequest> copy;
    // Must come before the send below, which moves the request away. Without a direct client the
    // copy would have no use, so none is made.
    if (m_direct) copy = copyRequest(request);

    std::exception_ptr failure;
    try {
        co_return co_await m_primary->send(std::move(request));
    } catch (...) {
        // Kept for use after the handler, since the retry needs co_await, which a catch handler
        // may not contain.
        failure = std::current_exception();
    }
    if (!isProxyHandshakeFailure(failure)) std::rethrow_exception(failure);
    if (m_onProxyFailure) m_onProxyFailure(host, failure);

    // A direct client that is the primary itself would only repeat the failed attempt, so it
    // counts as having none.
    if (!copy || !m_direct || m_direct == m_primary) {
        ZelvLog::w(u"net", QStringLiteral("proxy failed for ") + host, errorText(failure));
        std::rethrow_exception(explainProxyHandshakeError(failure));
    }
    ZelvLog::w(u"net", QStringLiteral("proxy failed for ") + host + QStringLiteral(", retrying direct"),
               errorText(failure));
    std::exception_ptr directFailure;
    try {
        co_return co_await m_direct->send(std::move(*copy));
    } catch (...) {
        directFailure = std::current_exception();
    }
    std::rethrow_exception(explainProxyHandshakeError(failure, directFailure));
}

} // namespace zelv
