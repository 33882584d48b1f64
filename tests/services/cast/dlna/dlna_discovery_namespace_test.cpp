// SSDP discovery between two network namespaces: the app searches from its LAN address, a
// renderer on the other side answers. Forged answers (a LOCATION on loopback or another host,
// a control URL elsewhere, a 2 MiB description) are dropped, and a flood of 100 renderers
// keeps 64.

#include "foundation/network/curl_http_client.h"
#include "services/cast/dlna/dlna_discovery.h"
#include "support/child_test.h"
#include "support/fake_dlna_renderer.h"
#include "support/test_lan.h"

#include <QEventLoop>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <thread>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// The address the renderers use on their side of the test LAN; forged answers are sent from it
// too, so a LOCATION naming another host stands out.
constexpr const char* kReceiver = "192.168.77.2";

// The padding comes after the service list, so a padded description has all a reader needs and is
// well formed. What rules it out is its size.
std::string rendererXml(const std::string& name, const std::string& udn, const std::string& control,
                        const std::string& padding = {}) {
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>urn:"
           "schemas-upnp-org:device:MediaRenderer:1</deviceType><friendlyName>" +
           name + "</friendlyName><UDN>" + udn +
           "</UDN><serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
           "<controlURL>" +
           control + "</controlURL></service></serviceList>" + padding + "</device></root>";
}

// The sender's address is not part of the text. It comes with the datagram, and the discovery
// holds the host in LOCATION against it.
QByteArray answerFor(const QString& location, const QString& usn) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + location.toUtf8() +
           "\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\nUSN: " + usn.toUtf8() + "\r\n\r\n";
}

} // namespace

