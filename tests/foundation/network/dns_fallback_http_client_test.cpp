#include "network_test_env.h"
#include "support/test_servers.h"

#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/proxy_errors.h"

#include <mutex>

namespace zelv::test {
namespace {

// A DNS-over-HTTPS JSON resolver on 127.0.0.1 with TLS for "dns.zelv.test".
class DohServer {
public:
    // Each mode scripts one kind of reply, fixed for the life of the server. Only answerA is
    // expected to yield an address; the others should make the lookup move on to the next resolver
    // and, when none is left, fail.
    enum class Mode { answerA, cnameOnly, unavailable, chunked, notJson, arrayRoot, noAnswer };

    explicit DohServer(TestCertificateAuthority& ca, Mode mode = Mode::answerA)
        : m_server(ca.issue({QStringLiteral("dns.zelv.test")})) {
        m_server.routes().Get("/resolve", [this, mode](const httplib::Request& req, httplib::Response& res) {
            {
                // Handlers run on the HTTP server's own threads while the test reads the list from
                // its thread, so both sides take the lock. The request is recorded before the mode
                // is looked at, so failing replies count as well.
                std::lock_guard lock(m_mutex);
                m_seen.push_back(Seen{req.get_param_value("name"), req.get_param_value("type"),
                                      req.get_header_value("Host"), req.get_header_value("Accept"),
                                      req.get_header_value("User-Agent"),
                                      req.get_header_value("Connection")});
            }
            const std::string name = req.get_param_value("name");
            switch (mode) {
            case Mode::answerA:
                res.set_content(R"({"Status":0,"Answer":[{"name":")" + name +
                                    R"(","type":5,"data":"alias.zelv.test."},"junk",{"type":1,"data":7},)"
                                    R"({"type":1,"data":" not-an-ip "},{"type":1,"data":" 127.0.0.1 "}]})",
                                "application/dns-json");
                break;
            case Mode::cnameOnly:
                // The answer list is present but holds only an alias, which is a different failure
                // from noAnswer, where the list itself is absent.
                res.set_content(R"({"Status":0,"Answer":[{"name":")" + name +
                                    R"(","type":5,"data":"alias.zelv.test."}]})",
                                "application/dns-json");
                break;
            case Mode::unavailable:
                res.status = 503;
                res.set_content("busy", "text/plain");
                break;
            case Mode::chunked:
                res.set_chunked_content_provider(
                    "application/dns-json", [](size_t offset, httplib::DataSink& sink) {
                        // The provider is called again until it reports done. The first call has
                        // offset 0 and writes the whole JSON; the second has a positive offset and
                        // ends the body.
                        if (offset > 0) {
                            sink.done();
                            return true;
                        }
                        const std::string json = R"({"Status":0,"Answer":[{"type":1,"data":"127.0.0.1"}]})";
                        return sink.write(json.data(), json.size());
                    });
                break;
            case Mode::notJson:
                res.set_content("<html>", "text/html");
                break;
            case Mode::arrayRoot:
                res.set_content("[1,2]", "application/dns-json");
                break;
            case Mode::noAnswer:
                res.set_content(R"({"Status":3})", "application/dns-json");
                break;
            }
        });
        m_server.start();
    }

    // The address is a literal, so reaching the resolver needs no lookup of its own, while sni
    // gives the name its certificate must carry. The port is the one the running server listens
    // on.
    DohResolver resolver() const {
        return DohResolver{.ip = QStringLiteral("127.0.0.1"),
                           .port = m_server.port(),
                           .sni = QStringLiteral("dns.zelv.test"),
                           .pathTemplate = QStringLiteral("/resolve?name={name}&type=A")};
    }

    struct Seen {
        std::string name, type, host, accept, userAgent, connection;
    };
    // Returns a copy made under the lock, so a test can inspect it while the server keeps running.
    std::vector<Seen> seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    LocalHttpServer m_server;
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

// A resolver entry that nothing answers: the port was free a moment ago and is closed now.
DohResolver unreachableResolver() {
    int port = 0;
    {
        // The inner block ends the server's life before the entry is built. The port number is
        // copied out first, since it can't be read afterwards.
        ScriptedTcpServer s([](ScriptedTcpServer&, int) {});
        port = s.port();
    }
    return DohResolver{.ip = QStringLiteral("127.0.0.1"),
                       .port = port,
                       .sni = QStringLiteral("dns.zelv.test"),
                       .pathTemplate = QStringLiteral("/resolve?name={name}&type=A")};
}

class DnsFallbackTest : public NetworkTest {};

