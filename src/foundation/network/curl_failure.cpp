/*
 * Maps one failure record to one exception, going from the most telling evidence to the least. A
 * CONNECT reply outside 200 to 299 wins over everything; otherwise the result code picks a branch,
 * and in the SOCKS, connect and send/receive branches a second number (the proxy code or the
 * errno) picks the wording. Exceptions are returned as pointers, not thrown, so the caller decides
 * where they surface. The functions share no state and work from their arguments alone, but login
 * refusals and time-outs are told apart by curl's message text, so a change in that text changes
 * the outcome.
 */
#include "foundation/network/curl_failure.h"

#include "foundation/network/network_errors.h"
#include <QStringList>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>

namespace zelv {

namespace {

// strerror answers in the local 8-bit encoding and may reuse its buffer, so the text is converted
// and copied at once. On Linux, 111 gives "OS Error: Connection refused, errno = 111".
QString osError(long err) {
    return QStringLiteral("OS Error: %1, errno = %2")
        .arg(QString::fromLocal8Bit(std::strerror(int(err))))
        .arg(err);
}

// The peer the socket itself was talking to: behind a proxy that is the proxy, even though the
// request names another host. A request to port 443 through a proxy on port 1080 is reported with
// the proxy's host and 1080.
QString endpoint(const CurlFailureInfo& i) {
    return i.viaProxy ? QStringLiteral("address = %1, port = %2").arg(i.proxyHost).arg(i.proxyPort)
                      : QStringLiteral("address = %1, port = %2").arg(i.host).arg(i.port);
}

// The request's own host and port, proxy or not. The SOCKS replies use it because there the proxy
// was reached and the onward connection failed.
QString target(const CurlFailureInfo& i) {
    return QStringLiteral("%1:%2").arg(i.host).arg(i.port);
}

// The exception type tells which side failed. Trouble with the proxy's protocol, login or
// abilities becomes a SocksProxyException; a failed or forbidden onward connection, or a handshake
// that broke off, becomes a SocketException.
std::exception_ptr socksFailure(const CurlFailureInfo& i) {
    switch (CURLproxycode(i.proxyError)) {
    case CURLPX_USER_REJECTED: {
        // libcurl folds a reply of another version and a refusal into one code; the reply's
        // version and status are the two numbers of its detail line "… (1 2).".
        const qsizetype open = i.detail.lastIndexOf(u'(');
        // Works from the last '(' because earlier text may hold brackets too: "(1 2)." is cut to
        // "1 2" and split into "1" and "2". Without a bracket the list stays empty.
        const QStringList numbers =
            open >= 0 ? i.detail.mid(open + 1).remove(u')').remove(u'.').split(u' ') : QStringList();
        bool ok = false;
        // With no number, or one that does not parse, ok stays false and the failure counts as a
        // refused login. So "(5 1)" reports an unsupported version, while "(1 2)" and a line
        // without numbers report failed authentication.
        const int version = numbers.isEmpty() ? 1 : numbers.first().toInt(&ok);
        if (ok && version != 1)
            return std::make_exception_ptr(
                SocksProxyException(QStringLiteral("Unsupported user/pass authentication version.")));
        return std::make_exception_ptr(SocksProxyException(QStringLiteral("Authentication failed.")));
    }
    case CURLPX_BAD_VERSION:
        return std::make_exception_ptr(SocksProxyException(QStringLiteral("Unsupported socks version.")));
    case CURLPX_NO_AUTH:
        return std::make_exception_ptr(SocksProxyException(QStringLiteral(
            "Proxy authentication required: the SOCKS5 proxy accepted none of the offered methods.")));
    case CURLPX_BAD_ADDRESS_TYPE:
        return std::make_exception_ptr(
            SocksProxyException(QStringLiteral("Unsupported socks address type.")));
    case CURLPX_LONG_HOSTNAME:
        return std::make_exception_ptr(SocksProxyException(QStringLiteral("Host name too long for SOCKS5.")));
    case CURLPX_LONG_USER:
        return std::make_exception_ptr(SocksProxyException(QStringLiteral("User name too long for SOCKS5.")));
    case CURLPX_LONG_PASSWD:
        return std::make_exception_ptr(SocksProxyException(QStringLiteral("Password too long for SOCKS5.")));
    case CURLPX_REPLY_CONNECTION_REFUSED:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("Connection refused (SOCKS5 proxy reply), target = %1").arg(target(i))));
    case CURLPX_REPLY_NETWORK_UNREACHABLE:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("Network is unreachable (SOCKS5 proxy reply), target = %1").arg(target(i))));
    case CURLPX_REPLY_HOST_UNREACHABLE:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("Host unreachable (SOCKS5 proxy reply), target = %1").arg(target(i))));
    case CURLPX_REPLY_TTL_EXPIRED:
        return std::make_exception_ptr(
            SocketException(QStringLiteral("TTL expired (SOCKS5 proxy reply), target = %1").arg(target(i))));
    case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("SOCKS5 proxy could not open the connection (general failure), target = %1")
                .arg(target(i))));
    case CURLPX_REPLY_NOT_ALLOWED:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("SOCKS5 proxy does not allow the connection, target = %1").arg(target(i))));
    case CURLPX_REPLY_COMMAND_NOT_SUPPORTED:
        return std::make_exception_ptr(
            SocksProxyException(QStringLiteral("SOCKS5 proxy does not support CONNECT.")));
    case CURLPX_REPLY_ADDRESS_TYPE_NOT_SUPPORTED:
        return std::make_exception_ptr(
            SocksProxyException(QStringLiteral("SOCKS5 proxy does not support host names as targets.")));
    // The handshake broke off while a step was being read or written. There is no reply to quote,
    // so the text names the connection's endpoint and not the target.
    case CURLPX_CLOSED:
    case CURLPX_RECV_ADDRESS:
    case CURLPX_RECV_AUTH:
    case CURLPX_RECV_CONNECT:
    case CURLPX_RECV_REQACK:
    case CURLPX_SEND_AUTH:
    case CURLPX_SEND_CONNECT:
    case CURLPX_SEND_REQUEST:
        return std::make_exception_ptr(
            SocketException(QStringLiteral("Connection closed by the SOCKS5 proxy during its handshake, %1")
                                .arg(endpoint(i))));
    // Codes without a text of their own pass curl's detail line on as the whole message.
    default:
        return std::make_exception_ptr(SocksProxyException(i.detail));
    }
}

