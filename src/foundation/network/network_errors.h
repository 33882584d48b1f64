#pragma once

// The failures of the HTTP stack. Each carries its text form (its description), which the proxy
// classifiers and the transient-error test read: socket, HTTP, time-out and TLS failures start
// with their kind ("SocketException: …"); SOCKS5 handshake failures are bare sentences.

#include "base/zelv_error.h"

#include <QString>

#include <exception>

namespace zelv {

class NetworkError : public ZelvError {
public:
    // The text without the kind in front.
    const QString& detail() const noexcept { return m_detail; }

protected:
    NetworkError(const QString& kind, const QString& detail);

private:
    QString m_detail;
};

// Connection-level failures: refused, reset, unreachable, host look-up.
class SocketException : public NetworkError {
public:
    explicit SocketException(const QString& detail)
        : NetworkError(QStringLiteral("SocketException: "), detail) {}
};

// Protocol-level failures: tunnel refused, bad redirect, malformed reply, closed client.
class HttpException : public NetworkError {
public:
    explicit HttpException(const QString& detail) : NetworkError(QStringLiteral("HttpException: "), detail) {}
};

class TimeoutException : public NetworkError {
public:
    explicit TimeoutException(const QString& detail)
        : NetworkError(QStringLiteral("TimeoutException: "), detail) {}
};

// The request's whole-exchange time ran out (HttpRequest::totalTimeout).
class TransferDeadlineException : public TimeoutException {
public:
    using TimeoutException::TimeoutException;
};

// The transfer stayed under its floor rate for the whole window (HttpRequest::lowSpeedLimit).
class TransferTooSlowException : public TimeoutException {
public:
    using TimeoutException::TimeoutException;
};

// TLS failures, certificate checks included.
class HandshakeException : public NetworkError {
public:
    explicit HandshakeException(const QString& detail)
        : NetworkError(QStringLiteral("HandshakeException: "), detail) {}
};

// A SOCKS5 proxy broke off its handshake ("Authentication failed." …).
class SocksProxyException : public NetworkError {
public:
    explicit SocksProxyException(const QString& detail) : NetworkError(QString(), detail) {}
};

// A body larger than its reader's cap.
class ResponseTooLargeException : public NetworkError {
public:
    explicit ResponseTooLargeException(const QString& detail)
        : NetworkError(QStringLiteral("HttpException: "), detail) {}
};

// A value that does not fit (an address text that is no address, a header with a line break).
class ArgumentError : public ZelvError {
public:
    explicit ArgumentError(const QString& message)
        : ZelvError(QStringLiteral("Invalid argument(s): ") + message) {}
};

// The text form of any error: a ZelvError's message, another exception's what(), or a fixed
// text for values that are no exception.
QString errorText(const std::exception& error);
QString errorText(const std::exception_ptr& error);

} // namespace zelv
