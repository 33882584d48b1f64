// The Jellyfin client's playback side against a server of ours on 127.0.0.1: play addresses by
// quality, start, progress and stop reports, played marks, the server's progress and the skip
// segments.

#include "services/media_servers/jellyfin_client.h"

#include "base/json.h"
#include "foundation/network/curl_http_client.h"
#include "services/media_servers/emby_client.h"
#include "support/coro_test.h"
#include "support/fake_jellyfin_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Checks the addresses, reports and marks the client sends during playback, and how it reads
// progress and segments back. The fixture signs in once, and each test then compares exact
// addresses, paths and bodies with what the fake server recorded. Reports depend on state in the
// client: the first report for an item is a start, later ones are progress, and a stop forgets the
// item. Tests that count requests therefore clear the record first, and report steps have to run
// in their order.
class JellyfinPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.addUser("ann", "pw", "u1");
        // The prefix must be set before the sign-in that issues the token. The session's token
        // becomes "a+b/c=1", full of characters that have to be escaped in a query.
        server.setTokenPrefix("a+b/c=");
        session = runTask(client.authenticate(source(), std::nullopt));
    }
    IptvSource source() const {
        IptvSource::Fields f;
        f.id = u"src1"_s;
        f.name = u"Den"_s;
        f.type = IptvSourceType::jellyfin;
        f.serverUrl = server.baseUrl();
        f.username = u"ann"_s;
        f.password = u"pw"_s;
        return IptvSource(std::move(f));
    }

    FakeJellyfinServer server;
    JellyfinClient client{std::make_shared<CurlHttpClient>()};
    MediaServerSession session;
};

TEST_F(JellyfinPlaybackTest, PlayAddressLadder) {
    const QString b = server.baseUrl();
    // The same token percent-encoded: + is %2B, / is %2F and = is %3D. A bare + in a query could
    // be read as a blank and spoil the token.
    const QString token = u"a%2Bb%2Fc%3D1"_s;
    const struct {
        // Original asks for the file as it is, with no bitrate. The other four ask for a playlist
        // with a falling ceiling, from 20000000 down to 1500000 bits per second.
        MediaServerStreamQuality quality;
        QString url;
    } cases[] = {
        {MediaServerStreamQuality::original, b + u"/Videos/f1/stream?static=true&api_key="_s + token},
        {MediaServerStreamQuality::high,
         b + u"/Videos/f1/master.m3u8?MaxStreamingBitrate=20000000&api_key="_s + token},
        {MediaServerStreamQuality::medium,
         b + u"/Videos/f1/master.m3u8?MaxStreamingBitrate=8000000&api_key="_s + token},
        {MediaServerStreamQuality::low,
         b + u"/Videos/f1/master.m3u8?MaxStreamingBitrate=3000000&api_key="_s + token},
        {MediaServerStreamQuality::dataSaver,
         b + u"/Videos/f1/master.m3u8?MaxStreamingBitrate=1500000&api_key="_s + token},
    };
    // Drops the sign-in request made in SetUp, which would break the check for an empty record
    // below.
    server.clearSeen();
    for (const auto& c : cases) {
        SCOPED_TRACE(toName(c.quality).toStdString());
        EXPECT_EQ(runTask(client.streamUrl(source(), session, u"f1"_s, c.quality)), c.url);
    }
    EXPECT_TRUE(server.seen().empty()) << "on-demand play addresses send nothing";
}

