/*
 * Runs the curl-based HTTP client against real loopback servers and checks what each side saw: the
 * answer as the client reports it, and the request as the server received it. The main fixture
 * registers routes on two local servers before starting them, and the tests reach those routes by
 * URL. Tests that need exact bytes on the wire, or a peer that goes quiet, script a raw TCP server
 * instead. runTask drives a coroutine to its result and failureOf to its exception, whose text is
 * then compared. Timeout tests mostly swap in a fake timer source, so the test decides when a
 * limit is reached. A second fixture covers certificate checks over TLS.
 */
#include "network_test_env.h"
#include "support/test_servers.h"

#include "foundation/async/timer_source.h"
#include "foundation/async/when_all.h"
#include "foundation/network/curl_http_client.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/proxy_errors.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <condition_variable>

namespace zelv::test {
namespace {

// googletest builds a new fixture for each test, so a closed client, a kept-alive connection or a
// used handle never carries over from one test to another.
class CurlHttpClientTest : public NetworkTest {
protected:
    // Registers the routes first and starts the servers last, so no request can arrive while a
    // route table is still being filled. Handlers that need a port capture this and ask for it
    // when a request comes in, because no port is settled yet at registration.
    void SetUp() override {
        NetworkTest::SetUp();
        auto& r = server.routes();
        r.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Greeting", "hi");
            res.set_content("hello world", "text/plain");
        });
        // Joins body, X-Token and Content-Type with bars, so a field that was not sent shows as an
        // empty slot: body "payload" with token "t1" and no content type gives "payload|t1|".
        r.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            std::string out =
                req.body + "|" + req.get_header_value("X-Token") + "|" + req.get_header_value("Content-Type");
            res.set_content(out, "text/plain");
        });
        r.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
            // A chunked answer carries no Content-Length, which is what the tests without a length
            // rely on.
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 // The offset is the number of bytes written so far.
                                                 // Blocks go out at 0, 65536 and 131072, and the call
                                                 // at 196608 ends the body.
                                                 if (offset >= 3 * 65536) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 // The letter follows from the offset: 'a' for the
                                                 // first block, 'b' at 65536, 'c' at 131072, so a
                                                 // test can tell the blocks apart and check their
                                                 // order.
                                                 const std::string block(65536, char('a' + offset / 65536));
                                                 return sink.write(block.data(), block.size());
                                             });
        });
        // 12 MiB whose every byte tells its offset: more than the client buffers before it
        // pauses the transfer, in pieces of odd sizes.
        r.Get("/pattern", [](const httplib::Request&, httplib::Response& res) {
            // Here the size is given up front, so the provider is called with what is left to send
            // and needs no done() call.
            res.set_content_provider(kPatternBytes, "application/octet-stream",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // Sends at most 40000 bytes a call. 12582912 bytes make
                                         // 314 full pieces and a last one of 22912, so the min
                                         // with the remaining length matters at the end.
                                         std::string piece(std::min<size_t>(length, 40000), '\0');
                                         for (size_t i = 0; i < piece.size(); ++i)
                                             piece[i] = patternByte(offset + i);
                                         return sink.write(piece.data(), piece.size());
                                     });
        });
        // Never calls done(), so the body has no end of its own. It stops when a write fails
        // because the client has dropped the connection.
        r.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                const std::string block(16384, 'x');
                return sink.write(block.data(), block.size());
            });
        });
        // Counts down one redirect at a time and then goes to /hello. /redirect/0 still redirects
        // once, so /redirect/N costs N + 1 redirects in total.
        r.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            res.set_redirect(n > 0 ? "/redirect/" + std::to_string(n - 1) : "/hello", 302);
        });
        r.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("ftp://127.0.0.1/file", 301);
        });
        // Leads back to this same server under another host name. The target therefore needs a
        // lookup and counts as another origin, while /headers can still report what arrived there.
        r.Get("/to-other-host", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://other.zelv.test:" + std::to_string(server.port()) + "/headers", 302);
        });
        r.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("auth=" + req.get_header_value("Authorization") +
                                ";host=" + req.get_header_value("Host"),
                            "text/plain");
        });
        // /method answers GET and DELETE but has no POST route, so a client that repeated the POST
        // after the 303 would not get a method name back.
        r.Post("/see-other",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/method", 303); });
        const auto method = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method, "text/plain");
        };
        r.Get("/method", method);
        r.Delete("/method", method);
        // Every request header, one "name: value" a line, so a test sees what reached the server.
        const auto echoHeaders = [](const httplib::Request& req, httplib::Response& res) {
            std::string out;
            for (const auto& [name, value] : req.headers)
                out += name + ": " + value + "\n";
            res.set_content(out, "text/plain");
        };
        // Both servers offer the same echo, so a redirect test can read the arriving headers the
        // same way whether or not the origin changed.
        other.routes().Get("/echo-headers", echoHeaders);
        other.start();
        r.Get("/echo-headers", echoHeaders);
        // The path picks the redirect status and the target: /bounce/307/other answers 307 and
        // points at the second server. "same" gives a relative location, which keeps scheme, host
        // and port, while "other" gives an absolute URL with a different port.
        r.Get(R"(/bounce/(\d+)/(same|other))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string target = req.matches[2] == "same"
                                           ? "/echo-headers"
                                           : other.url(QStringLiteral("/echo-headers")).toStdString();
            res.set_redirect(target, std::stoi(req.matches[1]));
        });
        server.start();
    }

    static QString text(const QByteArray& b) { return QString::fromUtf8(b); }
    static constexpr size_t kPatternBytes = 12 << 20;
    // The period of 251 is prime and divides neither 40000 nor a power of two, so lost, repeated
    // or swapped pieces of such sizes shift the sequence and show up as wrong bytes. Sender and
    // checker share this function, so the conversion of values above 127 to char is the same on
    // both sides.
    static char patternByte(size_t offset) { return char(offset % 251); }

    LocalHttpServer server;
    LocalHttpServer other; // another origin: the same host on another port
    // Declared after the servers, so the fixture lets go of its client before the servers are
    // destroyed.
    HttpClientPtr client = std::make_shared<CurlHttpClient>();
};

