#pragma once

// Turns a failed libcurl transfer into the stack's own error, with the texts the proxy
// classifiers and the transient-error test read. libcurl reports result codes and a detail
// line; the texts are made here from those, the socket error number, the SOCKS5 detail code
// and the proxy's CONNECT reply.

#include <QString>

#include <exception>

namespace zelv {

struct CurlFailureInfo {
    int code = 0;     // CURLcode
    QString detail{}; // libcurl's error buffer (or its text for the code)
    long osErrno = 0;
    long proxyError = 0;         // CURLproxycode
    long connectCode = 0;        // the HTTP proxy's reply to CONNECT, 0 when none
    QString connectStatusLine{}; // that reply's status line
    bool connected = false;      // a connection was established before the failure
    QString host{};
    int port = 0;
    bool viaProxy = false;
    QString proxyHost{};
    int proxyPort = 0;
};

std::exception_ptr curlFailure(const CurlFailureInfo& info);

// "Proxy failed to establish tunnel (407 Proxy Authentication Required)".
QString tunnelFailureText(long status, const QString& statusLine);

// The reason phrase of a status line ("HTTP/1.1 404 Not Found" → "Not Found").
QString reasonPhraseOf(const QString& statusLine);

} // namespace zelv