TEST_F(JellyfinPlaybackTest, ReportsStartProgressAndStop) {
    const struct {
        // Positions are sent as ticks of 100 nanoseconds, ten million to the second: 90 s becomes
        // 900000000, and a total of 600 s becomes 6000000000. Without a total, RunTimeTicks is
        // left out of the body.
        Duration position;
        std::optional<Duration> total;
        bool paused, stopped;
        // The path follows from the steps before. The stop in the third step forgets f1, so the
        // fourth report is a start again rather than progress.
        std::string path;
        std::string body;
    } steps[] = {
        {std::chrono::seconds(90), Duration(std::chrono::seconds(600)), false, false, "/Sessions/Playing",
         R"({"ItemId":"f1","PositionTicks":900000000,"IsPaused":false,"RunTimeTicks":6000000000})"},
        {std::chrono::seconds(95), std::nullopt, true, false, "/Sessions/Playing/Progress",
         R"({"ItemId":"f1","PositionTicks":950000000,"IsPaused":true})"},
        {std::chrono::seconds(100), std::nullopt, false, true, "/Sessions/Playing/Stopped",
         R"({"ItemId":"f1","PositionTicks":1000000000,"IsPaused":false})"},
        {std::chrono::seconds(1), std::nullopt, false, false, "/Sessions/Playing",
         R"({"ItemId":"f1","PositionTicks":10000000,"IsPaused":false})"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.path);
        // Each step must send exactly one request, so the record starts empty every time.
        server.clearSeen();
        runTask(client.reportProgress(source(), session, s.total, s.paused, u"f1"_s, s.position, s.stopped));
        const auto seen = server.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].path, s.path);
        EXPECT_EQ(seen[0].body, s.body);
    }
    // The fourth step started the item anew after the stop, so it is still marked at the end.
    EXPECT_TRUE(client.startedItemIds().contains(u"f1"_s));
}

TEST_F(JellyfinPlaybackTest, AReportSentWhileTheStartIsInFlightIsProgress) {
    // The last field names a gate: the server holds back this answer until release("start") is
    // called below.
    server.answer("POST", "/Sessions/Playing", {204, "", "text/plain", "start"});
    server.answer("POST", "/Sessions/Playing/Progress", {204, "", "text/plain"});
    bool first = false, second = false;
    // The coroutine uses the lambda's captures after it has been suspended, so the lambda and both
    // flags are locals that outlive the two tasks.
    auto report = [&](bool* done) -> QCoro::Task<> {
        co_await client.reportProgress(source(), session, std::nullopt, false, u"f1"_s, Duration(0), false);
        *done = true;
    };
    // Both reports are under way before any answer is read. The first must mark f1 as started
    // before its own answer arrives, or the second would send another start.
    auto a = report(&first);
    auto b = report(&second);
    // One limit of 20 seconds covers both waiting loops. They run Qt's events by hand, because
    // runTask would block on a single task.
    const QDeadlineTimer deadline(20000);
    while (!second && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(second);
    // The progress report finished while the start was still held back, so it doesn't wait for the
    // start's answer.
    EXPECT_FALSE(first);
    server.release("start");
    while (!first && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(server.count("POST", "/Sessions/Playing"), 1);
    EXPECT_EQ(server.count("POST", "/Sessions/Playing/Progress"), 1);
}

TEST_F(JellyfinPlaybackTest, PlayedMarks) {
    // Leaves the sign-in out of the count of requests below.
    server.clearSeen();
    runTask(client.setPlayed(source(), session, u"f1"_s, true));
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].method, "POST");
    EXPECT_EQ(server.seen()[0].path, "/Users/u1/PlayedItems/f1");
    // The delete answers 404 (the fake knows no such route): the cleared user data still goes.
    server.clearSeen();
    runTask(client.setPlayed(source(), session, u"f1"_s, false));
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "DELETE");
    EXPECT_EQ(seen[0].path, "/Users/u1/PlayedItems/f1");
    EXPECT_EQ(seen[1].path, "/Users/u1/Items/f1/UserData");
    // Unmarking also resets the position and percentage, so the item does not stay half watched.
    EXPECT_EQ(seen[1].body, R"({"PlaybackPositionTicks":0,"Played":false,"PlayedPercentage":0})");
    // An unreachable server fails nothing.
    IptvSource::Fields gone = source().fields();
    // Nothing is expected to listen on port 1, so the connection fails. Neither call below has a
    // check of its own: an exception leaving it would fail the test.
    gone.serverUrl = u"http://127.0.0.1:1"_s;
    runTask(client.setPlayed(IptvSource(gone), session, u"f1"_s, false));
    runTask(
        client.reportProgress(IptvSource(gone), session, std::nullopt, false, u"f9"_s, Duration(0), false));
}