TEST_F(CurlHttpClientTest, StreamsStatusHeadersAndBody) {
    // Asking for the bytes as sent keeps the length meaningful (a decoded body has none).
    HttpResponse r = runTask(client->send(HttpRequest::get(QUrl(server.url(QStringLiteral("/hello"))),
                                                           headers({{"Accept-Encoding", "identity"}}))));
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_EQ(r.reasonPhrase, QStringLiteral("OK"));
    // The server wrote "X-Greeting"; looking it up in lower case shows that header names match
    // regardless of case.
    EXPECT_EQ(r.headers.value(u"x-greeting"), QStringLiteral("hi"));
    // "hello world" is 11 bytes.
    EXPECT_EQ(r.contentLength, 11);
    EXPECT_FALSE(r.isRedirect);
    EXPECT_TRUE(r.persistentConnection);
    EXPECT_EQ(r.request.url, QUrl(server.url(QStringLiteral("/hello"))));
    EXPECT_EQ(text(runTask(readBody(r.body, 1 << 20))), QStringLiteral("hello world"));
}

// Sends no Accept-Encoding of its own, so the client negotiates the compression. The answer must
// still show Content-Encoding, but no length, since a Content-Length would count the compressed
// bytes and not the ones the reader gets.
TEST_F(CurlHttpClientTest, CompressedBodyIsDecodedAndHasNoLength) {
    HttpResponse r = runTask(client->send(HttpRequest::get(QUrl(server.url(QStringLiteral("/hello"))))));
    EXPECT_FALSE(r.headers.value(u"content-encoding").value_or(QString()).isEmpty());
    EXPECT_FALSE(r.contentLength.has_value());
    EXPECT_EQ(text(runTask(readBody(r.body, 1 << 20))), QStringLiteral("hello world"));
}

TEST_F(CurlHttpClientTest, ChunkedBodyArrivesAsChunksInOrderWithoutLength) {
    HttpResponse r = runTask(client->send(HttpRequest::get(QUrl(server.url(QStringLiteral("/stream"))))));
    EXPECT_FALSE(r.contentLength.has_value());
    const QByteArray body = runTask(readBody(r.body, 1 << 20));
    // The size is asserted fatally because the index checks below would otherwise read past a
    // short body. Index 65536 is the first byte of the second block and 196607 the last byte of
    // the third.
    ASSERT_EQ(body.size(), 3 * 65536);
    EXPECT_EQ(body[0], 'a');
    EXPECT_EQ(body[65536], 'b');
    EXPECT_EQ(body[3 * 65536 - 1], 'c');
}

TEST_F(CurlHttpClientTest, LargeBodyArrivesWholeAndInOrder) {
    HttpResponse r = runTask(client->send(HttpRequest::get(QUrl(server.url(QStringLiteral("/pattern"))),
                                                           headers({{"Accept-Encoding", "identity"}}))));
    // The cap of 32 MiB leaves ample room for the 12 MiB body, so a failure here comes from the
    // transfer and not from the reader's limit.
    const QByteArray body = runTask(readBody(r.body, 32 << 20));
    ASSERT_EQ(size_t(body.size()), kPatternBytes);
    qsizetype wrong = -1;
    // Stops at the first mismatch and asserts once after the loop, instead of making more than 12
    // million separate assertions. The position found tells where the stream went wrong.
    for (qsizetype i = 0; i < body.size() && wrong < 0; ++i)
        if (body[i] != patternByte(size_t(i))) wrong = i;
    EXPECT_EQ(wrong, -1) << "first wrong byte at " << wrong;
}

