// The AirPlay rules and the control requests against a receiver the test runs on 127.0.0.1.

#include "foundation/network/curl_http_client.h"
#include "services/cast/airplay/airplay_client.h"
#include "support/coro_test.h"
#include "support/test_servers.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace zelv;
using namespace zelv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The body carries the start as a fraction of the duration with four decimals: 30 minutes of 2
// hours is 0.2500. A missing or zero duration gives 0, so nothing is divided by it, and positions
// outside the film are clamped to 0 or 1.
TEST(AirPlayRules, StartFractions) {
    struct Case {
        std::chrono::milliseconds position;
        std::optional<std::chrono::milliseconds> duration;
        QByteArray written;
    };
    const Case cases[] = {
        {30min, 2h, "0.2500"},  {30min, std::nullopt, "0.0000"},
        {30min, 0ms, "0.0000"}, {3h, 2h, "1.0000"},
        {-5s, 2h, "0.0000"},    {1ms, 3ms, "0.3333"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AirPlayClient::playBody(u"http://a/v.mp4"_s, airPlayStartFraction(c.position, c.duration)),
                  "Content-Location: http://a/v.mp4\nStart-Position: " + c.written + "\n")
            << c.position.count();
    // A URL cannot add lines of its own to the body.
    EXPECT_EQ(AirPlayClient::playBody(u"http://a/v.mp4\r\nX-Evil: 1"_s, 0),
              "Content-Location: http://a/v.mp4X-Evil: 1\nStart-Position: 0.0000\n");
}

// The service suffix is cut off, the DNS-SD escapes are decoded and the ends are trimmed. An
// escape is either a backslash with three decimal digits, where 032 is a space, or a backslash
// before the character itself, as in Den\.TV.
TEST(AirPlayRules, Names) {
    const std::pair<QString, QString> cases[] = {
        {u"Living\\032Room._airplay._tcp.local"_s, u"Living Room"_s},
        {u"Bedroom.local"_s, u"Bedroom"_s},
        {u"  Den\\.TV  "_s, u"Den.TV"_s},
        {u"Apple TV._airplay._tcp.local"_s, u"Apple TV"_s},
    };
    for (const auto& [instance, name] : cases)
        EXPECT_EQ(airPlayPrettyName(instance), name);
    EXPECT_EQ((AirPlayDevice{u"192.168.1.40:7000"_s, u"TV"_s, u"192.168.1.40"_s, 7000}.baseUri()),
              QUrl(u"http://192.168.1.40:7000"_s));
}

TEST(AirPlayRules, ReadsPlaybackInfo) {
    // Times arrive as seconds with a fraction and are kept in milliseconds, so 60.25 becomes 60250
    // ms. A rate of 1.0 is what makes the answer count as playing.
    const QByteArray plist = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
        <key>duration</key><real>7200.5</real><key>position</key><real>60.25</real>
        <key>rate</key><real>1.0</real><key>readyToPlay</key><true/></dict></plist>)";
    const auto info = AirPlayClient::parsePlaybackInfo(plist);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->playing);
    EXPECT_TRUE(info->readyToPlay);
    EXPECT_EQ(info->position, 60250ms);
    EXPECT_EQ(info->duration, 7200500ms);
    // A body that is no property list gives an empty optional, not a default state that could pass
    // for a paused receiver.
    EXPECT_FALSE(AirPlayClient::parsePlaybackInfo("<html/>"));
}

namespace {

// The parts of one request the tests compare, copied out because the request object belongs to the
// server and lasts only for the handler's call.
struct Seen {
    std::string path, query, body, userAgent, type;
};

// A small receiver on loopback with a real HTTP client in front of it. The handlers run on the
// server's threads while the test body runs on its own, so the mutex guards the list of requests
// they share.
class AirPlayReceiver : public ::testing::Test {
protected:
    void SetUp() override {
        const auto record = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // The pairs are joined with no separator between them, which reads correctly for the
            // rate and scrub requests because each carries a single parameter.
            std::string query;
            for (const auto& [k, v] : req.params)
                query += k + "=" + v;
            seen.push_back({req.path, query, req.body, req.get_header_value("User-Agent"),
                            req.get_header_value("Content-Type")});
            // The status is read when the request comes in, so a test can still change it after
            // the set-up has run. It applies to /play alone; the other recorded routes answer 200.
            res.status = req.path == "/play" ? playStatus : 200;
        };
        receiver.routes().Post("/play", record);
        receiver.routes().Post("/stop", record);
        receiver.routes().Post("/rate", record);
        receiver.routes().Post("/scrub", record);
        // This route is not recorded, so asking for the playback state leaves the request count
        // alone. Its rate of 0 stands for a paused player.
        receiver.routes().Get("/playback-info", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<plist><dict><key>rate</key><real>0</real><key>position</key><real>12</real></dict></plist>",
                "text/x-apple-plist+xml");
        });
        // The routes are in place before the server starts, and the device takes its port from the
        // started server.
        receiver.start();
        device =
            AirPlayDevice{u"127.0.0.1:%1"_s.arg(receiver.port()), u"TV"_s, u"127.0.0.1"_s, receiver.port()};
    }
    std::mutex mutex;
    std::vector<Seen> seen;
    int playStatus = 200;
    test::LocalHttpServer receiver;
    AirPlayDevice device;
    AirPlayClient client{std::make_shared<CurlHttpClient>()};
};

} // namespace

TEST_F(AirPlayReceiver, PlaysDrivesAndStops) {
    CastRequest r;
    r.url = u"http://192.168.77.1:9000/u/id/playlist.m3u8"_s;
    r.start = 30min;
    r.duration = 2h;
    runTask(client.load(device, r));
    runTask(client.setRate(device, 0));
    runTask(client.scrub(device, 60s));
    const AirPlayPlaybackInfo info = runTask(client.playbackInfo(device));
    EXPECT_FALSE(info.playing);
    EXPECT_EQ(info.position, 12s);
    runTask(client.stop(device));
    // The lock is taken after the last call to the client: a handler needs the same mutex, so a
    // request sent while the test holds it would never be answered.
    std::lock_guard lock(mutex);
    // Five calls leave four records, since the playback state is not recorded. The assertion ends
    // the test here if the count is off, before the list is indexed.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].path, "/play");
    EXPECT_EQ(seen[0].body,
              "Content-Location: http://192.168.77.1:9000/u/id/playlist.m3u8\nStart-Position: 0.2500\n");
    EXPECT_EQ(seen[0].userAgent, "MediaControl/1.0");
    EXPECT_EQ(seen[0].type, "text/parameters");
    // Unlike the start of a film, the rate and the scrub position travel in the query, with six
    // decimals and the position in seconds.
    EXPECT_EQ(seen[1].path + "?" + seen[1].query, "/rate?value=0.000000");
    EXPECT_EQ(seen[2].path + "?" + seen[2].query, "/scrub?position=60.000000");
    EXPECT_EQ(seen[3].path, "/stop");
    EXPECT_TRUE(seen[3].body.empty());
}

TEST_F(AirPlayReceiver, ARefusedPlayFailsWithItsStatus) {
    playStatus = 403;
    CastRequest r;
    r.url = u"http://192.168.77.1:9000/u/id/v.mp4"_s;
    // The exception thrown inside the task comes out of runTask, so the refusal can be caught
    // here. Its text has to carry the receiver's own status.
    try {
        runTask(client.load(device, r));
        ADD_FAILURE() << "a refusal loads nothing";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "AirPlay play failed (403)");
    }
}
