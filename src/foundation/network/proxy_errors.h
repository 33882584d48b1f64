#pragma once

// Classifiers and describers for failures around proxies. They read an error's text form (see
// errorText), so they work on any error, whichever layer raised it.

#include <QString>

#include <exception>

namespace zelv {

// A ProxyHandshakeException, or a text naming a failed proxy login.
bool isProxyHandshakeFailure(const std::exception_ptr& error);
bool isProxyHandshakeFailure(const QString& errorText);
// A ProxyHandshakeException, or a text naming a proxy authentication failure or 407.
bool isProxyAuthFailure(const std::exception_ptr& error);
bool isProxyAuthFailure(const QString& errorText);

// The error to raise for a failure: a ProxyHandshakeException for a handshake failure (carrying
// fallbackError), else the error itself.
std::exception_ptr explainProxyHandshakeError(const std::exception_ptr& error,
                                              const std::exception_ptr& fallbackError = nullptr);

// The text to show for a proxy test failure, without the error kinds in front.
QString describeProxyError(const std::exception_ptr& error);
QString describeProxyError(const QString& errorText);

// The text to show for a caught error: proxyMessage for a proxy handshake failure (callers pass
// the localised "proxyHandshakeFailed"), else the text without the error kinds of withoutErrorKinds.
QString describeCaughtError(const std::exception_ptr& error, const QString& proxyMessage);

// An error text as the user reads it: the kinds the layers put before a message ("Exception: ",
// "SocketException: ", "OS Error: " …) removed at its start and after each ": " that joins a
// cause to its message. The text itself when nothing else would be left.
QString withoutErrorKinds(const QString& errorText);

// Connection-level failures worth a retry.
bool isTransientNetworkError(const std::exception_ptr& error);
bool isTransientNetworkError(const QString& errorText);

} // namespace zelv
