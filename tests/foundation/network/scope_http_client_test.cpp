/*
 * Checks that a client built for a traffic scope uses the proxy only when the proxy is enabled and
 * that scope is routed through it. The fixture runs a small web server, and fetch builds a client
 * from settings and scope, reads one page and closes the client. The proxy's address is first a
 * port without a listener, so failure or success of the fetch reveals the path taken. A real
 * tinyproxy then confirms the routed case.
 */
#include "network_test_env.h"
#include "support/proxy_servers.h"
#include "support/test_servers.h"

#include "foundation/network/scope_http_client.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

class ScopeHttpClientTest : public NetworkTest {
protected:
    // The base set-up runs first, as in any derived fixture. Where tinyproxy is missing,
    // GTEST_SKIP returns from here, so the server is not started and the test body does not run.
    // The route is registered before the server starts answering.
    void SetUp() override {
        NetworkTest::SetUp();
        if (!TinyproxyServer::isInstalled()) GTEST_SKIP() << "tinyproxy is not installed";
        server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("reached", "text/plain");
        });
        server.start();
    }

    // Each call builds its own client, so no connection or proxy choice is left over from an
    // earlier case.
    QByteArray fetch(ProxySettings settings, ProxyTrafficScope scope) {
        HttpClientPtr client = runTask(createScopeHttpClient(std::move(settings), scope));
        const QByteArray body =
            runTask(sendAndRead(client, HttpRequest::get(QUrl(server.url(u"/hello"_s))), 1 << 16)).body;
        client->close();
        return body;
    }

    // IPTV is always routed and catalogues never, which gives the test one scope of each sort. The
    // user name is set only together with a password; without one both stay empty.
    static ProxySettings settings(int port, bool enabled, bool fallback = false, QString password = {}) {
        return ProxySettings(ProxySettings::Fields{.enabled = enabled,
                                                   .host = u"127.0.0.1"_s,
                                                   .port = port,
                                                   .username = password.isEmpty() ? QString() : u"alice"_s,
                                                   .password = password,
                                                   .routeIptv = true,
                                                   .routeCatalogs = false,
                                                   .allowDirectFallback = fallback});
    }

    LocalHttpServer server;
};

TEST_F(ScopeHttpClientTest, OnlyARoutedScopeOfAnActiveProxyGoesThroughIt) {
    // Nothing listens at the proxy's address: a request sent through it fails, a direct one
    // reaches the server.
    const int deadProxy = pickFreeLoopbackPort();
    struct Case {
        const char* name;
        ProxySettings settings;
        ProxyTrafficScope scope;
        bool proxied;
    };
    const Case cases[] = {
        {"routed scope", settings(deadProxy, true), ProxyTrafficScope::iptv, true},
        {"scope not routed", settings(deadProxy, true), ProxyTrafficScope::catalogs, false},
        {"proxy disabled", settings(deadProxy, false), ProxyTrafficScope::iptv, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.proxied) {
            // The kind of error does not matter here, only that the request did not get round the
            // dead proxy. Direct fallback is off in these settings, since it would let the fetch
            // succeed.
            EXPECT_ANY_THROW(fetch(c.settings, c.scope));
        } else {
            EXPECT_EQ(fetch(c.settings, c.scope), "reached");
        }
    }
    // A live proxy carries the routed scope to the server.
    TinyproxyServer proxy;
    EXPECT_EQ(fetch(settings(proxy.port(), true), ProxyTrafficScope::iptv), "reached");
}

} // namespace
} // namespace zelv::test
