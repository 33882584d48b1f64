// The cast service on one machine: a renderer the test runs on 127.0.0.1 answers the search
// (sent to the discovery's socket), and the service casts to it, follows what it reports,
// drives it and stops it; the refusals and failures read as the screens show them.

#include "foundation/async/timer_source.h"
#include "foundation/network/curl_http_client.h"
#include "services/cast/lan_cast_service.h"
#include "support/coro_test.h"
#include "support/fake_dlna_renderer.h"
#include "support/log_capture.h"
#include "support/raw_http_client.h"
#include "support/test_servers.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

#include <mutex>

using namespace zelv;
using namespace zelv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The default URL is on the LAN, so a renderer can fetch it by itself. The duration matters for
// AirPlay, whose start position is sent as a share of it.
CastRequest film(const QString& url = u"http://192.168.1.20:8096/film.mp4"_s) {
    CastRequest r;
    r.url = url;
    r.title = u"Film"_s;
    r.duration = 2h;
    return r;
}

// Lets a test start a cast and leave it waiting while it does something else. The result stays
// empty until the cast has ended, and both the service and the result must outlive the task.
QCoro::Task<> castInto(LanCastService& cast, CastTarget target, std::optional<bool>* result) {
    *result = co_await cast.castMedia(film(), target);
}

// The sockets are real, but the timers belong to the test, so a test that needs another round of
// polling advances them by kPollInterval.
class CastServiceLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        LanCastServiceOptions o;
        o.timers = &timers;
        o.lanAddress = [] { return std::optional(LanAddress::loopback()); };
        cast = std::make_unique<LanCastService>(o);
        cast->setListener(this, [this] { ++notifications; });
    }
    // The discovery test has already disposed of the service when this runs, so dispose must bear
    // being called twice.
    void TearDown() override { cast->dispose(); }

    // The renderer answers the search at the discovery's socket.
    CastTarget discover(const FakeDlnaRenderer& renderer, const QString& usn) {
        // Starts are counted by the service, so a test that finds two renderers must not start
        // again for the second.
        if (!cast->discovering()) cast->startDiscovery();
        // The wait below is for the list to grow, so each call needs a renderer that is not listed
        // yet.
        const qsizetype before = cast->devices().size();
        QUdpSocket answer;
        answer.bind(QHostAddress::LocalHost, 0);
        // Sent straight to the discovery's own port, where a renderer's reply to the search would
        // arrive. It leaves from loopback, which matches the host in LOCATION.
        answer.writeDatagram("HTTP/1.1 200 OK\r\nLOCATION: " + renderer.descriptionUrl().toUtf8() +
                                 "\r\nUSN: " + usn.toUtf8() + "\r\n\r\n",
                             QHostAddress::LocalHost, quint16(cast->dlna().port()));
        EXPECT_TRUE(spinUntil([&] { return cast->devices().size() > before; }));
        // The id is the USN up to the double colon: uuid:tv::x gives uuid:tv. It must equal the
        // UDN of the fake for the target to be found.
        for (const CastTarget& t : cast->devices())
            if (t.id == usn.section(u"::"_s, 0, 0)) return t;
        return {};
    }

    // The order matters: the timers are built on the clock and the service holds a pointer to the
    // timers. Members are destroyed from the last to the first, so the service goes before what it
    // uses.
    FakeClock clock;
    FakeTimerSource timers{clock};
    std::unique_ptr<LanCastService> cast;
    int notifications = 0;
};

} // namespace