std::exception_ptr connectFailure(const CurlFailureInfo& i) {
    switch (i.osErrno) {
    case ECONNREFUSED:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("Connection refused (%1), %2").arg(osError(i.osErrno), endpoint(i))));
    case ENETUNREACH:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("Network is unreachable (%1), %2").arg(osError(i.osErrno), endpoint(i))));
    case EHOSTUNREACH:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("No route to host (%1), %2").arg(osError(i.osErrno), endpoint(i))));
    case ETIMEDOUT:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("Connection timed out (%1), %2").arg(osError(i.osErrno), endpoint(i))));
    // With errno 0 there is no system error to describe, and osError would print a success text
    // inside a failure message. curl's own line stands in for it.
    case 0:
        return std::make_exception_ptr(
            SocketException(QStringLiteral("Connection failed (%1), %2").arg(i.detail, endpoint(i))));
    default:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("Connection failed (%1), %2").arg(osError(i.osErrno), endpoint(i))));
    }
}

// A reset, a broken pipe and an abort read the same in both directions and become a
// SocketException. Any other errno, 0 included, becomes an HttpException, and only there does the
// direction choose the wording.
std::exception_ptr transferFailure(const CurlFailureInfo& i, bool sending) {
    switch (i.osErrno) {
    case ECONNRESET:
        return std::make_exception_ptr(SocketException(
            QStringLiteral("Connection reset by peer (%1), %2").arg(osError(i.osErrno), endpoint(i))));
    case EPIPE:
        return std::make_exception_ptr(
            SocketException(QStringLiteral("Broken pipe (%1), %2").arg(osError(i.osErrno), endpoint(i))));
    case ECONNABORTED:
        return std::make_exception_ptr(
            SocketException(QStringLiteral("Software caused connection abort (%1), %2")
                                .arg(osError(i.osErrno), endpoint(i))));
    default:
        return std::make_exception_ptr(HttpException(
            sending ? QStringLiteral("Connection closed while sending data (%1)").arg(i.detail)
                    : QStringLiteral("Connection closed while receiving data (%1)").arg(i.detail)));
    }
}

// Counts local set-up problems, such as an unreadable CA or CRL file or a missing engine, together
// with failures of the handshake itself, so both surface as a HandshakeException.
bool isTlsCode(int code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

} // namespace

QString reasonPhraseOf(const QString& statusLine) {
    // "HTTP/1.1 407 Proxy Authentication Required"
    const QString line = statusLine.trimmed();
    const qsizetype first = line.indexOf(u' ');
    if (first < 0) return QString();
    const qsizetype second = line.indexOf(u' ', first + 1);
    // Cutting at the second space keeps the spaces inside the reason. "HTTP/2 404" has only one
    // space, so its reason is empty.
    return second < 0 ? QString() : line.mid(second + 1).trimmed();
}

