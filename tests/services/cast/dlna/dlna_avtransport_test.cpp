// The AV transport actions against a renderer the test runs on 127.0.0.1.

#include "foundation/network/curl_http_client.h"
#include "services/cast/dlna/dlna_avtransport.h"
#include "services/cast/dlna/dlna_discovery.h"
#include "support/coro_test.h"
#include "support/fake_dlna_renderer.h"
#include "support/raw_http_client.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The control URL carries the port the fake listens on, so the result is of use only while that
// fake is alive.
DlnaRenderer rendererOf(const FakeDlnaRenderer& fake) {
    return DlnaRenderer{u"uuid:fake-renderer"_s, u"Living Room TV"_s,
                        QUrl(u"http://127.0.0.1:%1/upnp/control/AVTransport"_s.arg(fake.port())),
                        u"urn:schemas-upnp-org:service:AVTransport:1"_s};
}

// The ampersand in the URL and the angle brackets in the title are there on purpose: the tests
// below check that they are escaped on the way out and that the fake reads the plain URL back.
CastRequest film(std::chrono::milliseconds start, bool live = false) {
    CastRequest r;
    r.url = u"http://192.168.1.5:8000/u/abc/v.mp4?a=1&b=2"_s;
    r.title = u"Film <1>"_s;
    r.subtitle = u"A story"_s;
    r.start = start;
    r.live = live;
    return r;
}

} // namespace

TEST(DlnaAvTransport, LoadsPlaysAndSeeksOnlyWhenItShould) {
    struct Case {
        const char* name;
        CastRequest request;
        std::vector<std::string> actions;
    };
    // Seek goes out only for a start past zero on a stream that is not live: 90 s gives three
    // actions, while 0 s, or 90 s on a live stream, gives two.
    const Case cases[] = {
        {"a film from its middle", film(90s), {"SetAVTransportURI", "Play", "Seek"}},
        {"a film from the start", film(0s), {"SetAVTransportURI", "Play"}},
        {"a live stream", film(90s, true), {"SetAVTransportURI", "Play"}},
    };
    for (const Case& c : cases) {
        // A new fake for each case, because it keeps a list of the actions it got and the
        // comparison is with the whole list.
        FakeDlnaRenderer fake;
        DlnaAvTransport av(std::make_shared<CurlHttpClient>());
        runTask(av.load(rendererOf(fake), c.request));
        EXPECT_EQ(fake.actionNames(), c.actions) << c.name;
        EXPECT_EQ(fake.state(), "PLAYING") << c.name;
        EXPECT_EQ(fake.uri(), "http://192.168.1.5:8000/u/abc/v.mp4?a=1&b=2") << c.name;
    }
}

TEST(DlnaAvTransport, SendsSoapWithItsHeadersAndDoubleEscapedMetadata) {
    FakeDlnaRenderer fake;
    DlnaAvTransport av(std::make_shared<CurlHttpClient>());
    runTask(av.load(rendererOf(fake), film(3725s)));
    const auto actions = fake.actions();
    // An ASSERT, since the lines below index up to actions[2]; the third action exists because the
    // film starts past zero.
    ASSERT_EQ(actions.size(), 3u);
    // The double quotes are part of the header's value, around the service type, a hash sign and
    // the action name.
    EXPECT_EQ(actions[0].soapAction, "\"urn:schemas-upnp-org:service:AVTransport:1#SetAVTransportURI\"");
    EXPECT_EQ(actions[0].contentType, "text/xml; charset=\"utf-8\"");
    // The DIDL-Lite is escaped inside CurrentURIMetaData: its own escapes read twice.
    EXPECT_NE(actions[0].body.find("<CurrentURIMetaData>&lt;DIDL-Lite"), std::string::npos);
    // The title Film <1> is escaped once for the DIDL-Lite, giving &lt;1&gt;, and again when that
    // text goes into the SOAP argument, where each & turns into &amp;.
    EXPECT_NE(actions[0].body.find("Film &amp;lt;1&amp;gt;"), std::string::npos);
    EXPECT_NE(actions[1].body.find("<InstanceID>0</InstanceID><Speed>1</Speed>"), std::string::npos);
    // 3725 s is 3600 + 120 + 5, so the target reads one hour, two minutes and five seconds.
    EXPECT_NE(actions[2].body.find("<Unit>REL_TIME</Unit><Target>01:02:05</Target>"), std::string::npos);
}

TEST(DlnaAvTransport, RefusalsFailWithTheActionAndStatus) {
    FakeDlnaRenderer fake;
    DlnaAvTransport av(std::make_shared<CurlHttpClient>());
    // A renderer that refuses Seek right after Play still counts as loaded.
    fake.refuse("Seek", 500);
    // Coming back without an exception is the check here: load swallows the failed Seek, as the
    // film already plays, only from its start.
    runTask(av.load(rendererOf(fake), film(60s)));
    EXPECT_EQ(fake.state(), "PLAYING");

    // The refusal of Seek still stands, but the next film starts at zero and sends no Seek, so
    // Play is the action that fails.
    fake.refuse("Play", 500);
    try {
        runTask(av.load(rendererOf(fake), film(0s)));
        ADD_FAILURE() << "a refused Play loads nothing";
    } catch (const std::exception& e) {
        // The cast service puts its own prefix before this text and shows it to the user, so a
        // change in the wording also breaks the error texts checked in its tests.
        EXPECT_STREQ(e.what(), "DLNA Play failed (500)");
    }
}