TEST_F(CastServiceLoopback, CastsFollowsDrivesAndStops) {
    FakeDlnaRenderer tv("127.0.0.1", "Living Room TV", "uuid:tv");
    const CastTarget target = discover(tv, u"uuid:tv::urn:schemas-upnp-org:device:MediaRenderer:1"_s);
    EXPECT_EQ(target, (CastTarget{u"uuid:tv"_s, u"Living Room TV"_s, CastProtocol::dlna}));
    EXPECT_EQ(target.name, u"Living Room TV"_s);

    // A LAN URL goes to the renderer as it is.
    ASSERT_TRUE(runTask(cast->castMedia(film(), target))) << cast->lastError().value_or(u"-"_s).toStdString();
    // The renderer can reach the film itself, so nothing has to be passed on by this machine.
    EXPECT_FALSE(cast->proxy().running());
    EXPECT_EQ(tv.uri(), "http://192.168.1.20:8096/film.mp4");
    EXPECT_TRUE(cast->castingActive());
    EXPECT_EQ(cast->deviceName(), u"Living Room TV"_s);
    EXPECT_EQ(cast->preferredTarget(), target);
    // Playing once the renderer says so.
    ASSERT_TRUE(spinUntil([&] { return cast->receiverPlaying(); }));
    EXPECT_EQ(runTask(cast->waitForPlaybackOrError(false)), std::nullopt);
    EXPECT_EQ(cast->receiverDuration(), 2h);

    runTask(cast->playOrPause());
    EXPECT_EQ(tv.state(), "PAUSED_PLAYBACK");
    // The service shows the pause as soon as the command is done, without the timers being
    // advanced to the next poll.
    EXPECT_FALSE(cast->receiverPlaying());
    runTask(cast->seek(60s));
    EXPECT_EQ(tv.position(), "00:01:00");
    EXPECT_EQ(cast->receiverPosition(), 60s);
    // The same call now sends Play, because it goes by what the service last knew of the receiver.
    runTask(cast->playOrPause());
    EXPECT_EQ(tv.state(), "PLAYING");
    EXPECT_TRUE(cast->receiverPlaying());

    runTask(cast->stop());
    EXPECT_EQ(tv.state(), "STOPPED");
    EXPECT_FALSE(cast->castingActive());
    EXPECT_FALSE(cast->activeTarget());
    // A stop asked for by the user forgets the choice as well, unlike a cast that ends because its
    // renderer is gone.
    EXPECT_FALSE(cast->preferredTarget());
    EXPECT_GT(notifications, 0);
}

// A poll out when the pause goes may answer from before it (Rygel's answer to Pause even comes
// before its transport has paused): that answer is dropped, and a poll after the pause reads
// the renderer afresh.
TEST_F(CastServiceLoopback, APollFromBeforeAPauseDoesNotUndoIt) {
    FakeDlnaRenderer tv("127.0.0.1", "Living Room TV", "uuid:tv");
    const CastTarget target = discover(tv, u"uuid:tv::urn:schemas-upnp-org:device:MediaRenderer:1"_s);
    ASSERT_TRUE(runTask(cast->castMedia(film(), target)));
    // No poll may be out at this point, or the counts of waiting requests below would be off by
    // one.
    ASSERT_TRUE(spinUntil([&] { return cast->receiverPlaying() && cast->pollsOut() == 0; }));
    // From here on the fake keeps its answers back, which makes it possible to line up a poll and
    // a pause in a known order.
    tv.hold(true);
    timers.advance(LanCastService::kPollInterval);
    ASSERT_TRUE(spinUntil([&] { return tv.waiting() == 1; }));
    bool paused = false;
    // The lambda captures nothing and takes references as parameters, because captures would be
    // gone with the temporary lambda once the coroutine is suspended. The task is not kept, so the
    // flag tells when it has finished.
    [](LanCastService& c, bool& done) -> QCoro::Task<> {
        co_await c.playOrPause();
        done = true;
    }(*cast, paused);
    // The poll and the pause are now both waiting, and the poll is the older one.
    ASSERT_TRUE(spinUntil([&] { return tv.waiting() == 2; }));
    tv.hold(false);
    // Waiting for both makes sure that the late answer to the poll has had its chance to undo the
    // pause.
    ASSERT_TRUE(spinUntil([&] { return paused && cast->pollsOut() == 0; }));
    EXPECT_EQ(tv.state(), "PAUSED_PLAYBACK");
    EXPECT_FALSE(cast->receiverPlaying());
}

