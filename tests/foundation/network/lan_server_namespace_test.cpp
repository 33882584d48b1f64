// The LAN form of the local HTTP server between two network namespaces: it publishes the LAN
// address (not a container's or a VPN's), listens only there, serves its subnet and refuses
// a peer of another subnet, checks Host, type, Origin and sizes as a phone's curl sees them.

#include "foundation/network/lan_address.h"
#include "foundation/network/local_http_server.h"
#include "support/child_test.h"
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// The flag behind quit is declared before the server in the child test, so it outlives the server
// and the handler that writes to it.
QCoro::Task<LocalHttpResponse> echo(LocalHttpRequest r, bool* quit) {
    if (r.path == u"/quit"_s) *quit = true;
    co_return LocalHttpResponse::json(200, "{\"peer\":\"" + r.peer.toString().toUtf8() + "\"}");
}

} // namespace

// Runs inside the television's namespace: serves until asked to stop.
TEST(LanServerChild, Serves) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under LanServer.ServesItsSubnetOnly";
    const std::optional<LanAddress> lan = currentLanAddress();
    ASSERT_TRUE(lan.has_value());
    std::printf("LAN=%s/%d@%s\n", qPrintable(lan->text()), lan->prefixLength, qPrintable(lan->interfaceName));
    bool quit = false;
    LocalHttpServerOptions o;
    o.address = *lan;
    LocalHttpServer server(o, [&quit](LocalHttpRequest r) { return echo(std::move(r), &quit); });
    // Twenty ports may be tried, 19390 to 19409, so the parent can't assume the first one and
    // reads the bound port from the output.
    server.listen(19390, 20);
    std::printf("PORT=%d\n", server.port());
    // Stdout to a pipe is block-buffered. Without the flush both lines would stay in the child
    // while its loop runs, and the parent would wait for PORT= in vain.
    std::fflush(stdout);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The handler just raises the flag; the loop is ended from this timer, up to about 10 ms
        // later, and not from inside a request.
        if (quit) loop.quit();
    });
    poll.start(10);
    // The parent ends it with /quit; it is killed if the parent goes away first.
    loop.exec();
}

TEST(LanServer, ServesItsSubnetOnly) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    if (QStandardPaths::findExecutable(u"curl"_s).isEmpty()) GTEST_SKIP() << "skipped: needs curl";
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    ChildTest tv(u"LanServerChild.Serves"_s, QProcessEnvironment::systemEnvironment(), lan.tvLauncher());
    ASSERT_TRUE(tv.started());
    ASSERT_TRUE(tv.waitForOutput("PORT=")) << tv.outputText().toStdString();
    tv.waitForOutput("\n");
    const QString out = tv.outputText();
    EXPECT_TRUE(out.contains(u"LAN=192.168.77.1/24@lan0"_s)) << out.toStdString();
    const QString port = QRegularExpression(u"PORT=(\\d+)"_s).match(out).captured(1);
    ASSERT_FALSE(port.isEmpty());
    const QString base = u"http://192.168.77.1:"_s + port;

    QTemporaryFile big;
    ASSERT_TRUE(big.open());
    // One byte past the limit, 4194305 bytes, so the 413 case tests the boundary itself.
    big.write(QByteArray(4 * 1024 * 1024 + 1, ' '));
    // curl is another process and opens the file by name, so the bytes must have left Qt's write
    // buffer first.
    big.flush();
    struct Case {
        const char* name;
        QStringList args;
        // Kept as text because it is compared with what curl prints; curl writes 000 when it got
        // no HTTP response at all.
        QString status;
    };
    const QString json = u"Content-Type: application/json"_s;
    // An empty "Expect:" stops curl from asking for a 100 Continue before the large upload. The
    // padding of 17000 characters alone exceeds the head limit of 16384 bytes.
    const QList<Case> cases = {
        {"a LAN peer", {base + u"/"_s}, u"200"_s},
        {"a peer of another subnet on the same wire",
         {u"--interface"_s, u"192.168.78.2"_s, base + u"/"_s},
         u"000"_s},
        {"a foreign Host", {u"-H"_s, u"Host: attacker.test"_s, base + u"/"_s}, u"421"_s},
        {"Host 127.0.0.1", {u"-H"_s, u"Host: 127.0.0.1"_s, base + u"/"_s}, u"200"_s},
        {"a JSON post", {u"-H"_s, json, u"--data"_s, u"{}"_s, base + u"/api"_s}, u"200"_s},
        {"a plain-text post",
         {u"-H"_s, u"Content-Type: text/plain"_s, u"--data"_s, u"{}"_s, base + u"/api"_s},
         u"403"_s},
        {"a foreign Origin",
         {u"-H"_s, json, u"-H"_s, u"Origin: http://attacker.test"_s, u"--data"_s, u"{}"_s, base + u"/api"_s},
         u"403"_s},
        {"its own Origin",
         {u"-H"_s, json, u"-H"_s, u"Origin: "_s + base, u"--data"_s, u"{}"_s, base + u"/api"_s},
         u"200"_s},
        {"a body over 4 MiB",
         {u"-H"_s, json, u"-H"_s, u"Expect:"_s, u"--data-binary"_s, u"@"_s + big.fileName(),
          base + u"/api"_s},
         u"413"_s},
        {"a head over 16 KiB", {u"-H"_s, u"X-Pad: "_s + QString(17000, u'a'), base + u"/"_s}, u"431"_s},
    };
    for (const Case& c : cases) {
        // The body goes to /dev/null, so the output is the three digits of the status and can be
        // compared whole.
        const QByteArray status =
            lan.runOnPhone(QStringList{u"curl"_s, u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s,
                                       u"%{http_code}"_s, u"--max-time"_s, u"20"_s} +
                           c.args);
        EXPECT_EQ(QString::fromLatin1(status), c.status) << c.name;
    }
    // It listens on the LAN address alone: loopback on the television itself finds no listener.
    int code = 0;
    // The exit code tells a refusal (7) from a connection that hangs until --max-time (28).
    lan.runOnTv({u"curl"_s, u"-s"_s, u"--max-time"_s, u"20"_s, u"http://127.0.0.1:"_s + port + u"/"_s},
                &code);
    EXPECT_EQ(code, 7) << "curl's exit code for a refused connection";
    // This has to be the last request, as it ends the child's loop. It carries the JSON type
    // because a post without it is refused before the handler could see /quit.
    lan.runOnPhone({u"curl"_s, u"-s"_s, u"-H"_s, json, u"--data"_s, u"{}"_s, base + u"/quit"_s});
    EXPECT_EQ(tv.finish(), 0) << tv.outputText().toStdString();
}
