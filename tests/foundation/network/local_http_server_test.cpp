// The local HTTP server on loopback: what reaches a handler, the checks that answer before it
// (Host, type and Origin, head and body sizes), the head deadline, the connection cap, the port
// range and TLS.

#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/network/local_http_server.h"
#include "support/coro_test.h"
#include "support/raw_http_client.h"
#include "support/test_certificates.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

using RawClient = RawHttpClient;

int statusOf(const QByteArray& reply) {
    return RawHttpClient::statusOf(reply);
}

QByteArray bodyOf(const QByteArray& reply) {
    return RawHttpClient::bodyOf(reply);
}

// The key is read as an elliptic-curve key, since QSslKey has to be told the algorithm; a
// certificate with another kind of key would give a null key here. The check is an EXPECT because
// a gtest ASSERT can't be used in a function that returns a value.
LocalTlsIdentity identityOf(const TestCertificate& cert) {
    QFile c(cert.certFile), k(cert.keyFile);
    EXPECT_TRUE(c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly));
    return {QSslCertificate(c.readAll()), QSslKey(k.readAll(), QSsl::Ec)};
}

// A handler for servers whose port binding alone is tested; no request is sent to them.
QCoro::Task<LocalHttpResponse> nothing(LocalHttpRequest) {
    co_return LocalHttpResponse{};
}