TEST_F(CastServiceLoopback, RefusesWithTheTextsTheScreensShow) {
    FakeDlnaRenderer tv("127.0.0.1", "TV", "uuid:tv");
    const CastTarget target = discover(tv, u"uuid:tv::x"_s);
    struct Case {
        const char* name;
        CastRequest request;
        std::optional<CastTarget> target;
        QString error;
    };
    // A bad scheme is refused even when the target is good, and a cast without a target reads the
    // same as one to a Google Cast device. A DLNA target must still be in the list of found
    // devices.
    const Case cases[] = {
        {"an rtsp stream", film(u"rtsp://192.168.1.20/live"_s), target,
         u"This stream cannot be cast (need an HTTP URL)"_s},
        {"no receiver chosen", film(), std::nullopt, u"Google Cast is only available on Android."_s},
        {"a Google Cast target", film(), CastTarget{u"route"_s, u"Chromecast"_s, CastProtocol::chromecast},
         u"Google Cast is only available on Android."_s},
        {"a renderer that left", film(), CastTarget{u"uuid:gone"_s, u"Gone"_s, CastProtocol::dlna},
         u"That DLNA device is no longer on the network."_s},
        // On loopback alone there is no address a television could reach this machine on.
        {"a loopback stream without a LAN", film(u"http://127.0.0.1:9/film.mp4"_s), target,
         u"DLNA failed: Phone has no Wi\u2011Fi address to share this stream."_s},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(runTask(cast->castMedia(c.request, c.target))) << c.name;
        EXPECT_EQ(cast->lastError(), c.error) << c.name;
        EXPECT_FALSE(cast->castingActive()) << c.name;
    }
    // Each of the refusals above comes before the first SOAP request, so the renderer has noticed
    // nothing.
    EXPECT_TRUE(tv.actions().empty());

    // This failure comes from the renderer, so the text is the transport's message behind the
    // service's prefix.
    tv.refuse("Play", 500);
    EXPECT_FALSE(runTask(cast->castMedia(film(), target)));
    EXPECT_EQ(cast->lastError(), u"DLNA failed: DLNA Play failed (500)"_s);
    // The failed cast stays readable: waiting for playback gives the stored error back at once
    // instead of waiting for a poll.
    EXPECT_EQ(runTask(cast->waitForPlaybackOrError(false)), u"DLNA failed: DLNA Play failed (500)"_s);
    EXPECT_FALSE(cast->castingActive());
}

TEST_F(CastServiceLoopback, ALaterCastSupersedesAnEarlierOne) {
    FakeDlnaRenderer slow("127.0.0.1", "Bedroom", "uuid:slow");
    FakeDlnaRenderer quick("127.0.0.1", "Kitchen", "uuid:quick");
    const CastTarget first = discover(slow, u"uuid:slow::x"_s);
    const CastTarget second = discover(quick, u"uuid:quick::x"_s);
    // Sorted by name.
    ASSERT_EQ(cast->devices().size(), 2);
    EXPECT_EQ(cast->devices()[0].name, u"Bedroom"_s);

    // Keeps the first cast stuck at its first request, so the second one can overtake it.
    slow.hold(true);
    std::optional<bool> firstResult;
    // The coroutine runs at once up to its first wait, so the first cast is under way before the
    // second begins. The task is kept, to be waited for later.
    QCoro::Task<> earlier = castInto(*cast, first, &firstResult);
    EXPECT_TRUE(runTask(cast->castMedia(film(), second)));
    slow.hold(false);
    runTask(std::move(earlier));
    // The overtaken cast ends with false and leaves the newer session alone. An empty value would
    // mean that it never ended.
    EXPECT_EQ(firstResult, false);
    EXPECT_EQ(cast->activeTarget(), second);
    EXPECT_EQ(cast->deviceName(), u"Kitchen"_s);
}

TEST_F(CastServiceLoopback, EndsTheCastAfterThreeFailedPolls) {
    auto tv = std::make_unique<FakeDlnaRenderer>("127.0.0.1", "TV", "uuid:tv");
    const CastTarget target = discover(*tv, u"uuid:tv::x"_s);
    ASSERT_TRUE(runTask(cast->castMedia(film(), target)));
    ASSERT_TRUE(spinUntil([&] { return cast->receiverPlaying(); }));
    // With the fake gone, its port no longer answers and each further poll fails.
    tv.reset();
    EXPECT_TRUE(spinUntil([&] {
        // Advanced again on each turn, since a failed poll has to come back over the real socket
        // before the next one can be counted. One long step at the start would not do.
        timers.advance(LanCastService::kPollInterval);
        return !cast->castingActive();
    }));
    EXPECT_FALSE(cast->receiverPlaying());
    // The choice stays for the next cast.
    EXPECT_EQ(cast->preferredTarget(), target);
}