// libcurl adds a form content type to a POST with a body unless told otherwise. The empty last
// slot in "payload|t1|" proves that none was sent, and the second request proves that one given by
// the caller does get through.
TEST_F(CurlHttpClientTest, PostSendsBodyAndHeadersWithoutAnInventedContentType) {
    HttpRequest request =
        HttpRequest::post(QUrl(server.url(QStringLiteral("/echo"))), "payload", headers({{"X-Token", "t1"}}));
    HttpFullResponse r = runTask(sendAndRead(client, request, 1 << 20));
    EXPECT_EQ(text(r.body), QStringLiteral("payload|t1|"));
    request.headers.add(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    EXPECT_EQ(text(runTask(sendAndRead(client, request, 1 << 20)).body),
              QStringLiteral("payload|t1|application/json"));
}

// Each field reaches the server as given: an ASCII value, an empty one (still sent), and text
// beyond ASCII as UTF-8.
TEST_F(CurlHttpClientTest, RequestFieldsReachTheServerAsGiven) {
    std::string head;
    // The handler stores the head before it writes the answer, so the string is complete by the
    // time the client's task has finished. Reading the raw head also avoids any parsing by an HTTP
    // library on the server side.
    ScriptedTcpServer raw([&](ScriptedTcpServer& s, int socket) {
        head = s.readHead(socket);
        s.writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    runTask(sendAndRead(
        client,
        HttpRequest::get(
            QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(raw.port())),
            headers({{"X-Ascii", "plain value"}, {"X-Empty", ""}, {"X-Utf8", "Zo\xC3\xAB \xE2\x9C\x93"}})),
        1 << 10));
    // The line breaks on both sides of each pattern pin the whole line, so a value with something
    // added before or after it would not match.
    for (const char* line :
         {"\r\nX-Ascii: plain value\r\n", "\r\nX-Empty:\r\n", "\r\nX-Utf8: Zo\xC3\xAB \xE2\x9C\x93\r\n"})
        EXPECT_NE(head.find(line), std::string::npos) << line << " not in " << head;
}

// The answer announces no length, so nothing can be refused from the head: send succeeds, and the
// limit of 1000 bytes has to act while the 196608-byte body is being read.
TEST_F(CurlHttpClientTest, BodyOverTheReadersCapFails) {
    HttpResponse r = runTask(client->send(HttpRequest::get(QUrl(server.url(QStringLiteral("/stream"))))));
    EXPECT_THROW(runTask(readBody(r.body, 1000)), ResponseTooLargeException);
}

// Pins the limit at five redirects. /redirect/4 goes through 3, 2, 1 and 0 to /hello, which makes
// five and succeeds; /redirect/5 needs a sixth and fails.
TEST_F(CurlHttpClientTest, FollowsRedirectsUpToTheLimit) {
    HttpRequest request = HttpRequest::get(QUrl(server.url(QStringLiteral("/redirect/4"))));
    HttpFullResponse ok = runTask(sendAndRead(client, request, 1 << 20));
    EXPECT_EQ(ok.head.statusCode, 200);
    EXPECT_EQ(text(ok.body), QStringLiteral("hello world"));

    request.url = QUrl(server.url(QStringLiteral("/redirect/5")));
    const auto error = failureOf(client->send(request));
    EXPECT_EQ(errorText(error), QStringLiteral("HttpException: Redirect limit exceeded"));

    // The URL is still /redirect/5, which has just failed. With following turned off its first
    // answer is handed over as it came, with Location still the relative path the server wrote.
    request.followRedirects = false;
    HttpResponse raw = runTask(client->send(request));
    EXPECT_EQ(raw.statusCode, 302);
    EXPECT_TRUE(raw.isRedirect);
    EXPECT_EQ(raw.headers.value(u"location"), QStringLiteral("/redirect/4"));
}

// The first request is plain HTTP and allowed, so the scheme has to be checked again for the
// redirect's target. The refused scheme is named in the error.
TEST_F(CurlHttpClientTest, RedirectToAnotherSchemeIsRefused) {
    const auto error = failureOf(client->send(HttpRequest::get(QUrl(server.url(QStringLiteral("/to-ftp"))))));
    EXPECT_EQ(errorText(error),
              QStringLiteral("HttpException: Redirect to a URL with an unsupported scheme refused ('ftp')"));
}

// Here the scheme is refused on the request's own URL, before any redirect. curl itself can be
// built with support for such schemes, so the limit has to come from the client.
TEST_F(CurlHttpClientTest, OnlyHttpAndHttpsAreFetched) {
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
        const auto error = failureOf(client->send(HttpRequest::get(QUrl(QString::fromLatin1(url)))));
        EXPECT_TRUE(errorText(error).contains(QStringLiteral("Unsupported scheme"))) << url;
    }
}

TEST_F(CurlHttpClientTest, SeeOtherTurnsAPostIntoAGet) {
    HttpFullResponse r = runTask(
        sendAndRead(client, HttpRequest::post(QUrl(server.url(QStringLiteral("/see-other"))), "x"), 1 << 20));
    EXPECT_EQ(text(r.body), QStringLiteral("GET"));
}

// The first URL uses an address, so the one lookup recorded must belong to the redirect's target.
// The answer shows both halves: Authorization arrives empty, and Host carries the new name with
// the port.
TEST_F(CurlHttpClientTest, EachHopIsResolvedAgainAndCredentialsStayWithTheirOrigin) {
    resolver->answers.insert(QStringLiteral("other.zelv.test"), {ip("127.0.0.1")});
    HttpClientPtr direct = createDnsFallbackHttpClient();
    HttpRequest request = HttpRequest::get(QUrl(server.url(QStringLiteral("/to-other-host"))),
                                           headers({{"Authorization", "Bearer secret"}}));
    HttpFullResponse r = runTask(sendAndRead(direct, request, 1 << 20));
    EXPECT_EQ(text(r.body), QStringLiteral("auth=;host=other.zelv.test:%1").arg(server.port()));
    EXPECT_EQ(resolver->asked, QStringList{QStringLiteral("other.zelv.test")});
}

// Runs five redirect statuses against two targets, ten combinations with the same ten credential
// headers. The same-origin runs matter as much as the others: they show that the headers were
// really sent and would have been seen.
TEST_F(CurlHttpClientTest, CredentialHeadersNeverFollowARedirectToAnotherOrigin) {
    const char* credentials[][2] = {
        {"Authorization", "Bearer secret-a"},
        {"Proxy-Authorization", "Basic c2VjcmV0LWI="},
        {"Cookie", "sid=secret-c"},
        {"X-Emby-Token", "secret-d"},
        {"X-Plex-Token", "secret-e"},
        {"X-Api-Key", "secret-f"},
        {"X-Emby-Authorization", "MediaBrowser Client=\"Zelv\", Token=\"secret-g\""},
        {"X-MediaBrowser-Token", "secret-h"},
        {"X-BetaSeries-Key", "secret-i"},
        {"X-Custom-Login", "secret-j"}, // marked by the request
    };
    for (const char* status : {"301", "302", "303", "307", "308"}) {
        for (const char* target : {"other", "same"}) {
            SCOPED_TRACE(std::string(status) + " to " + target);
            HttpRequest request = HttpRequest::get(QUrl(server.url(
                QStringLiteral("/bounce/%1/%2").arg(QLatin1StringView(status), QLatin1StringView(target)))));
            for (const auto& [name, value] : credentials)
                request.headers.add(QString::fromLatin1(name), QString::fromLatin1(value));
            // An ordinary header that must survive each redirect, so the test cannot pass just
            // because the client dropped all headers.
            request.headers.add(QStringLiteral("X-Client"), QStringLiteral("zelv-test"));
            // Marked in lower case while the header was added as "X-Custom-Login", so the match
            // must ignore case.
            request.credentialHeaders = {QStringLiteral("x-custom-login")};
            const QString seen = text(runTask(sendAndRead(client, request, 1 << 20)).body);
            // Other headers go on; the credentials reach only their own origin.
            EXPECT_TRUE(seen.contains(QStringLiteral("X-Client: zelv-test"))) << seen.toStdString();
            const bool sameOrigin = std::string_view(target) == "same";
            // Looks for values, not names. Each value is unique, so a failure points to the very
            // header that was kept or lost. One expectation serves both targets: present on the
            // same origin, absent on the other.
            for (const auto& [name, value] : credentials) {
                EXPECT_EQ(seen.contains(QString::fromLatin1(value)), sameOrigin) << name;
            }
        }
    }
}

TEST_F(CurlHttpClientTest, RefusedConnectionNamesTheEndpointAndIsTransient) {
    // Starting a server and letting it go out of scope yields a port number that was free a moment
    // ago, without hard-coding one.
    const int port = [] {
        ScriptedTcpServer probe([](ScriptedTcpServer&, int) {});
        return probe.port();
    }(); // closed again: nothing listens there now
    const auto error =
        failureOf(client->send(HttpRequest::get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)))));
    const QString t = errorText(error);
    // 111 is ECONNREFUSED on Linux. The start and the end of the message are checked separately,
    // which leaves the text between them open.
    EXPECT_TRUE(t.startsWith(
        QStringLiteral("SocketException: Connection refused (OS Error: Connection refused, errno = 111)")))
        << t.toStdString();
    EXPECT_TRUE(t.endsWith(QStringLiteral("address = 127.0.0.1, port = %1").arg(port))) << t.toStdString();
    // Code that decides on retries sorts errors with these two predicates: a refused connection
    // counts as passing trouble, but must not be taken for a failed proxy handshake.
    EXPECT_TRUE(isTransientNetworkError(error));
    EXPECT_FALSE(isProxyHandshakeFailure(error));
}

