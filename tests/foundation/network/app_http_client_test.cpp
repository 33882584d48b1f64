/*
 * Runs the app's HTTP client through real and scripted proxies and checks both the traffic and the
 * errors that come out. createAppHttpClient() gives a plain client for inactive settings,
 * otherwise one that turns proxy handshake failures into a single exception type; the tests look
 * inside it for the raw error. probeProxy() uses the same settings but reports a message and a
 * login flag instead of throwing. Changes to the shared network settings take effect through
 * apply(), so it comes before the client or probe that needs them.
 */
#include "network_test_env.h"
#include "support/proxy_servers.h"
#include "support/test_servers.h"

#include "foundation/network/app_http_client.h"
#include "foundation/network/curl_http_client.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/fallback_http_client.h"
#include "foundation/network/proxy_error_http_client.h"
#include "foundation/network/proxy_errors.h"
#include "foundation/network/proxy_handshake_exception.h"
#include "foundation/network/proxy_probe.h"

#include <atomic>
#include <mutex>

namespace zelv::test {
namespace {

const ProxyLogin kHttpLogin{QStringLiteral("alice"), QStringLiteral("s3cret")};
const ProxyLogin kSocksLogin{QStringLiteral("bob"), QStringLiteral("pw123")};

// Builds enabled settings; the default empty user and password mean a proxy without a login.
ProxySettings proxy(ProxyType type, int port, QString user = {}, QString password = {},
                    QString host = QStringLiteral("127.0.0.1")) {
    return ProxySettings(ProxySettings::Fields{.enabled = true,
                                               .type = type,
                                               .host = std::move(host),
                                               .port = port,
                                               .username = std::move(user),
                                               .password = std::move(password)});
}

// The proxied platform client inside what createAppHttpClient returns, to see the raw failures.
HttpClientPtr innerOf(const HttpClientPtr& client) {
    // Gives null for a client that is not wrapped, such as the direct one. Tests use the result
    // unchecked, so they call this for active proxy settings.
    auto wrapped = std::dynamic_pointer_cast<ProxyErrorHttpClient>(client);
    return wrapped ? wrapped->inner() : nullptr;
}

// An exception_ptr shows its type only when it is thrown again. This asks for the exact wrapper
// type, whereas isProxyHandshakeFailure() also accepts the raw failure underneath.
bool isHandshakeException(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const ProxyHandshakeException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Starts a plain and a TLS server with the same routes. /who answers with the server's kind and
// the Host header it received, so a test sees which server was reached and under what name. It is
// also the one route that raises hits, so a count of 0 means no such request got past the proxy.
class ProxyStackTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        for (LocalHttpServer* s : {&plain, &tls}) {
            s->routes().Get("/who", [s, this](const httplib::Request& req, httplib::Response& res) {
                ++hits;
                res.set_content(std::string(s->isTls() ? "tls:" : "plain:") + req.get_header_value("Host"),
                                "text/plain");
            });
            s->routes().Get("/fail",
                            [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
            s->routes().Get("/login",
                            [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
            s->start();
        }
    }

    // Uses the name localhost because the server's certificate is issued for it; an address would
    // fail the name check.
    QUrl tlsUrl(const char* path = "/who") const {
        return QUrl(tls.url(QString::fromLatin1(path), QStringLiteral("localhost")));
    }
    QUrl plainUrl(const char* path = "/who") const { return QUrl(plain.url(QString::fromLatin1(path))); }

    QByteArray fetch(const HttpClientPtr& client, const QUrl& url) {
        return runTask(sendAndRead(client, HttpRequest::get(url), 1 << 20)).body;
    }

    std::atomic<int> hits{0};
    LocalHttpServer plain;
    LocalHttpServer tls{ca().issue({QStringLiteral("localhost")})};
};

// A macro and not a function: GTEST_SKIP() returns from the function it stands in, which has to be
// the test itself.
#define REQUIRE_PROGRAM(Server)                                                                              \
    if (!Server::isInstalled()) GTEST_SKIP() << #Server " is not installed"

TEST_F(ProxyStackTest, InactiveSettingsGiveTheDirectClientAndAProbeWithoutRequests) {
    // Accepts connections just to count them. An inactive proxy has nothing to test, so its probe
    // must succeed without reaching this address.
    ScriptedTcpServer probeTarget([](ScriptedTcpServer&, int) {});
    settings.probeUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(probeTarget.port()));
    apply();
    // Each entry is unusable for one reason: nothing set, a host of blanks, port 0, a port above
    // 65535, or a complete proxy that is switched off.
    const ProxySettings inactive[] = {
        ProxySettings(),
        proxy(ProxyType::http, 8080, {}, {}, QStringLiteral("  ")),
        proxy(ProxyType::socks5, 0),
        proxy(ProxyType::http, 65536),
        ProxySettings(
            ProxySettings::Fields{.enabled = false, .host = QStringLiteral("127.0.0.1"), .port = 8080}),
    };
    for (const ProxySettings& s : inactive) {
        HttpClientPtr client = runTask(createAppHttpClient(s));
        // The direct client comes back without the wrapper for proxy errors, so a cast to the
        // platform client succeeds.
        EXPECT_NE(std::dynamic_pointer_cast<CurlHttpClient>(client), nullptr);
        EXPECT_TRUE(runTask(probeProxy(s)).succeeded());
    }
    EXPECT_NE(std::dynamic_pointer_cast<CurlHttpClient>(runTask(createAppHttpClient())), nullptr);
    EXPECT_EQ(probeTarget.connections(), 0);
}

TEST_F(ProxyStackTest, HttpProxyRefusesTheTunnelWithoutLoginWith407) {
    REQUIRE_PROGRAM(TinyproxyServer);
    TinyproxyServer tinyproxy(kHttpLogin);
    HttpClientPtr client = runTask(createAppHttpClient(proxy(ProxyType::http, tinyproxy.port())));

    // Sent through the inner client, the failure still carries the proxy's status line, which is
    // what marks it as a login problem.
    const auto raw = failureOf(innerOf(client)->send(HttpRequest::get(tlsUrl())));
    EXPECT_EQ(errorText(raw),
              QStringLiteral(
                  "HttpException: Proxy failed to establish tunnel (407 Proxy Authentication Required)"));
    EXPECT_TRUE(isProxyHandshakeFailure(raw));
    EXPECT_TRUE(isProxyAuthFailure(raw));

    // The outer client replaces that error with one fixed text for the user. The status 407 is
    // then found in the log alone, which is why the log line is checked too.
    const auto wrapped = failureOf(client->send(HttpRequest::get(tlsUrl())));
    EXPECT_TRUE(isHandshakeException(wrapped));
    EXPECT_EQ(errorText(wrapped), ProxyHandshakeException::kText);
    EXPECT_TRUE(logged(QStringLiteral("W/net: proxy handshake failed for localhost | HttpException: Proxy "
                                      "failed to establish tunnel (407")));
    EXPECT_EQ(hits.load(), 0);
}

TEST_F(ProxyStackTest, HttpProxyWithLoginTunnelsHttpsAndForwardsHttp) {
    REQUIRE_PROGRAM(TinyproxyServer);
    TinyproxyServer tinyproxy(kHttpLogin);
    // The spaces around the user name are trimmed before it is sent; otherwise the proxy would
    // refuse the login.
    HttpClientPtr client = runTask(createAppHttpClient(
        proxy(ProxyType::http, tinyproxy.port(), QStringLiteral(" alice "), QStringLiteral("s3cret"))));
    // HTTPS goes through a CONNECT tunnel and plain HTTP is forwarded by the proxy. The Host
    // header shows that the target's name and port arrive unchanged both ways.
    EXPECT_EQ(fetch(client, tlsUrl()), QByteArray("tls:localhost:") + QByteArray::number(tls.port()));
    EXPECT_EQ(fetch(client, plainUrl()), QByteArray("plain:127.0.0.1:") + QByteArray::number(plain.port()));
    EXPECT_EQ(hits.load(), 2);
}

TEST_F(ProxyStackTest, HttpProxyWithAWrongPasswordIsAHandshakeFailure) {
    REQUIRE_PROGRAM(TinyproxyServer);
    TinyproxyServer tinyproxy(kHttpLogin);
    HttpClientPtr client = runTask(createAppHttpClient(
        proxy(ProxyType::http, tinyproxy.port(), QStringLiteral("alice"), QStringLiteral("wrong"))));
    // tinyproxy answers a wrong login on CONNECT with 401, not 407.
    const auto raw = failureOf(innerOf(client)->send(HttpRequest::get(tlsUrl())));
    // The 401 belongs to the tunnel and not to a page, so it has to count as a handshake failure
    // just like a 407.
    EXPECT_EQ(errorText(raw), QStringLiteral("HttpException: Proxy failed to establish tunnel (401 "
                                             "Unauthorized): proxy authentication required"));
    EXPECT_TRUE(isHandshakeException(failureOf(client->send(HttpRequest::get(tlsUrl())))));
}

TEST_F(ProxyStackTest, HttpProxyUserWithAnEmptyPasswordStillSendsBasicCredentials) {
    // The script writes head on the server's thread and the test reads it, so both take this lock.
    std::mutex mutex;
    std::string head;
    ScriptedTcpServer fakeProxy([&](ScriptedTcpServer& s, int socket) {
        const std::string h = s.readHead(socket);
        {
            std::lock_guard lock(mutex);
            head = h;
        }
        s.writeAll(socket, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    });
    // A user name alone is enough for credentials on an HTTP proxy. The SOCKS5 client treats the
    // same input differently and sends none.
    HttpClientPtr client = runTask(
        createAppHttpClient(proxy(ProxyType::http, fakeProxy.port(), QStringLiteral("bob"), QString())));
    EXPECT_EQ(
        runTask(client->send(HttpRequest::get(QUrl(QStringLiteral("http://media.zelv.test/x"))))).statusCode,
        204);
    std::lock_guard lock(mutex);
    // The request line holds the full URL and not just the path, the form HTTP uses towards a
    // proxy.
    EXPECT_EQ(head.rfind("GET http://media.zelv.test/x HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("Proxy-Authorization: Basic Ym9iOg==\r\n"), std::string::npos) << head; // "bob:"
    EXPECT_TRUE(resolver->asked.isEmpty()); // the proxy resolves the target
}

TEST_F(ProxyStackTest, Socks5WithoutLoginConnectsByHostName) {
    REQUIRE_PROGRAM(MicrosocksServer);
    MicrosocksServer socks;
    HttpClientPtr client = runTask(createAppHttpClient(proxy(ProxyType::socks5, socks.port())));
    EXPECT_EQ(fetch(client, tlsUrl()), QByteArray("tls:localhost:") + QByteArray::number(tls.port()));
    EXPECT_EQ(fetch(client, plainUrl()), QByteArray("plain:127.0.0.1:") + QByteArray::number(plain.port()));
    // No name was looked up on this side: the proxy received localhost as text and resolved it
    // itself.
    EXPECT_TRUE(resolver->asked.isEmpty());
}

// A right login passes. A wrong password fails at the login step, while a missing one fails
// earlier, when the proxy and the client find no common method; the two give different messages.
TEST_F(ProxyStackTest, Socks5LoginRightWrongAndMissing) {
    REQUIRE_PROGRAM(MicrosocksServer);
    MicrosocksServer socks(kSocksLogin);
    HttpClientPtr good = runTask(createAppHttpClient(
        proxy(ProxyType::socks5, socks.port(), QStringLiteral(" bob "), QStringLiteral("pw123"))));
    EXPECT_EQ(fetch(good, tlsUrl()), QByteArray("tls:localhost:") + QByteArray::number(tls.port()));

    HttpClientPtr wrong = runTask(createAppHttpClient(
        proxy(ProxyType::socks5, socks.port(), QStringLiteral("bob"), QStringLiteral("nope"))));
    const auto rejected = failureOf(innerOf(wrong)->send(HttpRequest::get(tlsUrl())));
    EXPECT_EQ(errorText(rejected), QStringLiteral("Authentication failed."));
    EXPECT_TRUE(isProxyHandshakeFailure(rejected));
    EXPECT_TRUE(isProxyAuthFailure(rejected));
    EXPECT_TRUE(isHandshakeException(failureOf(wrong->send(HttpRequest::get(tlsUrl())))));

    // A user name without a password sends no credentials at all: the proxy finds no method.
    for (const QString& password : {QString(), QStringLiteral("")}) {
        HttpClientPtr none = runTask(
            createAppHttpClient(proxy(ProxyType::socks5, socks.port(), QStringLiteral("bob"), password)));
        const auto refused = failureOf(innerOf(none)->send(HttpRequest::get(tlsUrl())));
        EXPECT_EQ(
            errorText(refused),
            QStringLiteral(
                "Proxy authentication required: the SOCKS5 proxy accepted none of the offered methods."));
        EXPECT_TRUE(isProxyHandshakeFailure(refused));
    }
    // One request reached the target, the one with the right login.
    EXPECT_EQ(hits.load(), 1);
}

TEST_F(ProxyStackTest, Socks5ProxyHostNameFallsBackToDoh) {
    REQUIRE_PROGRAM(MicrosocksServer);
    MicrosocksServer socks;
    LocalHttpServer doh(ca().issue({QStringLiteral("dns.zelv.test")}));
    doh.routes().Get("/resolve", [](const httplib::Request&, httplib::Response& res) {
        // Record type 1 is an IPv4 address in DNS. It leads the client to the local SOCKS server.
        res.set_content(R"({"Answer":[{"type":1,"data":"127.0.0.1"}]})", "application/dns-json");
    });
    doh.start();
    settings.dohResolvers = {DohResolver{.ip = QStringLiteral("127.0.0.1"),
                                         .port = doh.port(),
                                         .sni = QStringLiteral("dns.zelv.test"),
                                         .pathTemplate = QStringLiteral("/resolve?name={name}&type=A")}};
    apply();
    // The name of the proxy itself has to be resolved here, unlike the names of targets. The
    // ordinary resolver is asked first, with the spaces already trimmed, and has no answer for it;
    // the lookup over HTTPS then supplies one.
    HttpClientPtr client = runTask(createAppHttpClient(
        proxy(ProxyType::socks5, socks.port(), {}, {}, QStringLiteral(" socks.zelv.test "))));
    EXPECT_EQ(fetch(client, plainUrl()), QByteArray("plain:127.0.0.1:") + QByteArray::number(plain.port()));
    EXPECT_TRUE(resolver->asked.contains(QStringLiteral("socks.zelv.test")));
}

// SOCKS5 replies no real server gives: a wrong version in the method reply or in the reply to
// the user/password step, and a refused CONNECT whose request shows the target by name.
TEST_F(ProxyStackTest, ScriptedSocks5Replies) {
    // An empty authReply ends the script after the method reply. handshake says whether the
    // failure counts as one of the proxy handshake, which decides both the wrapping and the
    // probe's login flag. The replies are built with a length because some contain a zero byte,
    // where a plain C string would end.
    struct Case {
        const char* name;
        std::string methodReply;
        std::string authReply;
        const char* text;
        bool handshake;
    };
    const Case cases[] = {
        {"socks4 reply", std::string("\x04\x00", 2), "", "Unsupported socks version.", false},
        // libcurl 7.88 reads only the status byte of this reply: a wrong version with status 0
        // passes as success, so only a refusal shows the version.
        {"user/pass version 2", std::string("\x05\x02", 2), std::string("\x02\x01", 2),
         "Unsupported user/pass authentication version.", true},
        {"user/pass refused", std::string("\x05\x02", 2), std::string("\x01\x01", 2),
         "Authentication failed.", true},
    };
    for (const Case& c : cases) {
        ScriptedTcpServer fake([&](ScriptedTcpServer& s, int socket) {
            char greeting[4];
            // A greeting is the version, the number of methods and then one byte for each method,
            // so the second byte tells how much is left to read.
            if (!s.readExact(socket, greeting, 2) || !s.readExact(socket, greeting + 2, size_t(greeting[1])))
                return;
            s.writeAll(socket, c.methodReply);
            if (c.authReply.empty()) return;
            char version[2];
            if (!s.readExact(socket, version, 2)) return;
            // The login message is the version, the name's length, the name, the password's length
            // and the password. Reading one byte beyond the name also fetches the password's
            // length: for "u" that is 2 bytes, and the last one says 1.
            std::string rest(size_t(uint8_t(version[1])) + 1, '\0');
            if (!s.readExact(socket, rest.data(), rest.size())) return;
            std::string pass(size_t(uint8_t(rest.back())), '\0');
            if (!pass.empty() && !s.readExact(socket, pass.data(), pass.size())) return;
            s.writeAll(socket, c.authReply);
        });
        HttpClientPtr client = runTask(createAppHttpClient(
            proxy(ProxyType::socks5, fake.port(), QStringLiteral("u"), QStringLiteral("p"))));
        const auto error = failureOf(innerOf(client)->send(HttpRequest::get(plainUrl())));
        EXPECT_EQ(errorText(error), QString::fromLatin1(c.text)) << c.name;
        EXPECT_EQ(isProxyHandshakeFailure(error), c.handshake) << c.name;
        // Sends the same reply through the probe. A handshake failure shows up there as the fixed
        // text with the login flag set; the wrong SOCKS version keeps its own text and no flag.
        const ProxyProbeResult probe = [&] {
            settings.probeUrl = plainUrl();
            apply();
            return runTask(
                probeProxy(proxy(ProxyType::socks5, fake.port(), QStringLiteral("u"), QStringLiteral("p"))));
        }();
        EXPECT_EQ(probe.message, c.handshake ? ProxyHandshakeException::kText : QString::fromLatin1(c.text))
            << c.name;
        EXPECT_EQ(probe.authFailure, c.handshake) << c.name;
    }

    std::mutex mutex;
    std::string request;
    ScriptedTcpServer refusing([&](ScriptedTcpServer& s, int socket) {
        // Without a login the client offers a single method, so the greeting is exactly three
        // bytes.
        char greeting[3];
        if (!s.readExact(socket, greeting, 3)) return;
        s.writeAll(socket, std::string("\x05\x00", 2));
        // Version, command, reserved byte, address type and the name's length. The name and two
        // port bytes follow: for media.zelv.test that is 15 + 2 = 17, so the request has 22 bytes.
        char head[5];
        if (!s.readExact(socket, head, 5)) return;
        std::string rest(size_t(uint8_t(head[4])) + 2, '\0');
        if (!s.readExact(socket, rest.data(), rest.size())) return;
        {
            std::lock_guard lock(mutex);
            request = std::string(head, 5) + rest;
        }
        // The second byte is reply code 5, connection refused. The rest is an IPv4 address and a
        // port, all zero, which brings the reply to its full ten bytes.
        s.writeAll(socket, std::string("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    });
    HttpClientPtr client = runTask(createAppHttpClient(proxy(ProxyType::socks5, refusing.port())));
    const auto error =
        failureOf(client->send(HttpRequest::get(QUrl(QStringLiteral("http://media.zelv.test:8081/")))));
    // Sent through the outer client on purpose: the proxy itself worked and its target refused, so
    // the wrapper lets the error through unchanged and it counts as transient.
    EXPECT_EQ(errorText(error),
              QStringLiteral(
                  "SocketException: Connection refused (SOCKS5 proxy reply), target = media.zelv.test:8081"));
    EXPECT_TRUE(isTransientNetworkError(error));
    // The port 8081 is 0x1f91, sent with the high byte first.
    std::lock_guard lock(mutex);
    // CONNECT, address type 3 (domain name), the name, port 8081.
    EXPECT_EQ(request, std::string("\x05\x01\x00\x03\x0fmedia.zelv.test\x1f\x91", 22));
}

TEST_F(ProxyStackTest, ProbeResults) {
    REQUIRE_PROGRAM(TinyproxyServer);
    TinyproxyServer tinyproxy(kHttpLogin);
    const ProxySettings anonymous = proxy(ProxyType::http, tinyproxy.port());
    const ProxySettings login =
        proxy(ProxyType::http, tinyproxy.port(), QStringLiteral("alice"), QStringLiteral("s3cret"));

    settings.probeUrl = plainUrl(); // a plain request: the proxy answers it with 407 itself
    apply();
    // A forwarded request gets the 407 as an ordinary response and not as an exception, so the
    // probe has to look at the status to notice it.
    ProxyProbeResult r = runTask(probeProxy(anonymous));
    EXPECT_EQ(r.message, QStringLiteral("Proxy authentication required (HTTP 407)"));
    EXPECT_TRUE(r.authFailure);
    EXPECT_TRUE(runTask(probeProxy(login)).succeeded());
    // tinyproxy answers a forwarded request with a wrong login by 401: still a refusal.
    r = runTask(probeProxy(
        proxy(ProxyType::http, tinyproxy.port(), QStringLiteral("alice"), QStringLiteral("wrong"))));
    EXPECT_EQ(r.message, QStringLiteral("Proxy authentication failed (HTTP 401)"));
    EXPECT_TRUE(r.authFailure);

    settings.probeUrl = plainUrl("/fail"); // 500 is still a working proxy
    apply();
    // The answer came from the target, so the proxy did its part, whatever the status says about
    // the page.
    EXPECT_TRUE(runTask(probeProxy(login)).succeeded());

    settings.probeUrl = tlsUrl(); // a tunnel: refused during the handshake
    apply();
    r = runTask(probeProxy(anonymous));
    EXPECT_EQ(r.message, ProxyHandshakeException::kText);
    EXPECT_TRUE(r.authFailure);
    EXPECT_TRUE(runTask(probeProxy(login)).succeeded());
}

TEST_F(ProxyStackTest, ProbeThroughSocksTakesAPageAskingForALoginAsAWorkingProxy) {
    REQUIRE_PROGRAM(MicrosocksServer);
    MicrosocksServer socks;
    // A SOCKS5 proxy never answers in HTTP: the 401 is the page's own.
    settings.probeUrl = plainUrl("/login");
    apply();
    // The same status through an HTTP proxy counts as a refused login, so the probe has to take
    // the proxy type into account.
    EXPECT_TRUE(runTask(probeProxy(proxy(ProxyType::socks5, socks.port()))).succeeded());
}

TEST_F(ProxyStackTest, ProbeOfASilentProxyTimesOut) {
    // Accepts the connection and sends nothing, so the probe's own time limit is what ends the
    // wait. It is set to 100 ms to keep the test short.
    ScriptedTcpServer silent([](ScriptedTcpServer& s, int socket) { s.holdUntilStopped(socket); });
    settings.probeUrl = plainUrl();
    settings.probeTimeout = std::chrono::milliseconds(100);
    apply();
    const ProxyProbeResult r = runTask(probeProxy(proxy(ProxyType::http, silent.port())));
    EXPECT_EQ(r.message, QStringLiteral("Timed out waiting for the proxy"));
    EXPECT_FALSE(r.authFailure);
}

TEST_F(ProxyStackTest, ProbeOfAnUnreachableProxyShowsTheBareReason) {
    int port = 0;
    {
        // Binding a port and closing it again gives a number on which nothing is listening.
        ScriptedTcpServer closed([](ScriptedTcpServer&, int) {});
        port = closed.port();
    }
    settings.probeUrl = plainUrl();
    apply();
    const ProxyProbeResult r = runTask(probeProxy(proxy(ProxyType::http, port)));
    ASSERT_TRUE(r.message.has_value());
    // The text begins with the reason itself, without the exception's type name in front. On Linux
    // 111 is the code for a refused connection.
    EXPECT_TRUE(r.message->startsWith(
        QStringLiteral("Connection refused (OS Error: Connection refused, errno = 111)")))
        << r.message->toStdString();
    EXPECT_FALSE(r.authFailure);
}

TEST_F(ProxyStackTest, FailedProxyLoginIsRetriedDirectly) {
    REQUIRE_PROGRAM(TinyproxyServer);
    TinyproxyServer tinyproxy(kHttpLogin);
    // The direct client looks up localhost on this side, so the test resolver needs an answer for
    // it. The proxied attempt does not use it.
    resolver->answers.insert(QStringLiteral("localhost"), {ip("127.0.0.1")});
    HttpClientPtr proxied = runTask(createAppHttpClient(proxy(ProxyType::http, tinyproxy.port())));
    HttpClientPtr direct = createDnsFallbackHttpClient();
    QStringList told;
    // The route tries the proxied client first. Its settings have no login, so the tunnel is
    // refused; the callback then hears the host and the wrapped error, and the request goes out
    // again on the direct client.
    auto route =
        std::make_shared<FallbackHttpClient>(proxied, direct, [&](const QString& host, std::exception_ptr e) {
            told.append(host + u'|' + errorText(e));
        });
    EXPECT_EQ(fetch(route, tlsUrl()), QByteArray("tls:localhost:") + QByteArray::number(tls.port()));
    EXPECT_EQ(told, QStringList{QStringLiteral("localhost|") + ProxyHandshakeException::kText});
    EXPECT_TRUE(logged(QStringLiteral("W/net: proxy failed for localhost, retrying direct")));
    // The failed attempt ended at the proxy, so the server saw the request once.
    EXPECT_EQ(hits.load(), 1);
}

} // namespace
} // namespace zelv::test