TEST_F(CastServiceLoopback, CountsDiscovery) {
    cast->startDiscovery();
    cast->startDiscovery();
    // Two starts and one stop leave one user, so the search, its socket and the multicast lock
    // stay.
    cast->stopDiscovery();
    EXPECT_TRUE(cast->discovering());
    EXPECT_TRUE(cast->dlna().running());
    EXPECT_TRUE(cast->multicastLock().held());
    cast->stopDiscovery();
    EXPECT_FALSE(cast->discovering());
    EXPECT_FALSE(cast->dlna().running());
    EXPECT_FALSE(cast->multicastLock().held());
    // One stop too many must not take the count below zero, or the start that follows would only
    // bring it back to zero and leave the discovery off.
    cast->stopDiscovery();
    cast->startDiscovery();
    EXPECT_TRUE(cast->discovering());
    EXPECT_TRUE(cast->multicastLock().held());
    // Disposed, the service lets it go.
    cast->dispose();
    EXPECT_FALSE(cast->multicastLock().held());
}

namespace {

// An AirPlay receiver's control port on 127.0.0.1 that plays what it is given.
class FakeAirPlay {
public:
    FakeAirPlay() {
        // The handlers run on the server's threads while the test reads from its own, so rate and
        // seen are touched only under the mutex.
        const auto record = [this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex);
            std::string line = req.path;
            // A request for /rate with the value 0.000000 is noted as /rate?value=0.000000; for
            // /play the body follows after a blank.
            for (const auto& [k, v] : req.params)
                line += "?" + k + "=" + v;
            if (req.path == "/play") {
                line += " " + req.body;
                rate = 1;
            }
            // A comparison of texts, so it relies on the sender writing the number with six
            // decimals; any other value counts as playing.
            if (req.path == "/rate") rate = req.get_param_value("value") == "0.000000" ? 0 : 1;
            if (req.path == "/stop") rate = 0;
            seen.push_back(line);
        };
        for (const char* path : {"/play", "/rate", "/scrub", "/stop"})
            server.routes().Post(path, record);
        // These requests are not noted in seen, so the number of polls has no influence on the
        // list the test compares. Position and duration are fixed at 30 minutes and two hours.
        server.routes().Get("/playback-info", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.set_content(
                "<plist><dict><key>duration</key><real>7200</real><key>position</key><real>1800</real>"
                "<key>rate</key><real>" +
                    std::to_string(rate) + "</real><key>readyToPlay</key><true/></dict></plist>",
                "text/x-apple-plist+xml");
        });
        server.start();
    }
    // Hands out a copy, so the caller can go through it without holding the mutex.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    test::LocalHttpServer server;
    std::mutex mutex;
    std::vector<std::string> seen;
    int rate = 0;
};

} // namespace

TEST_F(CastServiceLoopback, CastsToAirPlayAfterStoppingADlnaCast) {
    FakeDlnaRenderer renderer("127.0.0.1", "Living Room TV", "uuid:tv");
    const CastTarget dlna = discover(renderer, u"uuid:tv::x"_s);
    FakeAirPlay box;
    // Service names arrive in DNS notation, where \032 is a blank: Bedroom\032TV with its service
    // suffix is listed as Bedroom TV.
    ASSERT_TRUE(
        cast->airPlay().resolved(u"Bedroom\\032TV._airplay._tcp.local"_s, u"127.0.0.1"_s, box.server.port()));
    // An AirPlay device has no UDN here; address and port together are its id.
    const CastTarget airplay{u"127.0.0.1:%1"_s.arg(box.server.port()), u"Bedroom TV"_s,
                             CastProtocol::airplay};
    // Google Cast first, then DLNA, then AirPlay.
    ASSERT_EQ(cast->devices().size(), 2);
    EXPECT_EQ(cast->devices()[1], airplay);
    EXPECT_EQ(cast->devices()[1].name, u"Bedroom TV"_s);

    ASSERT_TRUE(runTask(cast->castMedia(film(), dlna)));
    CastRequest halfway = film();
    halfway.start = 30min;
    // Casting to another device while one is active stops the old one first, which the state of
    // the renderer shows below.
    ASSERT_TRUE(runTask(cast->castMedia(halfway, airplay)))
        << cast->lastError().value_or(u"-"_s).toStdString();
    EXPECT_EQ(renderer.state(), "STOPPED");
    EXPECT_EQ(cast->activeTarget(), airplay);
    EXPECT_EQ(cast->preferredTarget(), airplay);
    ASSERT_TRUE(spinUntil([&] { return cast->receiverPlaying(); }));
    // The fake reports 1800 s whatever happens, which is also where this cast was started.
    EXPECT_EQ(cast->receiverPosition(), 30min);
    runTask(cast->playOrPause());
    EXPECT_FALSE(cast->receiverPlaying());
    runTask(cast->seek(60s));
    runTask(cast->stop());
    const std::vector<std::string> seen = box.requests();
    // Play, pause, seek and stop; the DLNA cast before them went to the other fake.
    ASSERT_EQ(seen.size(), 4u);
    // 30 minutes of two hours is 0.25, written with four decimals. AirPlay takes the start as a
    // share of the length, but the later seek in seconds.
    EXPECT_EQ(seen[0], "/play Content-Location: http://192.168.1.20:8096/film.mp4\nStart-Position: 0.2500\n");
    EXPECT_EQ(seen[1], "/rate?value=0.000000");
    EXPECT_EQ(seen[2], "/scrub?position=60.000000");
    EXPECT_EQ(seen[3], "/stop");
    EXPECT_FALSE(cast->castingActive());
}