TEST_F(JellyfinPlaybackTest, RemoteProgress) {
    const struct {
        const char* name;
        std::string json;
        int status;
        // An empty value means the progress is unknown (refused, wrong type, no JSON), while 0.0
        // means not started. Played wins over a position of 0, then the percentage counts, cut off
        // at 1.0, then position over run time: 250 of 1000 is 0.25. Without a run time the result
        // is 0.0, not a division by zero.
        std::optional<double> progress;
    } cases[] = {
        {"played even at 0", R"({"UserData":{"Played":true,"PlaybackPositionTicks":0}})", 200, 1.0},
        {"percentage", R"({"UserData":{"PlayedPercentage":40}})", 200, 0.4},
        {"percentage clamped", R"({"UserData":{"PlayedPercentage":130}})", 200, 1.0},
        {"position over run time", R"({"RunTimeTicks":1000,"UserData":{"PlaybackPositionTicks":250}})", 200,
         0.25},
        {"never started", R"({"RunTimeTicks":1000})", 200, 0.0},
        {"no run time", R"({"UserData":{"PlaybackPositionTicks":250}})", 200, 0.0},
        {"unknown item", "{}", 404, std::nullopt},
        {"wrong type", R"({"UserData":{"Played":"yes"}})", 200, std::nullopt},
        {"no JSON", "<html>", 200, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answerJson("/Users/u1/Items/f1", c.json, c.status);
        const std::optional<double> got = runTask(client.remoteProgress(source(), session, u"f1"_s));
        // Stops the test on a mismatch, so that both values exist when they are compared below.
        ASSERT_EQ(got.has_value(), c.progress.has_value());
        if (got) EXPECT_DOUBLE_EQ(*got, *c.progress);
    }
}

TEST_F(JellyfinPlaybackTest, Segments) {
    server.answerJson("/MediaSegments/f1", R"({"Items":[
        {"Type":"Intro","StartTicks":50000000,"EndTicks":350000000},
        {"Type":"Commercial","StartTicks":1,"EndTicks":2},
        {"Type":"Recap","EndTicks":10},
        {"Type":"Preview","StartTicks":7},
        {"Type":7},
        {"Type":"Outro","StartTicks":5000000000}]})");
    const QList<MediaSegment> segments = runTask(client.mediaSegments(source(), session, u"f1"_s));
    // Commercial is not a type the client takes, and a numeric Type is no type at all; these two
    // are skipped and the other four keep their order.
    ASSERT_EQ(segments.size(), 4);
    EXPECT_EQ(segments[0].type(), MediaSegmentType::intro);
    // 50000000 ticks at ten million a second are 5 seconds, and 350000000 are 35.
    EXPECT_EQ(segments[0].start(), Duration(std::chrono::seconds(5)));
    EXPECT_EQ(segments[0].end(), Duration(std::chrono::seconds(35)));
    EXPECT_EQ(segments[0].source(), u"jellyfin"_s);
    EXPECT_FALSE(segments[0].confidence());
    EXPECT_EQ(segments[1].type(), MediaSegmentType::recap);
    // A missing start becomes 0, while a missing end stays unset, as for the preview below.
    EXPECT_EQ(segments[1].start(), Duration(0));
    EXPECT_EQ(segments[2].type(), MediaSegmentType::preview);
    EXPECT_FALSE(segments[2].end());
    EXPECT_EQ(segments[3].type(), MediaSegmentType::credits);

    const struct {
        const char* name;
        std::string json;
        int status;
        // The list may come bare or under Items, and several spellings of a type are known.
        // Refused or unreadable answers give no segments and raise nothing.
        int count;
    } cases[] = {
        {"a bare list", R"([{"Type":"opening"},{"Type":"EndCredits"},{"Type":"credits"}])", 200, 3},
        {"an object without Items", R"({"Segments":[{"Type":"Intro"}]})", 200, 0},
        {"refused", "{}", 500, 0},
        {"no JSON", "oops", 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answerJson("/MediaSegments/f1", c.json, c.status);
        EXPECT_EQ(runTask(client.mediaSegments(source(), session, u"f1"_s)).size(), c.count);
    }
    EmbyClient emby{std::make_shared<CurlHttpClient>()};
    server.answerJson("/MediaSegments/f1", R"([{"Type":"Intro"}])");
    // The source handed in is still a Jellyfin one, so the name on the segment comes from the
    // client's class and not from the source's type.
    EXPECT_EQ(runTask(emby.mediaSegments(source(), session, u"f1"_s)).first().source(), u"emby"_s);
}

} // namespace
} // namespace zelv::test