// The receivers' side: a renderer, forged descriptions, and an SSDP responder that answers the
// first search with every answer of its mode.
TEST(FakeSsdpChild, Answers) {
    // Both child tests are compiled into the ordinary test program. Without this guard a plain run
    // would bind the SSDP port and then sit in the event loop below.
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under DlnaDiscoveryLan.*";
    // A mode other than flood or two-subnets, an unset one included, gets the set of forged
    // answers.
    const QString mode = qEnvironmentVariable("ZELV_SSDP_MODE");
    const bool flood = mode == u"flood"_s;
    const bool twoSubnets = mode == u"two-subnets"_s;
    FakeDlnaRenderer tv(kReceiver, "Living Room TV", "uuid:living-room");
    // The same renderer on the phone's second address, beyond the app's subnet.
    FakeDlnaRenderer beyond(TestLan::kOtherSubnet, "Living Room TV", "uuid:living-room", tv.port());
    // The answer from the second address needs a socket bound to that address. Sent from the main
    // socket, its sender would not match its LOCATION, and it would be dropped for that instead of
    // for its subnet.
    QUdpSocket beyondSocket;
    ASSERT_TRUE(beyondSocket.bind(QHostAddress(QString::fromLatin1(TestLan::kOtherSubnet)), 0));
    QByteArray beyondAnswer;
    httplib::Server forged;
    // The description lies on the host that answered, so it passes the check on LOCATION and is
    // fetched; only the control URL inside names another host.
    forged.Get("/elsewhere.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(rendererXml("Forged Elsewhere", "uuid:elsewhere", "http://192.168.77.9:49152/ctl"),
                        "text/xml");
    });
    forged.Get("/huge.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(rendererXml("Forged Huge", "uuid:huge", "/ctl",
                                    "<!--" + std::string(2 * 1024 * 1024, 'x') + "-->"),
                        "text/xml");
    });
    // One route serves all the flood's descriptions. The number in the path goes into name and
    // UDN, so that each counts as a renderer of its own.
    forged.Get(R"(/flood/(\d+)\.xml)", [](const httplib::Request& req, httplib::Response& res) {
        const std::string n = req.matches[1];
        res.set_content(rendererXml("Flood " + n, "uuid:flood-" + n, "/ctl"), "text/xml");
    });
    // Bound before the serving thread starts, because the port has to be known for the LOCATION of
    // the answers built below.
    const int forgedPort = forged.bind_to_any_port(kReceiver);
    ASSERT_GT(forgedPort, 0);
    std::thread serving([&] { forged.listen_after_bind(); });

    QList<QByteArray> answers;
    const QString base = u"http://%1:%2"_s.arg(QString::fromLatin1(kReceiver)).arg(forgedPort);
    const QString usn = u"uuid:living-room::urn:schemas-upnp-org:device:MediaRenderer:1"_s;
    if (twoSubnets) {
        // Sent first, from beyond; the answer from the app's own subnet follows.
        beyondAnswer = answerFor(beyond.descriptionUrl(), usn);
        answers << answerFor(tv.descriptionUrl(), usn);
    } else if (flood) {
        // For i = 7 the LOCATION ends in /flood/7.xml and the USN begins with uuid:flood-7, the
        // same id the description gives as its UDN.
        for (int i = 0; i < 100; ++i)
            answers << answerFor(base + u"/flood/%1.xml"_s.arg(i), u"uuid:flood-%1::urn:x"_s.arg(i));
    } else {
        // Five answers, the genuine one last, so it has to get through after the others. The first
        // two fail on LOCATION alone; the next two must be fetched before they can be turned down.
        answers << answerFor(u"http://127.0.0.1:%1/desc.xml"_s.arg(tv.port()), u"uuid:loopback::x"_s)
                << answerFor(u"http://192.168.77.9:%1/desc.xml"_s.arg(tv.port()), u"uuid:other-host::x"_s)
                << answerFor(base + u"/elsewhere.xml"_s, u"uuid:elsewhere::x"_s)
                << answerFor(base + u"/huge.xml"_s, u"uuid:huge::x"_s) << answerFor(tv.descriptionUrl(), usn);
    }

    QUdpSocket socket;
    ASSERT_TRUE(
        socket.bind(QHostAddress::AnyIPv4, 1900, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    // The group is joined on the named interface, so the search is heard on the test LAN whatever
    // route the system would choose.
    ASSERT_TRUE(socket.joinMulticastGroup(QHostAddress(u"239.255.255.250"_s),
                                          QNetworkInterface::interfaceFromName(u"lan0"_s)));
    // Printed only once the socket is bound and in the group, because the parent starts the app on
    // seeing it. The answer from beyond is not in the list and is added to the count by hand.
    std::printf("READY answers=%d\n", int(answers.size()) + (twoSubnets ? 1 : 0));
    // Output into a pipe is held back in a buffer, and this process does not end by itself, so
    // without the flush the parent would wait in vain.
    std::fflush(stdout);
    bool answered = false;
    QEventLoop loop;
    QObject::connect(&socket, &QUdpSocket::readyRead, &loop, [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            // Later searches get no answer, which keeps the number of answers sent equal to the
            // number announced.
            if (answered || !d.data().startsWith("M-SEARCH")) continue;
            answered = true;
            std::printf("SEARCH from %s\n%s", qPrintable(d.senderAddress().toString()), d.data().constData());
            std::fflush(stdout);
            if (!beyondAnswer.isEmpty())
                beyondSocket.writeDatagram(beyondAnswer, d.senderAddress(), quint16(d.senderPort()));
            for (const QByteArray& a : answers)
                socket.writeDatagram(a, d.senderAddress(), quint16(d.senderPort()));
        }
    });
    // The parent ends it.
    loop.exec();
    forged.stop();
    serving.join();
}

// The app's side: searches until every answer was handled and no description is pending.
TEST(DlnaDiscoveryChild, Discovers) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under DlnaDiscoveryLan.*";
    // The number the receivers' side printed, handed on by discover().
    const int expected = qEnvironmentVariableIntValue("ZELV_SSDP_EXPECT");
    DlnaDiscoveryOptions o;
    o.http = std::make_shared<CurlHttpClient>();
    DlnaDiscovery discovery(o);
    int changes = 0;
    discovery.start([&] { ++changes; });
    ASSERT_TRUE(discovery.running());
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Both conditions are needed: no fetch is pending before the first answer arrives, and the
        // last answer handled may just have started one.
        if (discovery.answersHandled() >= expected && discovery.pendingFetches() == 0) loop.quit();
    });
    poll.start(10);
    loop.exec();
    // One line for each renderer, as name, id and control URL; the parent's tests search for these
    // lines as text.
    for (const DlnaRenderer& r : discovery.renderers())
        std::printf("RENDERER %s|%s|%s\n", qPrintable(r.name), qPrintable(r.id),
                    qPrintable(r.controlUrl.toString()));
    // Printed last, as the parent takes COUNT= as the sign that the renderer lines are out.
    std::printf("COUNT=%d CHANGES=%d\n", int(discovery.renderers().size()), changes);
    std::fflush(stdout);
}