TEST(AirPlayDiscovery, ChecksWhatItKeeps) {
    AirPlayDiscovery discovery(AirPlayDiscoveryOptions{[] {
        // The 24 is the length of the network prefix, so the host's neighbours are those that
        // share its first three numbers.
        return std::optional(LanAddress{QHostAddress(u"192.168.1.2"_s), 24, u"lan0"_s});
    }});
    struct Case {
        QString name, address;
        int port;
        bool kept;
    };
    const Case cases[] = {
        {u"TV._airplay._tcp.local"_s, u"192.168.1.40"_s, 7000, true},
        // The same again changes nothing; a new name replaces it.
        {u"TV._airplay._tcp.local"_s, u"192.168.1.40"_s, 7000, false},
        {u"Den._airplay._tcp.local"_s, u"192.168.1.40"_s, 7000, true},
        {u"Far._airplay._tcp.local"_s, u"8.8.8.8"_s, 7000, false},
        {u"Local._airplay._tcp.local"_s, u"127.0.0.1"_s, 7000, false},
        {u"Bad port._airplay._tcp.local"_s, u"192.168.1.41"_s, 0, false},
        {u"Link._airplay._tcp.local"_s, u"169.254.3.4"_s, 7000, true},
    };
    // The result says whether the list changed, which is why the second, identical entry gives
    // false although the device is still listed.
    for (const Case& c : cases)
        EXPECT_EQ(discovery.resolved(c.name, c.address, c.port), c.kept) << c.name.toStdString();
    // Den, which took the place of TV at the same address, and Link, whose link-local address is
    // accepted outside the prefix. Den comes first by name.
    ASSERT_EQ(discovery.devices().size(), 2);
    EXPECT_EQ(discovery.devices()[0].name, u"Den"_s);
    // 100 different addresses, so that no entry replaces another and only the limit can stop the
    // list from growing.
    for (int i = 0; i < 100; ++i)
        discovery.resolved(u"Flood %1"_s.arg(i), u"10.0.0.%1"_s.arg(i + 1), 7000);
    EXPECT_EQ(discovery.devices().size(), AirPlayDiscovery::kMaxDevices);
}

TEST(AirPlayDiscovery, WithoutADaemonIsOffAndSaysSoOnce) {
    AirPlayDiscovery discovery(AirPlayDiscoveryOptions{[] { return std::optional(LanAddress::loopback()); }});
    // In place before the first start, as that is when the message is written.
    LogCapture log;
    discovery.start([] {});
    if (discovery.running()) GTEST_SKIP() << "an Avahi daemon runs on this machine";
    discovery.stop();
    // The message must be remembered across a stop: this second failed start would otherwise write
    // it again and the count below would be two.
    discovery.start([] {});
    EXPECT_FALSE(discovery.running());
    EXPECT_EQ(log.messages(u"cast").size(), 1);
}