TEST_F(DnsFallbackTest, LiteralAddressesNeedNoLookup) {
    EXPECT_EQ(runTask(resolveHostIpv4(QStringLiteral("192.0.2.7"))), ip("192.0.2.7"));
    EXPECT_EQ(runTask(resolveHostIpv4(QStringLiteral("::1"))), ip("::1"));
    // A bracketed IPv6 host, as it appears in a URL, is accepted and comes back without its
    // brackets.
    EXPECT_EQ(runTask(resolveHostIpv4(QStringLiteral("[2001:db8::5]"))), ip("2001:db8::5"));
    // The fixture's fake system resolver records the names it is asked, so an empty list proves
    // the literals were parsed directly.
    EXPECT_TRUE(resolver->asked.isEmpty());
}

TEST_F(DnsFallbackTest, SystemAnswerGivesTheFirstIpv4OrElseTheFirstAddress) {
    resolver->answers.insert(QStringLiteral("v6only.zelv.test"), {ip("2001:db8::1"), ip("2001:db8::2")});
    resolver->answers.insert(QStringLiteral("both.zelv.test"),
                             {ip("2001:db8::1"), ip("192.0.2.1"), ip("192.0.2.2")});
    EXPECT_EQ(runTask(resolveHostIpv4(QStringLiteral("v6only.zelv.test"))), ip("2001:db8::1"));
    EXPECT_EQ(runTask(resolveHostIpv4(QStringLiteral("both.zelv.test"))), ip("192.0.2.1"));
}

TEST_F(DnsFallbackTest, EmptyOrFailedSystemAnswerAsksTheResolversInOrder) {
    DohServer doh(ca());
    // The dead entry comes first, so a lookup succeeds only if a refused connection leads on to
    // the second resolver.
    settings.dohResolvers = {unreachableResolver(), doh.resolver()};
    apply();
    // This name has a system answer with no addresses, while blocked.zelv.test has no entry at
    // all. Both must end up at the DoH server.
    resolver->answers.insert(QStringLiteral("empty.zelv.test"), {});
    EXPECT_EQ(runTask(resolveHostIpv4(QStringLiteral("blocked.zelv.test"))), ip("127.0.0.1"));
    EXPECT_EQ(runTask(resolveHostIpv4(QStringLiteral("empty.zelv.test"))), ip("127.0.0.1"));

    const auto seen = doh.seen();
    // Two lookups give exactly two queries. The assertion stops the test here on a mismatch,
    // because the next lines index into the list.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "blocked.zelv.test");
    EXPECT_EQ(seen[0].type, "A");
    EXPECT_EQ(seen[0].host, "dns.zelv.test");
    EXPECT_EQ(seen[0].accept, "application/dns-json");
    EXPECT_EQ(seen[0].userAgent, "zelv/0.1.0");
    EXPECT_EQ(seen[0].connection, "close");
}

TEST_F(DnsFallbackTest, ResolverFailuresEndInOneLookupError) {
    struct Case {
        DohServer::Mode mode;
        const char* lastError; // the text in parentheses starts with this
    };
    const Case cases[] = {
        {DohServer::Mode::cnameOnly, "SocketException: DoH has no A record for x.zelv.test"},
        {DohServer::Mode::unavailable, "SocketException: DoH HTTP error: HTTP/1.1 503 Service Unavailable"},
        {DohServer::Mode::noAnswer, "SocketException: DoH has no Answer for x.zelv.test"},
        {DohServer::Mode::arrayRoot, "SocketException: DoH returned unexpected JSON"},
        {DohServer::Mode::chunked, ""}, // the JSON decoder's own error
        {DohServer::Mode::notJson, ""},
    };
    for (const Case& c : cases) {
        // Both resolvers fail in the same way, so the text in parentheses is known, and the two
        // counts further down show that each was asked once with no repeat.
        DohServer first(ca(), c.mode);
        DohServer second(ca(), c.mode);
        // Every pass starts new servers, so the entries must be replaced and applied again before
        // the lookup.
        settings.dohResolvers = {first.resolver(), second.resolver()};
        apply();
        const auto error = failureOf(lookupIpv4ViaDoh(QStringLiteral("x.zelv.test")));
        const QString t = errorText(error);
        EXPECT_TRUE(t.startsWith(QStringLiteral("SocketException: Failed host lookup: 'x.zelv.test' (") +
                                 QString::fromLatin1(c.lastError)))
            << t.toStdString();
        EXPECT_TRUE(t.endsWith(u')')) << t.toStdString();
        EXPECT_EQ(first.seen().size(), 1u);
        EXPECT_EQ(second.seen().size(), 1u);
        // The combined error must still be classed as transient, even when its last cause was a
        // bad reply and not a broken connection.
        EXPECT_TRUE(isTransientNetworkError(error));
    }
}