namespace {

struct DiscoveryRun {
    QString receiverOutput;
    QString appOutput;
};

// Runs both children and returns what they printed, or nothing if one did not get going. The
// receivers' side must be listening first: an earlier search would go unheard, and the app needs
// the count from its READY line.
std::optional<DiscoveryRun> discover(const TestLan& lan, const QString& mode) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ZELV_SSDP_MODE"_s, mode);
    ChildTest receiver(u"FakeSsdpChild.Answers"_s, env, lan.phoneLauncher());
    if (!receiver.started() || !receiver.waitForOutput("READY answers=")) return std::nullopt;
    receiver.waitForOutput("\n");
    // Five in forged mode, 100 in flood mode and two with two subnets. Taken from the output, so a
    // new forged answer needs no change here.
    const QString count = QRegularExpression(u"answers=(\\d+)"_s).match(receiver.outputText()).captured(1);
    env.insert(u"ZELV_SSDP_EXPECT"_s, count);
    ChildTest app(u"DlnaDiscoveryChild.Discovers"_s, env, lan.tvLauncher());
    if (!app.started()) return std::nullopt;
    app.waitForOutput("COUNT=");
    app.finish();
    // The two children write independently, so the app can be done before the printed search has
    // arrived. The first LAN test checks these headers.
    receiver.waitForOutput("MX: 2\r\nST: ");
    return DiscoveryRun{receiver.outputText(), app.outputText()};
}

} // namespace

TEST(DlnaDiscoveryLan, FindsTheRendererAndDropsForgedAnswers) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    const std::optional<DiscoveryRun> run = discover(lan, u"forged"_s);
    ASSERT_TRUE(run);
    // The search left from the LAN address, for renderers, as SSDP words it.
    EXPECT_TRUE(run->receiverOutput.contains(u"SEARCH from 192.168.77.1"_s))
        << run->receiverOutput.toStdString();
    EXPECT_TRUE(run->receiverOutput.contains(u"M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                                             u"MAN: \"ssdp:discover\"\r\nMX: 2\r\nST: "_s));
    const QString out = run->appOutput;
    EXPECT_TRUE(out.contains(u"RENDERER Living Room TV|uuid:living-room|http://192.168.77.2:"_s))
        << out.toStdString();
    // A single change shows that no forged renderer was listed for a while and then removed.
    EXPECT_TRUE(out.contains(u"COUNT=1 CHANGES=1"_s)) << out.toStdString();
    // This covers the two forged descriptions, whose names start with that word. The two answers
    // with a wrong LOCATION point at a description of the genuine name, so the count and the
    // control URL above speak for them.
    EXPECT_FALSE(out.contains(u"Forged"_s)) << out.toStdString();
}

// Rygel answers from every address of its interface, here first from beyond the app's subnet;
// the proxy would refuse the renderer there, so only its address on this subnet is kept.
TEST(DlnaDiscoveryLan, KeepsARendererOnlyAtItsAddressOnTheAppsSubnet) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    const std::optional<DiscoveryRun> run = discover(lan, u"two-subnets"_s);
    ASSERT_TRUE(run);
    const QString out = run->appOutput;
    EXPECT_TRUE(out.contains(u"RENDERER Living Room TV|uuid:living-room|http://192.168.77.2:"_s))
        << out.toStdString();
    // Both answers carry the same USN, so a count of one would also come out if the wrong address
    // had won; the checks on the control URL tell them apart.
    EXPECT_TRUE(out.contains(u"COUNT=1 CHANGES=1"_s)) << out.toStdString();
    EXPECT_FALSE(out.contains(u"192.168.78.2"_s)) << out.toStdString();
}

TEST(DlnaDiscoveryLan, KeepsAtMost64Renderers) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    const std::optional<DiscoveryRun> run = discover(lan, u"flood"_s);
    ASSERT_TRUE(run);
    // 36 of the 100 are turned away without a notification. An entry that was pushed out for a
    // newer one would raise CHANGES above 64.
    EXPECT_TRUE(run->appOutput.contains(u"COUNT=64 CHANGES=64"_s)) << run->appOutput.toStdString();
}
