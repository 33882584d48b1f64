/*
 * Tests two wrappers around an HTTP client that goes through a proxy. One reports a failed proxy
 * handshake and repeats the request through a direct client; the other only turns such a failure
 * into an explanatory error. Two scripted clients stand in for the proxied and the direct route: a
 * test queues outcomes, sends through the wrapper, then checks which client was called, what the
 * callback was told and what was logged. An outcome must be queued before each expected send,
 * since a client with none left throws.
 */
#include "fake_http_client.h"
#include "network_test_env.h"

#include "foundation/network/fallback_http_client.h"
#include "foundation/network/proxy_error_http_client.h"
#include "foundation/network/proxy_errors.h"
#include "foundation/network/proxy_handshake_exception.h"

namespace zelv::test {
namespace {

std::exception_ptr tunnel407() {
    return std::make_exception_ptr(HttpException(
        QStringLiteral("Proxy failed to establish tunnel (407 Proxy Authentication Required)")));
}

class FallbackHttpClientTest : public NetworkTest {
protected:
    // The two flags are set to false so that the retry test can tell which parts of a request are
    // carried over to the direct client.
    HttpRequest request() const {
        HttpRequest r = HttpRequest::post(QUrl(QStringLiteral("https://api.zelv.test/v1")), "payload",
                                          headers({{"X-A", "1"}}));
        r.followRedirects = false;
        r.persistentConnection = false;
        return r;
    }
    // Each report becomes one "host|error text" entry in told. The callback captures the fixture,
    // so it must not be used after the test ends.
    ProxyFailureCallback recorder() {
        return [this](const QString& host, std::exception_ptr e) { told.append(host + u'|' + errorText(e)); };
    }

    std::shared_ptr<FakeHttpClient> primary = std::make_shared<FakeHttpClient>();
    std::shared_ptr<FakeHttpClient> direct = std::make_shared<FakeHttpClient>();
    QStringList told;
};

TEST_F(FallbackHttpClientTest, SuccessThroughTheProxyTouchesNothingElse) {
    // end() closes the body at once, leaving no stream waiting for data.
    primary->respond(200)->end();
    FallbackHttpClient client(primary, direct, recorder());
    EXPECT_EQ(runTask(client.send(request())).statusCode, 200);
    EXPECT_TRUE(direct->requests.empty());
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(FallbackHttpClientTest, HandshakeFailureIsReportedThenRetriedDirectlyOnce) {
    primary->failWith(tunnel407());
    direct->respond(201)->end();
    FallbackHttpClient client(primary, direct, recorder());
    HttpResponse r = runTask(client.send(request()));
    EXPECT_EQ(r.statusCode, 201);
    EXPECT_EQ(told, QStringList{QStringLiteral("api.zelv.test|HttpException: Proxy failed to establish "
                                               "tunnel (407 Proxy Authentication Required)")});
    ASSERT_EQ(direct->requests.size(), 1u);
    const HttpRequest& retry = direct->requests[0];
    EXPECT_EQ(retry.method, QStringLiteral("POST"));
    EXPECT_EQ(retry.body, QByteArray("payload"));
    EXPECT_EQ(retry.headers.value(u"x-a"), QStringLiteral("1"));
    // The method, body and headers are carried over, but both flags are true here although the
    // request had them false: the retry goes out with its own settings for these.
    EXPECT_TRUE(retry.followRedirects);
    EXPECT_TRUE(retry.persistentConnection);
    EXPECT_TRUE(logged(QStringLiteral(
        "W/net: proxy failed for api.zelv.test, retrying direct | HttpException: Proxy failed")));
}

TEST_F(FallbackHttpClientTest, FailedRetryGivesTheLongerText) {
    primary->failWith(tunnel407());
    const auto down = std::make_exception_ptr(SocketException(QStringLiteral("Connection refused")));
    direct->failWith(down);
    FallbackHttpClient client(primary, direct, recorder());
    const auto error = failureOf(client.send(request()));
    // Both routes failed, so the caller gets the text that mentions the fallback, not the direct
    // client's "Connection refused".
    EXPECT_EQ(errorText(error), ProxyHandshakeException::kTextWithFallback);
    try {
        std::rethrow_exception(error);
    } catch (const ProxyHandshakeException& e) {
        // Comparing exception pointers tests identity: the direct client's own exception object is
        // kept, not a copy or a new one with equal text.
        EXPECT_EQ(e.fallbackError(), down);
    }
    EXPECT_EQ(told.size(), 1);
}

TEST_F(FallbackHttpClientTest, WithoutADirectClientTheShorterTextAndNoRetry) {
    // A null direct client and one that is the same object as the primary must behave alike. A
    // retry in the second case would find no outcome left in the fake and surface as a different
    // error.
    for (bool sameClient : {false, true}) {
        told.clear();
        primary->failWith(
            std::make_exception_ptr(SocksProxyException(QStringLiteral("Authentication failed."))));
        FallbackHttpClient client(primary, sameClient ? HttpClientPtr(primary) : nullptr, recorder());
        EXPECT_EQ(errorText(failureOf(client.send(request()))), ProxyHandshakeException::kText);
        EXPECT_EQ(told, QStringList{QStringLiteral("api.zelv.test|Authentication failed.")});
        // The log line here lacks the words "retrying direct", which appear only when a second
        // attempt follows.
        EXPECT_TRUE(logged(QStringLiteral("W/net: proxy failed for api.zelv.test | Authentication failed.")));
    }
    EXPECT_TRUE(direct->requests.empty());
}

TEST_F(FallbackHttpClientTest, OrdinaryFailureSurfacesUnchanged) {
    const auto refused = std::make_exception_ptr(SocketException(QStringLiteral("Connection refused")));
    primary->failWith(refused);
    FallbackHttpClient client(primary, direct, recorder());
    // The very same exception must come out, unwrapped. A refused connection is no handshake
    // failure, so it causes neither a report nor a direct attempt.
    EXPECT_EQ(failureOf(client.send(request())), refused);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(direct->requests.empty());
}

TEST_F(FallbackHttpClientTest, WrappersOwnNothingButTheProxyErrorClientClosesItsInner) {
    // The callback is left empty here, which is fine because nothing is sent.
    FallbackHttpClient fallback(primary, direct, {});
    fallback.close();
    EXPECT_EQ(primary->closed + direct->closed, 0);
    ProxyErrorHttpClient wrapped(primary);
    wrapped.close();
    EXPECT_EQ(primary->closed, 1);
}

TEST_F(FallbackHttpClientTest, ProxyErrorClientExplainsOnlyHandshakeFailures) {
    ProxyErrorHttpClient client(primary);
    primary->failWith(tunnel407());
    EXPECT_EQ(errorText(failureOf(client.send(request()))), ProxyHandshakeException::kText);
    EXPECT_TRUE(logged(QStringLiteral("W/net: proxy handshake failed for api.zelv.test")));
    // This is also a failed tunnel, but with 502 in place of 407. It must pass through untouched,
    // so the words "failed to establish tunnel" alone don't make a handshake failure.
    const auto other = std::make_exception_ptr(
        HttpException(QStringLiteral("Proxy failed to establish tunnel (502 Bad Gateway)")));
    primary->failWith(other);
    EXPECT_EQ(failureOf(client.send(request())), other);
}

} // namespace
} // namespace zelv::test