// A port the system just gave out, free again.
int freePort() {
    // Port 0 lets the system choose. The number is read while the probe still listens, and the
    // probe's destructor then releases the port for the server under test.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Tests call start() first, or create the server themselves and set port, because the request
// helpers connect to that port. The server is declared after timers and so is destroyed before the
// timer source it was given.
class LocalServer : public ::testing::Test {
protected:
    void start(LocalHttpServerOptions options = {}) {
        // Replaces whatever timer source the caller passed, so the server's deadlines move when a
        // test calls timers.advance() and not with real time.
        options.timers = &timers;
        server = std::make_unique<LocalHttpServer>(std::move(options), [this](LocalHttpRequest r) {
            // The request is recorded before it is answered, so a handler that fails still counts
            // as reached. The copy has to be taken before the move on the next line.
            seen.append(r);
            return answer(std::move(r));
        });
        // A range of one port: the server gets exactly this port or listen() throws.
        server->listen(freePort(), 1);
        port = quint16(server->port());
    }
    static QCoro::Task<LocalHttpResponse> answer(LocalHttpRequest r) {
        // The throw happens inside a coroutine, so the error is stored in the task and comes out
        // where the server awaits it; the client then sees a 500.
        if (r.path == u"/fail"_s) throw ZelvError(u"boom"_s);
        co_return LocalHttpResponse::json(200, "{\"path\":\"" + r.path.toUtf8() +
                                                   "\",\"bytes\":" + QByteArray::number(r.body.size()) + "}");
    }
    // Opens a fresh connection for each call, as the server closes the old one after its answer.
    QByteArray request(const QByteArray& bytes) {
        RawClient c(port);
        c.send(bytes);
        return c.finish();
    }
    // Built from the current port, so it is only right once the server listens; a call before
    // start() would give port 0.
    QByteArray host() const { return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n"; }

    FakeClock clock;
    FakeTimerSource timers{clock};
    std::unique_ptr<LocalHttpServer> server;
    QList<LocalHttpRequest> seen;
    quint16 port = 0;
};

} // namespace

TEST_F(LocalServer, HandsOverTheRequestAndClosesAfterTheAnswer) {
    start();
    const QByteArray body = R"({"a":1})";
    const QByteArray reply = request("POST /api/add?t=abc%20d&c=X HTTP/1.1\r\n" + host() +
                                     "Content-Type: application/json; charset=utf-8\r\nX-Zelv-Token: tok\r\n"
                                     "Content-Length: " +
                                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(statusOf(reply), 200) << reply.toStdString();
    EXPECT_TRUE(reply.contains("\r\nCache-Control: no-store\r\n"));
    EXPECT_TRUE(reply.contains("\r\nContent-Type: application/json; charset=utf-8\r\n"));
    // The body {"a":1} is 7 bytes long, which the handler reports back; the path comes without its
    // query.
    EXPECT_EQ(bodyOf(reply), R"({"path":"/api/add","bytes":7})");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, "POST");
    // The token t was sent as abc%20d and is read here with the escape decoded.
    EXPECT_EQ(seen[0].query.queryItemValue(u"t"_s, QUrl::FullyDecoded), u"abc d"_s);
    // The header was sent as X-Zelv-Token, so the lookup must ignore case.
    EXPECT_EQ(seen[0].header("x-zelv-token"), "tok");
    EXPECT_EQ(seen[0].body, body);
    EXPECT_TRUE(seen[0].peer.isLoopback());
    // The client may have its whole reply before the server has dropped the connection from its
    // count, hence the wait.
    EXPECT_TRUE(spinUntil([&] { return server->openConnections() == 0; }));
}

// Every refusal is answered before the handler runs.
TEST_F(LocalServer, ChecksBeforeTheHandler) {
    LocalHttpServerOptions o;
    // A small cap keeps both sides of the limit short: 64 bytes pass, 65 are refused.
    o.maxBodyBytes = 64;
    start(o);
    const QByteArray p = QByteArray::number(port);
    const QByteArray json = "Content-Type: application/json\r\n";
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    // The case over the body cap sends no body at all, so the announced length must be enough for
    // a 413. The head just under the limit has 16324 padding bytes; with the request line, a Host
    // line with a five-digit port, the header name and the line ends it comes to 16374 of 16384
    // bytes.
    const QList<Case> cases = {
        {"own address and port", "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 200},
        {"localhost", "GET / HTTP/1.1\r\nHost: localhost:" + p + "\r\n\r\n", 200},
        {"loopback without port", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
        {"a foreign name", "GET / HTTP/1.1\r\nHost: attacker.test:" + p + "\r\n\r\n", 421},
        {"our port on another address", "GET / HTTP/1.1\r\nHost: 10.0.0.1:" + p + "\r\n\r\n", 421},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", 421},
        {"a JSON post", "POST / HTTP/1.1\r\n" + host() + json + "Content-Length: 2\r\n\r\n{}", 200},
        {"a plain-text post",
         "POST / HTTP/1.1\r\n" + host() + "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}", 403},
        {"a form post",
         "POST / HTTP/1.1\r\n" + host() +
             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=b",
         403},
        {"a post without type", "POST / HTTP/1.1\r\n" + host() + "Content-Length: 2\r\n\r\n{}", 403},
        {"a foreign Origin",
         "POST / HTTP/1.1\r\n" + host() + json +
             "Origin: http://attacker.test\r\n"
             "Content-Length: 2\r\n\r\n{}",
         403},
        {"its own Origin",
         "POST / HTTP/1.1\r\n" + host() + json + "Origin: http://127.0.0.1:" + p +
             "\r\nContent-Length: 2\r\n\r\n{}",
         200},
        {"an Origin of the other scheme",
         "POST / HTTP/1.1\r\n" + host() + json + "Origin: https://127.0.0.1:" + p +
             "\r\nContent-Length: 2\r\n\r\n{}",
         403},
        {"a body over the cap", "POST / HTTP/1.1\r\n" + host() + json + "Content-Length: 65\r\n\r\n", 413},
        {"a body at the cap",
         "POST / HTTP/1.1\r\n" + host() + json + "Content-Length: 64\r\n\r\n" + QByteArray(64, ' '), 200},
        {"a chunked body",
         "POST / HTTP/1.1\r\n" + host() + json + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"a head over 16 KiB",
         "GET / HTTP/1.1\r\n" + host() + "X-Pad: " + QByteArray(16 * 1024, 'a') + "\r\n\r\n", 431},
        {"a head just under 16 KiB",
         "GET / HTTP/1.1\r\n" + host() + "X-Pad: " + QByteArray(16 * 1024 - 60, 'a') + "\r\n\r\n", 200},
        {"not HTTP", "HELLO\r\n\r\n", 400},
        {"a failing handler", "GET /fail HTTP/1.1\r\n" + host() + "\r\n", 500},
    };
    for (const Case& c : cases) {
        // Without this the count below would include requests of earlier cases.
        seen.clear();
        const QByteArray reply = request(c.request);
        EXPECT_EQ(statusOf(reply), c.status) << c.name << ": " << reply.left(200).toStdString();
        EXPECT_TRUE(reply.contains("Cache-Control: no-store")) << c.name;
        // A 500 comes from a handler that ran and threw, so it counts as handled; the other
        // refusals must leave seen empty.
        const bool handled = c.status == 200 || c.status == 500;
        EXPECT_EQ(seen.size(), handled ? 1 : 0) << c.name;
    }
    // The client gets a fixed word, not the message "boom" that the handler threw.
    EXPECT_EQ(bodyOf(request("GET /fail HTTP/1.1\r\n" + host() + "\r\n")), "Error");
}

// A head must arrive within the deadline (the body must not stall for as long); the clock is the
// server's timer source.
TEST_F(LocalServer, DropsAHeadThatStalls) {
    start();
    RawClient slow(port);
    // The blank line that ends a head is left out, so the server keeps waiting.
    slow.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // The clock may move only once the server has accepted the connection; otherwise the deadline
    // would start after the advance and not run out.
    ASSERT_TRUE(spinUntil([&] { return server->openConnections() == 1; }));
    // One millisecond short of the 10 seconds. Events are processed before the check so that an
    // early close would have time to show.
    timers.advance(std::chrono::milliseconds(9999));
    QCoreApplication::processEvents();
    EXPECT_FALSE(slow.closed());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(slow.finish(), QByteArray());
    EXPECT_EQ(server->openConnections(), 0);
    EXPECT_TRUE(seen.isEmpty());

    RawClient stalled(port);
    // The head is complete here, but just 1 of the 10 announced body bytes arrives, so it is the
    // body's deadline that has to close the connection.
    stalled.send("POST / HTTP/1.1\r\n" + host() +
                 "Content-Type: application/json\r\nContent-Length: 10\r\n\r\n{");
    ASSERT_TRUE(spinUntil([&] { return server->openConnections() == 1; }));
    timers.advance(std::chrono::milliseconds(10000));
    EXPECT_EQ(stalled.finish(), QByteArray());
    EXPECT_TRUE(seen.isEmpty());
}

// Past the cap a connection is closed unread; a slot freed is taken again.
TEST_F(LocalServer, HoldsAtMostSixteenConnections) {
    start();
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<RawClient>(port));
        // An unfinished head keeps the connection open and its slot taken.
        held.back()->send("GET / HTTP/1.1\r\n");
    }
    // All sixteen must be counted before the next client connects, or that one could still find a
    // free slot.
    ASSERT_TRUE(spinUntil([&] { return server->openConnections() == 16; }));
    RawClient extra(port);
    // A complete and valid request, so the empty reply can only be due to the cap.
    extra.send("GET / HTTP/1.1\r\n" + host() + "\r\n");
    EXPECT_EQ(extra.finish(), QByteArray());
    // The Host line and the blank line complete the first held request; its answer closes the
    // connection and frees one slot.
    held.front()->send(host() + "\r\n");
    EXPECT_EQ(statusOf(held.front()->finish()), 200);
    ASSERT_TRUE(spinUntil([&] { return server->openConnections() == 15; }));
    EXPECT_EQ(statusOf(request("GET / HTTP/1.1\r\n" + host() + "\r\n")), 200);
    // The fifteen connections still waiting for the rest of their heads are closed without an
    // answer. The loop starts at 1 because the first client has already been read to its end.
    server->close();
    for (size_t i = 1; i < held.size(); ++i)
        EXPECT_EQ(held[i]->finish(), QByteArray());
}

TEST_F(LocalServer, TakesTheFirstFreePortOfItsRange) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    LocalHttpServer s({}, nothing);
    // The ports after the taken one are usually free; the range only has to hold one.
    s.listen(taken.serverPort(), 20);
    EXPECT_GT(s.port(), int(taken.serverPort()));
    // Twenty ports counted from the taken one end at taken + 19.
    EXPECT_LE(s.port(), int(taken.serverPort()) + 19);
    LocalHttpServer none({}, nothing);
    try {
        // With one port in the range, and that one taken, there is nothing left to try, so
        // listen() has to throw and leave the server not listening.
        none.listen(taken.serverPort(), 1);
        ADD_FAILURE() << "bound a taken port";
    } catch (const ZelvError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_FALSE(none.isListening());
}

// With an identity it speaks only TLS, and the key a client sees is the one given.
TEST_F(LocalServer, SpeaksTlsWithItsIdentity) {
    TestCertificateAuthority ca;
    const LocalTlsIdentity identity = identityOf(ca.issue({u"localhost"_s}));
    LocalHttpServerOptions o;
    o.tls = identity;
    start(o);
    EXPECT_EQ(server->origin(), u"https://127.0.0.1:"_s + QString::number(port));
    RawClient tls(port, true);
    tls.send("GET /x HTTP/1.1\r\n" + host() + "\r\n");
    const QByteArray reply = tls.finish();
    EXPECT_EQ(statusOf(reply), 200) << reply.toStdString();
    // Comparing the public keys in DER form shows that the client was served the certificate
    // passed in, not some other one.
    EXPECT_EQ(tls.ssl()->peerCertificate().publicKey().toDer(), identity.certificate.publicKey().toDer());
    // Plain HTTP gets no answer.
    seen.clear();
    // statusOf() gives 0 when the reply holds no HTTP status, which is what a client speaking
    // plain HTTP to the TLS port should find.
    EXPECT_EQ(statusOf(request("GET / HTTP/1.1\r\n" + host() + "\r\n")), 0);
    EXPECT_TRUE(seen.isEmpty());
}

namespace {

// Chunks of 1 MiB, each filled with its index; counts how many were read.
class CountingStream final : public HttpBodyStream {
public:
    explicit CountingStream(int chunks) : m_chunks(chunks) {}
    QCoro::Task<std::optional<QByteArray>> next() override {
        // An empty optional ends the stream, either after the last chunk or on the first call
        // after cancel().
        if (m_cancelled || m_pulled == m_chunks) co_return std::nullopt;
        // The count rises before the chunk is handed over, so pulled() includes the chunk the
        // server is still sending.
        const int i = m_pulled++;
        co_return QByteArray(1024 * 1024, char('a' + i % 26));
    }
    void cancel() override { m_cancelled = true; }
    int pulled() const { return m_pulled; }
    bool cancelled() const { return m_cancelled; }

private:
    int m_chunks;
    int m_pulled = 0;
    bool m_cancelled = false;
};

} // namespace

TEST_F(LocalServer, StreamsABodyAsTheReaderTakesIt) {
    constexpr int kChunks = 48;
    auto stream = std::make_shared<CountingStream>(kChunks);
    server = std::make_unique<LocalHttpServer>(LocalHttpServerOptions{}, [stream](LocalHttpRequest) {
        // The stream is passed as a parameter and not captured: parameters are copied into the
        // coroutine's frame, while captures live in the lambda object, a temporary that may be
        // gone before the coroutine ends.
        return [](std::shared_ptr<CountingStream> s) -> QCoro::Task<LocalHttpResponse> {
            LocalHttpResponse r;
            r.contentType = "video/mp4";
            r.stream = s;
            co_return r;
        }(stream);
    });
    server->listen(freePort(), 1);
    port = quint16(server->port());

    QTcpSocket reader;
    // A reader that holds back: its own buffer stays small, so the kernel's fill up.
    reader.setReadBufferSize(64 * 1024);
    reader.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(reader.waitForConnected(5000));
    reader.write("GET /film HTTP/1.1\r\n" + host() + "\r\n");
    ASSERT_TRUE(spinUntil([&] { return stream->pulled() >= 2; }));
    // Up to about a second of event processing, in which a server that ignored the slow reader
    // would go on pulling chunks.
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Only what the sockets hold has been read from the source, never the whole body.
    EXPECT_LT(stream->pulled(), kChunks / 2);

    QByteArray reply;
    bool closed = false;
    QObject::connect(&reader, &QAbstractSocket::disconnected, [&] { closed = true; });
    QObject::connect(&reader, &QIODevice::readyRead, [&] { reply += reader.readAll(); });
    // Zero lifts the limit. The explicit read after it takes what is already buffered, for which
    // no further readyRead need come, and makes the socket read on.
    reader.setReadBufferSize(0);
    reply += reader.readAll();
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    reply += reader.readAll();
    EXPECT_EQ(statusOf(reply), 200);
    const QByteArray head = reply.left(reply.indexOf("\r\n\r\n"));
    // The handler set no length, so the end of the body is marked by the closing connection.
    EXPECT_FALSE(head.contains("Content-Length")) << head.toStdString();
    const QByteArray body = bodyOf(reply);
    ASSERT_EQ(body.size(), qsizetype(kChunks) * 1024 * 1024);
    EXPECT_EQ(body.front(), 'a');
    // The last chunk has index 47, and 47 % 26 is 21, so it is filled with 'v'. Together with the
    // size this shows that the body arrived up to its end.
    EXPECT_EQ(body.back(), char('a' + (kChunks - 1) % 26));
    EXPECT_EQ(stream->pulled(), kChunks);
}

TEST_F(LocalServer, StopsTheStreamWhenTheReaderLeaves) {
    auto stream = std::make_shared<CountingStream>(1000);
    server = std::make_unique<LocalHttpServer>(LocalHttpServerOptions{}, [stream](LocalHttpRequest) {
        return [](std::shared_ptr<CountingStream> s) -> QCoro::Task<LocalHttpResponse> {
            LocalHttpResponse r;
            r.stream = s;
            // The length matches the stream, 1000 chunks of 1 MiB, and must appear in the head as
            // 1048576000.
            r.contentLength = int64_t(1000) * 1024 * 1024;
            co_return r;
        }(stream);
    });
    server->listen(freePort(), 1);
    port = quint16(server->port());
    {
        QTcpSocket reader;
        reader.setReadBufferSize(64 * 1024);
        reader.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(reader.waitForConnected(5000));
        reader.write("GET /film HTTP/1.1\r\n" + host() + "\r\n");
        ASSERT_TRUE(spinUntil([&] { return stream->pulled() >= 2; }));
        ASSERT_TRUE(spinUntil([&] { return reader.bytesAvailable() > 0; }));
        // peek() leaves the data in the socket, so the reader still holds back when it leaves.
        EXPECT_TRUE(reader.peek(200).contains("Content-Length: 1048576000\r\n"));
        // abort() drops the connection at once, in the middle of the body, where a normal close
        // could wait for pending writes.
        reader.abort();
    }
    EXPECT_TRUE(spinUntil([&] { return stream->cancelled(); }));
    EXPECT_LT(stream->pulled(), 1000);
    EXPECT_TRUE(spinUntil([&] { return server->openConnections() == 0; }));
}

TEST_F(LocalServer, AnnouncesALengthWithoutABody) {
    server = std::make_unique<LocalHttpServer>(LocalHttpServerOptions{}, [](LocalHttpRequest) {
        return []() -> QCoro::Task<LocalHttpResponse> {
            LocalHttpResponse r;
            r.contentType = "application/vnd.apple.mpegurl";
            // A length with neither body nor stream, as an answer to HEAD needs: the head
            // announces 123 bytes, and the reply must end at the blank line.
            r.contentLength = 123;
            co_return r;
        }();
    });
    server->listen(freePort(), 1);
    port = quint16(server->port());
    const QByteArray reply = request("HEAD /ts/x/playlist.m3u8 HTTP/1.1\r\n" + host() + "\r\n");
    EXPECT_TRUE(reply.contains("\r\nContent-Length: 123\r\n")) << reply.toStdString();
    EXPECT_TRUE(reply.endsWith("\r\n\r\n"));
}