TEST(DlnaAvTransport, DrivesAndReadsTheTransport) {
    FakeDlnaRenderer fake;
    DlnaAvTransport av(std::make_shared<CurlHttpClient>());
    const DlnaRenderer r = rendererOf(fake);
    // Loaded from zero, so the 60 s read further down can only stem from the seek.
    runTask(av.load(r, film(0s)));
    EXPECT_EQ(runTask(av.transportState(r)).state, u"PLAYING"_s);
    runTask(av.pause(r));
    runTask(av.seek(r, 60s));
    const DlnaTransportState paused = runTask(av.transportState(r));
    EXPECT_EQ(paused.state, u"PAUSED_PLAYBACK"_s);
    EXPECT_EQ(paused.position, 60s);
    // film() sets no duration here; the two hours are what the fake reports.
    EXPECT_EQ(paused.duration, 2h);
    runTask(av.play(r));
    runTask(av.stop(r));
    EXPECT_EQ(fake.state(), "STOPPED");
}

TEST(DlnaAvTransport, AnUnreachableRendererFails) {
    int port = 0;
    {
        // The fake lives just long enough to lend a port number. After the block the port is given
        // up, so the stop below finds nobody listening.
        FakeDlnaRenderer gone;
        port = gone.port();
    }
    DlnaAvTransport av(std::make_shared<CurlHttpClient>());
    DlnaRenderer r{u"x"_s, u"x"_s, QUrl(u"http://127.0.0.1:%1/ctl"_s.arg(port)), u"urn:x"_s};
    EXPECT_THROW(runTask(av.stop(r)), std::exception);
}

TEST(DlnaDiscovery, DropsAnswersThatPointAwayFromTheirSender) {
    FakeDlnaRenderer fake;
    DlnaDiscoveryOptions o;
    o.http = std::make_shared<CurlHttpClient>();
    o.lanAddress = [] { return std::optional<LanAddress>(); };
    // handleAnswer is called directly in this test, so the answers are examined even though the
    // search never starts.
    DlnaDiscovery discovery(o);
    int changes = 0;
    // Without a LAN address there is nothing to search on.
    discovery.start([&] { ++changes; });
    EXPECT_FALSE(discovery.running());
    const QByteArray toLoopback =
        "HTTP/1.1 200 OK\r\nLOCATION: " + fake.descriptionUrl().toUtf8() + "\r\nUSN: a\r\n\r\n";
    // From loopback itself, and from a LAN host naming this machine's loopback.
    discovery.handleAnswer(toLoopback, QHostAddress(u"127.0.0.1"_s));
    discovery.handleAnswer(toLoopback, QHostAddress(u"192.168.1.9"_s));
    // A public sender, and a LAN sender naming another LAN host.
    discovery.handleAnswer("HTTP/1.1 200 OK\r\nLOCATION: http://8.8.8.8/d.xml\r\n\r\n",
                           QHostAddress(u"8.8.8.8"_s));
    discovery.handleAnswer("HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.10/d.xml\r\n\r\n",
                           QHostAddress(u"192.168.1.9"_s));
    // A LAN sender, but no LOCATION header, so there is nothing to fetch.
    discovery.handleAnswer("HTTP/1.1 200 OK\r\nST: x\r\n\r\n", QHostAddress(u"192.168.1.9"_s));
    // Lets queued events run first, so that a change reported late would still be counted by the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.actions().empty());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(discovery.renderers().isEmpty());
}

// A renderer started again listens on another port and answers under the same USN: its new
// description replaces the old one; the same answer again fetches nothing.
TEST(DlnaDiscovery, ARendererThatMovedPortIsReadAgain) {
    auto before = std::make_unique<FakeDlnaRenderer>("127.0.0.1", "Living Room TV", "uuid:tv");
    DlnaDiscoveryOptions o;
    o.http = std::make_shared<CurlHttpClient>();
    // Loopback takes the place of the LAN here, which lets the discovery start and accept answers
    // sent from loopback.
    o.lanAddress = [] { return std::optional(LanAddress::loopback()); };
    DlnaDiscovery discovery(o);
    int changes = 0;
    discovery.start([&] { ++changes; });
    ASSERT_TRUE(discovery.running());
    // The part of the USN before the double colon equals the UDN of both fakes, so old and new
    // count as the same renderer.
    const auto answer = [](const FakeDlnaRenderer& tv) -> QByteArray {
        return "HTTP/1.1 200 OK\r\nLOCATION: " + tv.descriptionUrl().toUtf8() +
               "\r\nUSN: uuid:tv::urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n";
    };
    const QHostAddress loopback(u"127.0.0.1"_s);
    discovery.handleAnswer(answer(*before), loopback);
    // The description is fetched in the background; the count goes up once it has been read and
    // the renderer is listed.
    ASSERT_TRUE(spinUntil([&] { return changes == 1; }));
    EXPECT_EQ(discovery.renderer(u"uuid:tv"_s)->controlUrl.port(), before->port());
    discovery.handleAnswer(answer(*before), loopback);
    // Read straight after the repeated answer, with no event loop run in between, so a fetch that
    // had been started would still be pending.
    EXPECT_EQ(discovery.pendingFetches(), 0);

    // Started while the first fake still holds its port, so the two ports differ and the LOCATION
    // really changes.
    FakeDlnaRenderer after("127.0.0.1", "Living Room TV", "uuid:tv");
    before.reset();
    discovery.handleAnswer(answer(after), loopback);
    ASSERT_TRUE(spinUntil([&] { return changes == 2; }));
    // One entry, not two: the new description takes the place of the old one under the same id,
    // and the move counts as a change.
    EXPECT_EQ(discovery.renderers().size(), 1);
    EXPECT_EQ(discovery.renderer(u"uuid:tv"_s)->controlUrl.port(), after.port());
}