// libcurl reads proxy settings from the environment by default. The client must not, or a variable
// set on the user's machine would reroute its requests; here such a detour would make the request
// fail.
TEST_F(CurlHttpClientTest, EnvironmentProxiesNeverApply) {
    // A proxy that would refuse every connection.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        qputenv(name, "http://127.0.0.1:9");
    qputenv("no_proxy", "");
    HttpFullResponse r =
        runTask(sendAndRead(client, HttpRequest::get(QUrl(server.url(QStringLiteral("/hello")))), 1 << 20));
    // The environment belongs to the whole process, so the variables are removed again for the
    // tests that run after this one.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "no_proxy"})
        qunsetenv(name);
    EXPECT_EQ(text(r.body), QStringLiteral("hello world"));
}

// After cancel the stream has to end with an empty optional, neither waiting for more data nor
// throwing. The request that follows shows that dropping one transfer midway leaves the client
// usable.
TEST_F(CurlHttpClientTest, CancelStopsAnEndlessBodyAndTheClientGoesOn) {
    HttpResponse r = runTask(client->send(HttpRequest::get(QUrl(server.url(QStringLiteral("/endless"))))));
    auto first = runTask(r.body->next());
    ASSERT_TRUE(first.has_value());
    r.body->cancel();
    EXPECT_FALSE(runTask(r.body->next()).has_value());
    EXPECT_EQ(text(runTask(sendAndRead(client, HttpRequest::get(QUrl(server.url(QStringLiteral("/hello")))),
                                       1 << 20))
                       .body),
              QStringLiteral("hello world"));
}

