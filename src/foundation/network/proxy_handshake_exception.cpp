/*
 * Holds the fixed texts of the proxy login error and picks one by whether a fallback error was
 * given.
 */
#include "foundation/network/proxy_handshake_exception.h"

namespace zelv {

const QString ProxyHandshakeException::kText =
    QStringLiteral("Proxy authentication failed. Check the username/password in Settings → Network, or turn "
                   "the proxy off for "
                   "this traffic.");
// Must stay below kText, which it copies during static initialisation.
const QString ProxyHandshakeException::kTextWithFallback =
    ProxyHandshakeException::kText + QStringLiteral(" Direct connection also failed.");

ProxyHandshakeException::ProxyHandshakeException(std::exception_ptr fallbackError)
    : ZelvError(fallbackError ? kTextWithFallback : kText), m_fallbackError(std::move(fallbackError)) {}

} // namespace zelv