TEST_F(DnsFallbackTest, NoResolverAtAllStillNamesTheHost) {
    // With no resolver tried there is no last error to quote, so the text ends after the host name
    // without parentheses.
    EXPECT_EQ(errorText(failureOf(lookupIpv4ViaDoh(QStringLiteral("x.zelv.test")))),
              QStringLiteral("SocketException: Failed host lookup: 'x.zelv.test'"));
}

TEST_F(DnsFallbackTest, ResolverWithAWrongCertificateIsSkipped) {
    LocalHttpServer impostor(ca().issue({QStringLiteral("other.zelv.test")}));
    impostor.routes().Get("/resolve", [](const httplib::Request&, httplib::Response& res) {
        // The impostor would answer with an address different from the honest server's, so
        // accepting its reply would show up in the result.
        res.set_content(R"({"Answer":[{"type":1,"data":"192.0.2.66"}]})", "application/dns-json");
    });
    impostor.start();
    DohServer honest(ca());
    // Copying the honest entry and changing only the port keeps the expected name dns.zelv.test.
    // The certificate for other.zelv.test is then the sole reason to reject this resolver.
    DohResolver bad = honest.resolver();
    bad.port = impostor.port();
    settings.dohResolvers = {bad, honest.resolver()};
    apply();
    EXPECT_EQ(runTask(lookupIpv4ViaDoh(QStringLiteral("x.zelv.test"))), QStringLiteral("127.0.0.1"));
}

TEST_F(DnsFallbackTest, UnresolvableNameIsReachedThroughDohWithTlsCheckedForTheUrlsHost) {
    DohServer doh(ca());
    settings.dohResolvers = {doh.resolver()};
    apply();
    LocalHttpServer media(ca().issue({QStringLiteral("media.zelv.test")}));
    media.routes().Get("/poster", [](const httplib::Request& req, httplib::Response& res) {
        // Echoing the Host header lets the body show which name the client sent after connecting
        // by address.
        res.set_content("poster for " + req.get_header_value("Host"), "text/plain");
    });
    media.start();
    LocalHttpServer impostor(ca().issue({QStringLiteral("impostor.zelv.test")}));
    impostor.routes().Get("/poster", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("x", "text/plain");
    });
    impostor.start();

    HttpClientPtr direct = createDnsFallbackHttpClient();
    const auto ok = runTask(sendAndRead(
        direct,
        HttpRequest::get(QUrl(media.url(QStringLiteral("/poster"), QStringLiteral("media.zelv.test")))),
        1 << 20));
    EXPECT_EQ(ok.body, QByteArray("poster for media.zelv.test:") + QByteArray::number(media.port()));
    // The system resolver is asked first and only once for this request; DoH supplies the address
    // after it fails.
    EXPECT_EQ(resolver->asked, QStringList{QStringLiteral("media.zelv.test")});

    // The same address, a certificate for another name: refused.
    const auto error = failureOf(direct->send(
        HttpRequest::get(QUrl(impostor.url(QStringLiteral("/poster"), QStringLiteral("media.zelv.test"))))));
    // DoH leads here too, but the certificate is checked against media.zelv.test from the URL and
    // this server holds one for impostor.zelv.test. The request fails in the handshake, before a
    // response is read.
    EXPECT_TRUE(errorText(error).startsWith(QStringLiteral("HandshakeException: ")))
        << errorText(error).toStdString();
}

TEST_F(DnsFallbackTest, HostThatNoResolverKnowsFailsTheRequestWithTheLookupError) {
    DohServer doh(ca(), DohServer::Mode::cnameOnly);
    settings.dohResolvers = {doh.resolver()};
    apply();
    HttpClientPtr direct = createDnsFallbackHttpClient();
    const auto error =
        failureOf(direct->send(HttpRequest::get(QUrl(QStringLiteral("https://gone.zelv.test/")))));
    // The lookup error reaches the caller of send() whole, with the last resolver's own error
    // nested in the parentheses.
    EXPECT_EQ(errorText(error), QStringLiteral("SocketException: Failed host lookup: 'gone.zelv.test' "
                                               "(SocketException: DoH has no A record for gone.zelv.test)"));
}

TEST_F(DnsFallbackTest, QueryComponentEncoding) {
    // A space becomes a plus sign, reserved characters are percent-encoded, and é turns into its
    // two UTF-8 bytes, %C3%A9.
    EXPECT_EQ(encodeQueryComponent(QStringLiteral("a b&c=d/é")), QStringLiteral("a+b%26c%3Dd%2F%C3%A9"));
    // Only the inserted name is encoded. The template's own ? and & stay as they are, so type=A
    // remains a separate parameter.
    EXPECT_EQ(DohResolver{.pathTemplate = QStringLiteral("/dns-query?name={name}&type=A")}.pathFor(
                  QStringLiteral("x y")),
              QStringLiteral("/dns-query?name=x+y&type=A"));
}

} // namespace
} // namespace zelv::test