// The engine hands a finished transfer's handle to the next one (with its options as they are when
// the next is of the same kind) and keeps watching a kept-alive connection for the request that
// usually follows: nothing of one request may reach the next.
TEST_F(CurlHttpClientTest, EachRequestOnAHandleUsedBeforeIsItsOwn) {
    const QUrl echoHeaders(server.url(QStringLiteral("/echo-headers")));
    // A step is checked in one of two ways: if contains and lacks are both empty, the answer must
    // equal body exactly; otherwise body is ignored and just the parts that are set are tested.
    struct Step {
        const char* what;
        HttpRequest request;
        QString body;     // the answer's body, whole
        QString contains; // or a part it must hold
        QString lacks;    // and one it must not
    };
    // HEAD and DELETE are made by changing the method of a get, since they need nothing else set.
    HttpRequest head = HttpRequest::get(QUrl(server.url(QStringLiteral("/hello"))));
    head.method = QStringLiteral("HEAD");
    HttpRequest deletion = HttpRequest::get(QUrl(server.url(QStringLiteral("/method"))));
    deletion.method = QStringLiteral("DELETE");
    HttpRequest closing = HttpRequest::get(echoHeaders);
    closing.persistentConnection = false;
    // The order is the point of the test: a step often sets something that the next one must not
    // inherit, such as a body, a header, a method, a missing body, an encoding or a closing
    // connection. Put a new step next to the one whose leftovers it should catch.
    const std::vector<Step> steps = {
        {"a post with a body and a header",
         HttpRequest::post(QUrl(server.url(QStringLiteral("/echo"))), "payload",
                           headers({{"X-Token", "t1"}})),
         QStringLiteral("payload|t1|"),
         {},
         {}},
        {"a post of the same kind keeps none of the first's body or header",
         HttpRequest::post(QUrl(server.url(QStringLiteral("/echo"))), "second"),
         QStringLiteral("second||"),
         {},
         {}},
        {"then a bare get",
         HttpRequest::get(echoHeaders),
         {},
         QStringLiteral("Host: "),
         QStringLiteral("X-Token")},
        {"a delete", deletion, QStringLiteral("DELETE"), {}, {}},
        {"then a get is a get",
         HttpRequest::get(QUrl(server.url(QStringLiteral("/method")))),
         QStringLiteral("GET"),
         {},
         {}},
        {"a head", head, QString(), {}, {}},
        {"then a get has its body",
         HttpRequest::get(QUrl(server.url(QStringLiteral("/method")))),
         QStringLiteral("GET"),
         {},
         {}},
        {"the bytes as sent",
         HttpRequest::get(QUrl(server.url(QStringLiteral("/hello"))),
                          headers({{"Accept-Encoding", "identity"}})),
         QStringLiteral("hello world"),
         {},
         {}},
        {"then a decoded body again",
         HttpRequest::get(QUrl(server.url(QStringLiteral("/hello")))),
         QStringLiteral("hello world"),
         {},
         {}},
        {"a closing connection", closing, {}, QStringLiteral("Connection: close"), {}},
        {"then a kept one",
         HttpRequest::get(echoHeaders),
         {},
         QStringLiteral("Host: "),
         QStringLiteral("Connection: close")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Waits for each answer before sending the next request, so a finished handle is available
        // for reuse.
        const HttpFullResponse r = runTask(sendAndRead(client, step.request, 1 << 20));
        EXPECT_EQ(r.head.statusCode, 200);
        const QString seen = text(r.body);
        // The HEAD step leaves all three strings empty and so lands here, where it demands an
        // answer without a body.
        if (step.contains.isEmpty() && step.lacks.isEmpty()) EXPECT_EQ(seen, step.body);
        if (!step.contains.isEmpty()) EXPECT_TRUE(seen.contains(step.contains)) << seen.toStdString();
        if (!step.lacks.isEmpty()) EXPECT_FALSE(seen.contains(step.lacks)) << seen.toStdString();
    }
}

// One after the other on a connection kept alive, on connections closed after every answer (the
// next socket often gets the closed one's number in the same pass), and more at once than the
// engine keeps handles for.
TEST_F(CurlHttpClientTest, RequestsInARowAndAtOnceAllArrive) {
    // The two rounds use the same client, so the second one starts with whatever connection the
    // first left open.
    for (const bool persistent : {true, false}) {
        SCOPED_TRACE(persistent ? "kept alive" : "closed each time");
        int answered = 0;
        for (int i = 0; i < 25; ++i) {
            HttpRequest request = HttpRequest::get(QUrl(server.url(QStringLiteral("/hello"))));
            request.persistentConnection = persistent;
            // The comparison adds 1 or 0, so one count checked after the loop covers all 25
            // requests of a round.
            answered += text(runTask(sendAndRead(client, request, 1 << 20)).body) == u"hello world";
        }
        EXPECT_EQ(answered, 25);
    }
    // QCoro tasks start running when they are created, so the twelve requests are under way
    // together before whenAll waits for them.
    std::vector<QCoro::Task<>> all;
    auto bodies = std::make_shared<QStringList>();
    // The lambda takes what it needs as parameters and captures nothing. Parameters are copied
    // into the coroutine's frame, while captures would live in the temporary lambda and be gone
    // when the coroutine resumes.
    for (int i = 0; i < 12; ++i)
        all.push_back([](HttpClientPtr http, QUrl url, std::shared_ptr<QStringList> out) -> QCoro::Task<> {
            out->append(QString::fromUtf8((co_await sendAndRead(http, HttpRequest::get(url), 1 << 20)).body));
        }(client, QUrl(server.url(QStringLiteral("/hello"))), bodies));
    runTask(whenAll(std::move(all)));
    // The answers may finish in any order; as they are all equal, comparing with a list of twelve
    // copies checks both their number and their content.
    EXPECT_EQ(*bodies, QStringList(12, QStringLiteral("hello world")));
}

// The refusal has to arrive through the returned task: an exception thrown by send itself would
// escape before failureOf could catch it.
TEST_F(CurlHttpClientTest, ClosedClientRefusesNewRequests) {
    client->close();
    EXPECT_EQ(
        errorText(failureOf(client->send(HttpRequest::get(QUrl(server.url(QStringLiteral("/hello"))))))),
        QStringLiteral("HttpException: Client is closed"));
}

// A line break inside a value would end that header line and turn the rest into a header of its
// own, so the request is refused instead of being sent altered.
TEST_F(CurlHttpClientTest, HeaderLineBreaksAreRefused) {
    HttpRequest request = HttpRequest::get(QUrl(server.url(QStringLiteral("/hello"))),
                                           headers({{"X-A", "1\r\nX-Injected: 2"}}));
    EXPECT_THROW(runTask(client->send(request)), ArgumentError);
}

// Uses the client's default timers and really waits, hence the short limit of 50 ms. The server
// accepts the connection but never answers. Just the start of the message is checked, and the
// error must count as transient.
TEST_F(CurlHttpClientTest, SilentServerTimesOutWaitingForTheHead) {
    ScriptedTcpServer silent([](ScriptedTcpServer& s, int socket) { s.holdUntilStopped(socket); });
    HttpRequest request = HttpRequest::get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.port())));
    request.headTimeout = std::chrono::milliseconds(50);
    const auto error = failureOf(client->send(request));
    EXPECT_TRUE(errorText(error).startsWith(QStringLiteral("TimeoutException: ")))
        << errorText(error).toStdString();
    EXPECT_TRUE(isTransientNetworkError(error));
}

