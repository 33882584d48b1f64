/*
 * Checks how proxy and network failures are sorted and worded, working from the error text and
 * from one dedicated exception type. Three classifiers answer separately whether a caught error is
 * a failed proxy handshake, a refused login or a passing network fault, and the wording functions
 * build on the same split. Errors travel as std::exception_ptr, so the tests can compare identity
 * as well as text. The last tests follow those results into the probe's answer and check which
 * parts of a request survive copyRequest. The tests share no state and need no server.
 */
#include "network_test_env.h"

#include "foundation/network/fallback_http_client.h"
#include "foundation/network/proxy_errors.h"
#include "foundation/network/proxy_handshake_exception.h"
#include "foundation/network/proxy_probe.h"

namespace zelv::test {
namespace {

// Wraps a text in a ZelvError and returns it as an exception pointer, the form the classifiers
// take. Two calls make two separate exception objects even for the same text, so the pointer
// comparisons below hold only for the very same error, not for one that reads alike.
std::exception_ptr err(const char* text) {
    return std::make_exception_ptr(ZelvError(QString::fromUtf8(text)));
}

TEST(ProxyErrorClassifiers, ReadTheErrorText) {
    struct Case {
        const char* text;
        bool handshake;
        bool auth;
        bool transient;
    };
    // The number 407 has to stand alone: "status 407" is a login failure, while "(4070 Odd)" and
    // "code a407" are not. Handshake and login are separate answers too. "upstream said HTTP 407"
    // is a login failure without being a handshake failure, and the unsupported user/pass version
    // is the reverse. The exception's name does not decide about retrying: an HttpException for a
    // closed connection is transient, one for a redirect limit is not.
    const Case cases[] = {
        {"HttpException: Proxy failed to establish tunnel (407 Proxy Authentication Required)", true, true,
         false},
        {"HttpException: Proxy failed to establish tunnel (502 Bad Gateway)", false, false, false},
        {"HttpException: Proxy failed to establish tunnel (4070 Odd)", false, false, false},
        {"Proxy failed to establish tunnel (401 Unauthorized): proxy authentication required", true, true,
         false},
        {"Authentication failed.", true, true, false},
        {"Unsupported user/pass authentication version.", true, false, false},
        {"Unsupported socks version.", false, false, false},
        {"Proxy authentication required (HTTP 407)", true, true, false},
        {"upstream said HTTP 407", false, true, false},
        {"status 407", false, true, false},
        {"code a407", false, false, false},
        {"SocketException: Connection refused (OS Error: Connection refused, errno = 111), address = "
         "127.0.0.1, port = 9",
         false, false, true},
        {"SocketException: Failed host lookup: 'x.test'", false, false, true},
        {"TimeoutException: No response within 30000 ms (timed out)", false, false, true},
        {"HttpException: Connection closed before full header was received", false, false, true},
        {"Connection reset by peer", false, false, true},
        {"Broken pipe", false, false, true},
        {"Software caused connection abort", false, false, true},
        {"Network is unreachable", false, false, true},
        {"ClientException: boom", false, false, true},
        {"an HTTP exception occurred", false, false, true},
        {"HttpException: Redirect limit exceeded", false, false, false},
        {"HandshakeException: Handshake error in client (OS Error: CERTIFICATE_VERIFY_FAILED: x)", false,
         false, false},
    };
    // The three classifiers run on one and the same error, so a row also shows which answers may
    // be true together. In this table a transient error is never a handshake or login failure.
    for (const Case& c : cases) {
        const auto e = err(c.text);
        EXPECT_EQ(isProxyHandshakeFailure(e), c.handshake) << c.text;
        EXPECT_EQ(isProxyAuthFailure(e), c.auth) << c.text;
        EXPECT_EQ(isTransientNetworkError(e), c.transient) << c.text;
    }
    // A ProxyHandshakeException raised by the program counts as both a handshake and a login
    // failure, like the first 407 row of the table.
    const auto handshake = std::make_exception_ptr(ProxyHandshakeException());
    EXPECT_TRUE(isProxyHandshakeFailure(handshake));
    EXPECT_TRUE(isProxyAuthFailure(handshake));
    // A null pointer holds no error to read; the classifier must answer false and not rethrow it,
    // because std::rethrow_exception needs a non-null pointer.
    EXPECT_FALSE(isProxyHandshakeFailure(std::exception_ptr()));
}

// The full sentences are written out here, while the later tests compare with the class constants.
// A changed constant therefore fails in this test and not silently everywhere. An error given to
// the constructor adds the sentence about the direct connection.
TEST(ProxyErrorClassifiers, HandshakeExceptionTexts) {
    EXPECT_EQ(
        errorText(std::make_exception_ptr(ProxyHandshakeException())),
        QStringLiteral(
            "Proxy authentication failed. Check the username/password in Settings → Network, or turn the "
            "proxy off for this traffic."));
    EXPECT_EQ(
        errorText(std::make_exception_ptr(ProxyHandshakeException(err("direct down")))),
        QStringLiteral(
            "Proxy authentication failed. Check the username/password in Settings → Network, or turn the "
            "proxy off for this traffic. Direct connection also failed."));
}

TEST(ProxyErrorClassifiers, ExplainWrapsOnlyHandshakeFailures) {
    const auto plain = err("SocketException: Connection refused");
    // Anything that is no handshake failure comes back as the same pointer, so a caller can pass
    // every error through without losing its type.
    EXPECT_EQ(explainProxyHandshakeError(plain), plain);

    const auto tunnel = err("Proxy failed to establish tunnel (407 Proxy Authentication Required)");
    EXPECT_EQ(errorText(explainProxyHandshakeError(tunnel)), ProxyHandshakeException::kText);

    const auto already = std::make_exception_ptr(ProxyHandshakeException());
    // An error that is already explained is not wrapped a second time unless there is a fallback
    // error to add.
    EXPECT_EQ(explainProxyHandshakeError(already), already);
    // With a fallback error a new exception is built even from an explained one, since its text
    // has to change to the longer form and it has to carry the second error.
    const auto withFallback = explainProxyHandshakeError(already, plain);
    EXPECT_EQ(errorText(withFallback), ProxyHandshakeException::kTextWithFallback);
    try {
        // The fallback error can be reached only through the concrete type, hence the rethrow. The
        // pointer must be the one handed in, not a copy with the same text.
        std::rethrow_exception(withFallback);
    } catch (const ProxyHandshakeException& e) {
        EXPECT_EQ(e.fallbackError(), plain);
    }
}

// Kind names are removed from the front one after another, whatever their order or repetition: "OS
// Error: Exception: TimeoutException: late" loses three and leaves "late". A kind further inside
// the sentence stays.
TEST(ProxyErrorClassifiers, DescribeProxyErrorStripsTheKinds) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Exception: SocketException: OS Error: Connection refused  ", "Connection refused"},
        {"HttpException: Proxy failed to establish tunnel (502 Bad Gateway)",
         "Proxy failed to establish tunnel (502 Bad Gateway)"},
        {"OS Error: Exception: TimeoutException: late", "late"},
        {"HandshakeException: HandshakeException: bad cert", "bad cert"},
        {"Unsupported socks version.", "Unsupported socks version."},
        {"   ", "   "}, // nothing left: the full text
        {"prefix later Exception: x", "prefix later Exception: x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(describeProxyError(err(in)), QString::fromUtf8(out)) << in;
    // The handshake exception's own sentence has no kind in front and passes through whole.
    EXPECT_EQ(describeProxyError(std::make_exception_ptr(ProxyHandshakeException())),
              ProxyHandshakeException::kText);
}

TEST(ProxyErrorClassifiers, DescribeCaughtError) {
    const QString proxyMessage = QStringLiteral("localised proxy message");
    // The user reads the message alone: every kind the layers put before it goes, also after
    // the ": " that joins a cause to it; a word that only ends a sentence stays.
    const std::pair<const char*, const char*> cases[] = {
        {"Exception: Exception: bad input", "bad input"},
        {"SocketException: down", "down"},
        {"Xtream auth failed: Exception: Xtream credentials rejected",
         "Xtream auth failed: Xtream credentials rejected"},
        {"Could not reach playlist URL: SocketException: OS Error: Connection refused, errno = 111",
         "Could not reach playlist URL: Connection refused, errno = 111"},
        {"FormatException: Invalid UTF-8 byte", "Invalid UTF-8 byte"},
        {"The server named an Exception: handler", "The server named an Exception: handler"},
        {"Exception: ", "Exception: "}, // nothing left: the full text
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(describeCaughtError(err(in), proxyMessage), QString::fromUtf8(out)) << in;
    // The stripping step can also be called alone on a plain string, without an exception around
    // it.
    EXPECT_EQ(withoutErrorKinds(QStringLiteral("HttpException: Connection closed")),
              QStringLiteral("Connection closed"));
    // For a login failure the error's own words are dropped and the caller's message is returned
    // as it is. This holds for a failure known by its text as well as for one known by its type.
    EXPECT_EQ(describeCaughtError(err("Authentication failed."), proxyMessage), proxyMessage);
    EXPECT_EQ(describeCaughtError(std::make_exception_ptr(ProxyHandshakeException()), proxyMessage),
              proxyMessage);
}

// A failed probe carries two things taken from one error: the stripped message to show and the
// flag that tells a refused login from other faults. "Exception: " is gone from the first message,
// yet the 407 in it still sets the flag.
TEST(ProxyErrorClassifiers, ProbeFailureResult) {
    const ProxyProbeResult auth =
        ProxyProbeResult::fail(err("Exception: Proxy authentication required (HTTP 407)"));
    EXPECT_EQ(auth.message, QStringLiteral("Proxy authentication required (HTTP 407)"));
    EXPECT_TRUE(auth.authFailure);
    const ProxyProbeResult other = ProxyProbeResult::fail(err("SocketException: OS Error: No route to host"));
    EXPECT_EQ(other.message, QStringLiteral("No route to host"));
    EXPECT_FALSE(other.authFailure);
    EXPECT_TRUE(ProxyProbeResult::success().succeeded());
}

TEST(CopyRequest, CopiesContentAndResetsTheConnectionSettings) {
    HttpRequest r = HttpRequest::post(QUrl(QStringLiteral("https://h.test/p?q=1")), "body",
                                      headers({{"A", "1"}, {"A", "2"}}));
    // The settings below are given values other than those expected of the copy, for instance 0
    // redirects against 5, so a plain member-by-member copy would fail here. The header "A"
    // appears twice to show that repeated names are kept.
    r.method = QStringLiteral("PUT");
    r.followRedirects = false;
    r.maxRedirects = 0;
    r.persistentConnection = false;
    r.totalTimeout = std::chrono::milliseconds(1234);
    const HttpRequest copy = copyRequest(r);
    EXPECT_EQ(copy.method, QStringLiteral("PUT"));
    EXPECT_EQ(copy.url, r.url);
    EXPECT_EQ(copy.headers, r.headers);
    EXPECT_EQ(copy.body, QByteArray("body"));
    EXPECT_TRUE(copy.followRedirects);
    EXPECT_EQ(copy.maxRedirects, 5);
    EXPECT_TRUE(copy.persistentConnection);
    // The total timeout belongs to the request's content and is carried over, unlike the redirect
    // and persistence settings above.
    EXPECT_EQ(copy.totalTimeout, r.totalTimeout);
}

} // namespace
} // namespace zelv::test