QString tunnelFailureText(long status, const QString& statusLine) {
    QString reason = reasonPhraseOf(statusLine);
    // The space before the reason is part of the second argument, so a missing reason leaves no
    // gap: "(502)" against "(502 Bad Gateway)". A 401 reads "Proxy failed to establish tunnel (401
    // Unauthorized): proxy authentication required".
    QString text = QStringLiteral("Proxy failed to establish tunnel (%1%2)")
                       .arg(status)
                       .arg(reason.isEmpty() ? QString() : u' ' + reason);
    // Some proxies (tinyproxy among them) refuse wrong credentials on CONNECT with 401, not 407;
    // either way the proxy rejected our login.
    if (status == 401) text += QStringLiteral(": proxy authentication required");
    return text;
}

std::exception_ptr curlFailure(const CurlFailureInfo& i) {
    // Has to come before the switch: by its result code alone, a refused tunnel could pass for a
    // plain connect or receive failure. With 0 there was no CONNECT reply, and with a 2xx the
    // tunnel stood, so the cause lies elsewhere: 407 ends here, 200 goes on.
    if (i.connectCode != 0 && (i.connectCode < 200 || i.connectCode >= 300))
        return std::make_exception_ptr(HttpException(tunnelFailureText(i.connectCode, i.connectStatusLine)));

    switch (i.code) {
    case CURLE_PROXY:
        return socksFailure(i);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return std::make_exception_ptr(
            SocketException(QStringLiteral("Failed host lookup: '%1' (%2)").arg(i.proxyHost, i.detail)));
    case CURLE_COULDNT_RESOLVE_HOST:
        return std::make_exception_ptr(
            SocketException(QStringLiteral("Failed host lookup: '%1' (%2)").arg(i.host, i.detail)));
    case CURLE_COULDNT_CONNECT:
        return connectFailure(i);
    // A time-out has three outcomes: too slow, total limit reached, or a plain TimeoutException.
    // The first two need an established connection; before that, the failure is reported as a
    // connection time-out with its endpoint, whatever curl's message says.
    case CURLE_OPERATION_TIMEDOUT:
        // curl names which of its limits ran out only in its message.
        if (i.connected && i.detail.startsWith(u"Operation too slow"))
            return std::make_exception_ptr(
                TransferTooSlowException(QStringLiteral("Request timed out (%1)").arg(i.detail)));
        if (i.connected && i.detail.startsWith(u"Operation timed out after"))
            return std::make_exception_ptr(
                TransferDeadlineException(QStringLiteral("Request timed out (%1)").arg(i.detail)));
        // A message with neither beginning also lands here, so a change in curl's wording would
        // lose the finer type but still report a time-out.
        return std::make_exception_ptr(TimeoutException(
            i.connected ? QStringLiteral("Request timed out (%1)").arg(i.detail)
                        : QStringLiteral("Connection timed out, %1 (%2)").arg(endpoint(i), i.detail)));
    case CURLE_SEND_ERROR:
        return transferFailure(i, true);
    case CURLE_RECV_ERROR:
        return transferFailure(i, false);
    case CURLE_GOT_NOTHING:
        return std::make_exception_ptr(
            HttpException(QStringLiteral("Connection closed before full header was received")));
    // The body ended before its announced length. The wording matches transferFailure's for a
    // failed receive, so whoever reads the text sees both as the same event.
    case CURLE_PARTIAL_FILE:
        return std::make_exception_ptr(
            HttpException(QStringLiteral("Connection closed while receiving data (%1)").arg(i.detail)));
    // curl uses the unsupported-protocol code for replies too, for instance HTTP/0.9 where that is
    // not allowed, and not just for URL schemes. Here both codes count as a bad reply.
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return std::make_exception_ptr(
            HttpException(QStringLiteral("Invalid response from server (%1)").arg(i.detail)));
    case CURLE_BAD_CONTENT_ENCODING:
        return std::make_exception_ptr(
            HttpException(QStringLiteral("Could not decode the response body (%1)").arg(i.detail)));
    // The fault lies in the caller's URL and not in the network, hence an ArgumentError.
    case CURLE_URL_MALFORMAT:
        return std::make_exception_ptr(ArgumentError(QStringLiteral("Malformed URL (%1)").arg(i.detail)));
    default:
        break;
    }
    // Must stay ahead of isTlsCode, whose list also contains this code. Otherwise the message
    // would lose CERTIFICATE_VERIFY_FAILED, which sets a rejected certificate apart from other
    // handshake errors.
    if (i.code == CURLE_PEER_FAILED_VERIFICATION)
        return std::make_exception_ptr(HandshakeException(
            QStringLiteral("Handshake error in client (OS Error: CERTIFICATE_VERIFY_FAILED: %1)")
                .arg(i.detail)));
    if (isTlsCode(i.code))
        return std::make_exception_ptr(
            HandshakeException(QStringLiteral("Handshake error in client (OS Error: %1)").arg(i.detail)));
    // Whatever no branch recognised keeps curl's detail as its only text.
    return std::make_exception_ptr(HttpException(i.detail));
}

} // namespace zelv