// The head and silence limits (and curl's own call-backs) run on the client's timer source:
// with a fake one, a server that goes quiet is cut off exactly when the test moves time past
// the limit, never after a real wait.
TEST_F(CurlHttpClientTest, HeadAndSilenceLimitsRunOnTheInjectedTimers) {
    // sendsHead chooses the limit under test: without a head the wait for the answer runs out,
    // with one the silence within the body does.
    struct Case {
        const char* name;
        bool sendsHead;
        QString error;
    };
    // The 30000 and 60000 ms in the messages are the request's default limits, as the test sets
    // neither. Changing a default means changing these texts too.
    const Case cases[] = {
        {"no head", false, QStringLiteral("TimeoutException: No response within 30000 ms (timed out)")},
        {"a silent body", true,
         QStringLiteral("TimeoutException: No data received for 60000 ms (timed out)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock and the timers come before the client, so they are destroyed after it; the
        // configuration holds just a pointer to the timer source.
        FakeClock clock;
        FakeTimerSource timers(clock);
        CurlHttpClientConfig config;
        config.timers = &timers;
        auto fake = std::make_shared<CurlHttpClient>(config);
        // Set by the server's handler and polled by the test's loop while that handler is still
        // blocked, so it is shared between threads and must be atomic.
        std::atomic<bool> holding{false};
        ScriptedTcpServer quiet([&](ScriptedTcpServer& s, int socket) {
            s.readHead(socket);
            // Promises 100 bytes but sends 3, so the body stays incomplete and the client has
            // reason to keep waiting.
            if (c.sendsHead) s.writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
            holding = true;
            s.holdUntilStopped(socket);
        });
        HttpRequest request =
            HttpRequest::get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(quiet.port())));
        auto response = fake->send(request);
        // Curl's own call-backs come due on the fake at once; the sockets are real.
        const auto pumpUntil = [&](auto done) {
            // Runs the timers that are due and the Qt events in turn, without moving the fake
            // time. Connecting and sending therefore take no fake time at all, which keeps the
            // limits below exact.
            while (!done()) {
                timers.runDue();
                QCoreApplication::processEvents();
            }
        };
        // Time may move only once the server holds the connection and, in the body case, the head
        // has arrived. Moving it earlier could run out a different limit from the one under test.
        pumpUntil([&] { return holding.load() && (!c.sendsHead || response.isReady()); });
        std::exception_ptr error;
        if (!c.sendsHead) {
            // One millisecond before the limit, at 29999 ms, the request must still be pending;
            // the next millisecond reaches 30000 and must end it.
            timers.advance(request.headTimeout - std::chrono::milliseconds(1));
            EXPECT_FALSE(response.isReady());
            timers.advance(std::chrono::milliseconds(1));
            error = failureOf(std::move(response));
        } else {
            HttpResponse r = runTask(std::move(response));
            // Takes the three bytes already received, so that the following next() has nothing to
            // return and has to wait.
            EXPECT_EQ(runTask(r.body->next()), std::optional<QByteArray>("abc"));
            timers.advance(request.bodySilenceTimeout - std::chrono::milliseconds(1));
            // Asked for at 59999 ms of silence and failed one millisecond later: the limit counts
            // from the last data, not from the moment the reader asks for more.
            auto next = r.body->next();
            EXPECT_FALSE(next.isReady());
            timers.advance(std::chrono::milliseconds(1));
            error = failureOf(std::move(next));
        }
        EXPECT_EQ(errorText(error), c.error);
        EXPECT_TRUE(isTransientNetworkError(error));
    }
}

// The head as the server wrote it: interim blocks skipped, fields in order with duplicates,
// folded lines joined to their field, blanks (a no-break space too) trimmed, and the status
// line's code and reason.
TEST_F(CurlHttpClientTest, HeadFieldsAreReadAsTheServerWroteThem) {
    using Fields = QList<HttpHeaders::Field>;
    // head holds the status line and fields, each ended by a line break, but no closing blank
    // line: the handler adds two more fields and the blank line itself.
    struct Case {
        const char* name;
        std::string head;
        int status;
        QString reason;
        Fields fields;
    };
    // The interim case contains a whole block with its own blank line, and its X-Interim field
    // must not show up in the result. Names keep the case they were sent in, so Set-Cookie and
    // set-cookie stay two separate fields. In the folded case each break with its leading blanks
    // shrinks to one space, giving "one two three four".
    const Case cases[] = {
        {"plain",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-A: 1\r\n",
         200,
         QStringLiteral("OK"),
         {{QStringLiteral("Content-Type"), QStringLiteral("text/plain")},
          {QStringLiteral("X-A"), QStringLiteral("1")}}},
        {"an interim block first",
         "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\nHTTP/1.1 201 Created\r\nX-B: 2\r\n",
         201,
         QStringLiteral("Created"),
         {{QStringLiteral("X-B"), QStringLiteral("2")}}},
        {"duplicates keep their order",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-C: 3\r\nset-cookie: b=2\r\n",
         200,
         QStringLiteral("OK"),
         {{QStringLiteral("Set-Cookie"), QStringLiteral("a=1")},
          {QStringLiteral("X-C"), QStringLiteral("3")},
          {QStringLiteral("set-cookie"), QStringLiteral("b=2")}}},
        {"folded lines",
         "HTTP/1.1 200 OK\r\nX-Long: one\r\n  two\r\n\tthree\r\n four\r\nX-D: 4\r\n",
         200,
         QStringLiteral("OK"),
         {{QStringLiteral("X-Long"), QStringLiteral("one two three four")},
          {QStringLiteral("X-D"), QStringLiteral("4")}}},
        {"blanks around names and values",
         "HTTP/1.1 404 Not Found\r\nX-E :\t five \r\nX-F: \xC2\xA0six\xC2\xA0\r\nX-G:\r\n",
         404,
         QStringLiteral("Not Found"),
         {{QStringLiteral("X-E"), QStringLiteral("five")},
          {QStringLiteral("X-F"), QStringLiteral("six")},
          {QStringLiteral("X-G"), QString()}}},
        {"no reason",
         "HTTP/1.0 203\r\nX-H: 8\r\n",
         203,
         QString(),
         {{QStringLiteral("X-H"), QStringLiteral("8")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTcpServer raw([&](ScriptedTcpServer& s, int socket) {
            s.readHead(socket);
            // The length and the two-byte body let every case also prove that reading the head
            // stopped at the right place: a parser that ended too early or too late would spoil
            // the "ok".
            s.writeAll(socket, c.head + "Content-Length: 2\r\nConnection: close\r\n\r\nok");
        });
        const HttpFullResponse r = runTask(sendAndRead(
            client, HttpRequest::get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(raw.port()))), 1 << 10));
        EXPECT_EQ(r.head.statusCode, c.status);
        EXPECT_EQ(r.head.reasonPhrase, c.reason);
        Fields expected = c.fields;
        // The two fields added by the handler come last on the wire, so they come last here.
        // Comparing whole lists checks order, duplicates and the absence of extra fields at once.
        expected.append({QStringLiteral("Content-Length"), QStringLiteral("2")});
        expected.append({QStringLiteral("Connection"), QStringLiteral("close")});
        EXPECT_EQ(r.head.headers.fields(), expected);
        EXPECT_EQ(r.body, QByteArray("ok"));
    }
}

// The engine has one timer for curl and every transfer's limits: however many requests run,
// no more timers exist, and each quiet request still times out at its own start plus its limit
// while the answered ones around it end well.
TEST_F(CurlHttpClientTest, OneTimerServesEveryTransfersLimits) {
    FakeClock clock;
    FakeTimerSource timers(clock);
    CurlHttpClientConfig config;
    config.timers = &timers;
    auto fake = std::make_shared<CurlHttpClient>(config);
    // Counts the quiet requests that have reached the server, so the test knows when each one is
    // really waiting.
    std::atomic<int> held{0};
    ScriptedTcpServer mixed([&](ScriptedTcpServer& s, int socket) {
        // The path decides the connection's fate: /quiet/1 and /quiet/2 are held without an
        // answer, anything else gets a short complete response.
        if (s.readHead(socket).find("/quiet") != std::string::npos) {
            ++held;
            s.holdUntilStopped(socket);
            return;
        }
        s.writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    const auto request = [&](const char* path) {
        return HttpRequest::get(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(mixed.port()).arg(QLatin1StringView(path))));
    };
    const auto pumpUntil = [&](auto done) {
        while (!done()) {
            timers.runDue();
            QCoreApplication::processEvents();
        }
    };
    const QString headLimit = QStringLiteral("TimeoutException: No response within 30000 ms (timed out)");

    // The first request starts at fake time 0 and the second at 10000 ms, so their limits fall at
    // 30000 and 40000. The gap shows whether each transfer keeps its own deadline although they
    // share one timer.
    auto first = fake->send(request("/quiet/1"));
    pumpUntil([&] { return held.load() == 1; });
    timers.advance(std::chrono::milliseconds(10000));
    auto second = fake->send(request("/quiet/2"));
    std::vector<QCoro::Task<HttpFullResponse>> answered;
    for (int i = 0; i < 3; ++i)
        answered.push_back(sendAndRead(fake, request("/answered"), 1 << 10));
    // Waits until both quiet requests are held and the three others are done, all at fake time
    // 10000, so no deadline is near while the sockets work.
    pumpUntil([&] {
        return held.load() == 2 &&
               std::all_of(answered.begin(), answered.end(), [](auto& t) { return t.isReady(); });
    });
    for (auto& task : answered)
        EXPECT_EQ(runTask(std::move(task)).body, QByteArray("ok"));
    // Two transfers with different deadlines are pending at this moment, yet there is a single
    // timer.
    EXPECT_EQ(timers.liveTimers(), 1);

    // From 10000 this leads to 29999, where the first request must still wait; one more
    // millisecond fails it. The second is then 20000 ms old and must go on.
    timers.advance(std::chrono::milliseconds(19999));
    EXPECT_FALSE(first.isReady());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(errorText(failureOf(std::move(first))), headLimit);
    EXPECT_FALSE(second.isReady());
    // Moves from 30000 to 39999 and then to 40000, the second request's start plus its limit. The
    // shared timer must have been set again after the first timeout for this one to fire.
    timers.advance(std::chrono::milliseconds(9999));
    EXPECT_FALSE(second.isReady());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(errorText(failureOf(std::move(second))), headLimit);
    // The timer stays in place even after the last transfer has ended.
    EXPECT_EQ(timers.liveTimers(), 1);
}

// Kept apart from the fixture above because these tests start their own TLS server, each with the
// certificate it needs, and have no use for the plain routes.
class CurlTlsTest : public NetworkTest {};

TEST_F(CurlTlsTest, VerifiesTheCertificateAgainstTheUrlsHost) {
    // The certificate names localhost and nothing else, which the wrong-name request below depends
    // on.
    LocalHttpServer tls(ca().issue({QStringLiteral("localhost")}));
    tls.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    tls.start();
    // Both names lead to the same address and thus to the same server and certificate. The name in
    // the URL is the one difference between the request that succeeds and the one that fails.
    resolver->answers.insert(QStringLiteral("localhost"), {ip("127.0.0.1")});
    resolver->answers.insert(QStringLiteral("wrong.zelv.test"), {ip("127.0.0.1")});
    HttpClientPtr direct = createDnsFallbackHttpClient();

    EXPECT_EQ(
        runTask(sendAndRead(direct,
                            HttpRequest::get(QUrl(tls.url(QStringLiteral("/"), QStringLiteral("localhost")))),
                            1 << 20))
            .body,
        QByteArray("secure"));
    // The handshake has to fail although the issuer was accepted a moment earlier for the other
    // name, so trust in the issuer alone is not enough.
    const auto wrongName = failureOf(direct->send(
        HttpRequest::get(QUrl(tls.url(QStringLiteral("/"), QStringLiteral("wrong.zelv.test"))))));
    EXPECT_TRUE(errorText(wrongName).startsWith(
        QStringLiteral("HandshakeException: Handshake error in client (OS Error: CERTIFICATE_VERIFY_FAILED")))
        << errorText(wrongName).toStdString();
}

TEST_F(CurlTlsTest, UnknownIssuerIsRefused) {
    // The certificate comes from an issuer outside the test's trusted one, so the request must end
    // in a handshake error and never reach the route.
    LocalHttpServer tls(ca().issueUntrusted({QStringLiteral("localhost")}));
    tls.routes().Get(
        "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    tls.start();
    HttpClientPtr direct = std::make_shared<CurlHttpClient>();
    const auto error = failureOf(direct->send(HttpRequest::get(QUrl(tls.url()))));
    EXPECT_TRUE(errorText(error).startsWith(QStringLiteral("HandshakeException: ")))
        << errorText(error).toStdString();
}

} // namespace
} // namespace zelv::test
