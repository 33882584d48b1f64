// The Jellyfin client's live side against servers of ours on 127.0.0.1: channels, one channel's
// guide, recordings, and the live streams a channel plays through, each closed on its own server.

#include "services/media_servers/jellyfin_client.h"

#include "base/json.h"
#include "foundation/network/curl_http_client.h"
#include "foundation/network/network_errors.h"
#include "services/media_servers/emby_client.h"
#include "services/media_servers/jellyfin_live_ids.h"
#include "support/coro_test.h"
#include "support/fake_jellyfin_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Runs the client's live calls against a fake server and checks both what comes back and which
// requests arrived. A test sets the server's canned answer first, drives one coroutine to its end
// with runTask, then compares the result and reads the recorded requests through seen(). The
// client keeps state between calls: a live stream that streamUrl opened stays held, together with
// its own server and token, until the next streamUrl or closeLiveStream ends it. The order of
// calls within a test therefore matters, and table rows that share the fixture's client can affect
// one another.
IptvSource sourceOn(const FakeJellyfinServer& server, QString id) {
    IptvSource::Fields f;
    f.id = std::move(id);
    f.name = u"Den"_s;
    f.type = server.emby() ? IptvSourceType::emby : IptvSourceType::jellyfin;
    f.serverUrl = server.baseUrl();
    f.username = u"ann"_s;
    f.password = u"pw"_s;
    return IptvSource(std::move(f));
}

// Only ZelvError is turned into text; another exception type leaves the function and fails the
// test. The marker text makes a call that wrongly succeeds show up as a clear mismatch.
QString messageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const ZelvError& e) {
        return e.message();
    }
    return u"<no failure>"_s;
}

class JellyfinLiveTest : public ::testing::Test {
protected:
    // The account has to exist before the sign-in. Its id u1 comes back in later requests as the
    // UserId.
    void SetUp() override {
        server.addUser("ann", "pw", "u1");
        session = runTask(client.authenticate(source(), std::nullopt));
    }
    IptvSource source() const { return sourceOn(server, u"src1"_s); }
    // Maps a channel without sending anything. The parsed document is a named local, so it
    // outlives the mapping that reads its root object.
    std::optional<MediaItem> channel(const std::string& json) {
        const JsonDocument doc = JsonDocument::parse(json);
        return client.mapLiveChannel(doc.root().toObject(), source());
    }

    // Members are built in the order they are declared, so the clock has to stand before the
    // client that takes it. Its fixed noon makes the default guide window predictable.
    FakeClock clock{DateTime::utc(2024, 3, 1, 12)};
    FakeJellyfinServer server;
    JellyfinClient client{std::make_shared<CurlHttpClient>(), clock};
    MediaServerSession session;
};

TEST_F(JellyfinLiveTest, ChannelMapping) {
    // For the rows with maps set to false the remaining expectations are placeholders, because the
    // loop leaves such a row before it compares them.
    const struct {
        const char* name;
        std::string json;
        bool maps;
        // The subtitle joins number, "Live TV" and current programme with middle dots and leaves
        // out what is missing: "7 · Live TV · News", or plain "Live TV". The channel id is the
        // trimmed number when there is one and the server's Id otherwise, so " 12 " gives "12" and
        // a channel without a number gives "c2".
        QString title, subtitle, channelId;
        // One day of catch-up is given when the channel has guide data or a current programme,
        // otherwise 0. The second row has no HasGuideData at all and still gets 1 through its
        // CurrentProgram.
        int64_t catchup;
    } cases[] = {
        {"number, no programme", R"({"Id":"c1","Name":" One ","ChannelNumber":"7","HasGuideData":false})",
         true, u"One"_s, u"7 · Live TV"_s, u"7"_s, 0},
        {"current programme",
         R"({"Id":"c1","Name":"One","ChannelNumber":7,"CurrentProgram":{"Name":"News"}})", true, u"One"_s,
         u"7 · Live TV · News"_s, u"7"_s, 1},
        {"guide data, no number", R"({"Id":"c2","Name":"Two","HasGuideData":true})", true, u"Two"_s,
         u"Live TV"_s, u"c2"_s, 1},
        {"Number stands in", R"({"Id":"c3","Name":"Three","Number":" 12 "})", true, u"Three"_s,
         u"12 · Live TV"_s, u"12"_s, 0},
        {"ChannelName stands in for a missing Name", R"({"Id":"c4","ChannelName":" Four "})", true, u"Four"_s,
         u"Live TV"_s, u"c4"_s, 0},
        {"a blank Name is not replaced",
         R"({"Id":"c5","Name":"  ","ChannelName":"Five"})",
         false,
         {},
         {},
         {},
         0},
        {"no Id", R"({"Name":"Six"})", false, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MediaItem> item = channel(c.json);
        // A mismatch ends the whole test here, so past the next line the item is known to hold a
        // value.
        ASSERT_EQ(item.has_value(), c.maps);
        if (!item) continue;
        EXPECT_EQ(item->title(), c.title);
        EXPECT_EQ(item->channelName(), c.title);
        EXPECT_EQ(item->subtitle(), c.subtitle);
        EXPECT_EQ(item->channelId(), c.channelId);
        EXPECT_EQ(item->catchupDays(), c.catchup);
        EXPECT_EQ(item->kind(), MediaKind::live);
        EXPECT_EQ(item->group(), u"Live TV"_s);
        // A mapped channel carries no address. One is made by streamUrl when the channel is
        // played, since that call has to open the stream on the server.
        EXPECT_TRUE(item->playUrl().isEmpty());
    }
    const std::optional<MediaItem> c = channel(R"({"Id":"c1","Name":"One","ImageTags":{"Primary":"t"}})");
    // The source's id is part of the item id, so channel c1 of two sources gives two different
    // items. The server item id is the form that streamUrl accepts, while the stream and guide ids
    // are the bare Id.
    EXPECT_EQ(c->id(), u"jf-live-src1-c1"_s);
    EXPECT_EQ(c->serverItemId(), u"live:c1"_s);
    EXPECT_EQ(c->streamId(), u"c1"_s);
    EXPECT_EQ(c->epgChannelId(), u"c1"_s);
    EXPECT_EQ(c->posterUrl(), server.baseUrl() + u"/Items/c1/Images/Primary?tag=t"_s);
}

TEST_F(JellyfinLiveTest, ChannelListAndItsFailure) {
    // Of four entries two survive: the second has no Id, and the third has a number where
    // OfficialRating must be text. An entry that can't be mapped is left out without failing the
    // list.
    server.answerJson("/LiveTv/Channels", R"({"Items":[{"Id":"c1","Name":"One"},{"Name":"x"},
        {"Id":"c2","Name":"Two","OfficialRating":7},{"Id":"c3","Name":"Three"}]})");
    const QList<MediaItem> channels = runTask(client.liveChannels(source(), session));
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[1].title(), u"Three"_s);
    const auto seen = server.seen("GET", "/LiveTv/Channels");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].params.at("UserId"), "u1");
    EXPECT_EQ(seen[0].params.at("AddCurrentProgram"), "true");
    EXPECT_EQ(seen[0].params.at("EnableUserData"), "false");

    // The fixture's server is a Jellyfin one, so the Emby half needs its own server, source and
    // session.
    FakeJellyfinServer embyServer(true);
    embyServer.addUser("ann", "pw", "u1");
    EmbyClient emby{std::make_shared<CurlHttpClient>(), clock};
    const IptvSource embySource = sourceOn(embyServer, u"e1"_s);
    const MediaServerSession embySession = runTask(emby.authenticate(embySource, std::nullopt));
    embyServer.answerJson("/LiveTv/Channels", "{}", 500);
    // A refused channel list is raised with the status in its message, and the product's name in
    // that message follows the client in use.
    EXPECT_EQ(messageOf([&] { runTask(emby.liveChannels(embySource, embySession)); }),
              u"Emby Live TV channels failed (500)"_s);
    // This answer replaces the 500 set for the same path above.
    embyServer.answerJson("/LiveTv/Channels", R"({"Items":[{"Id":"c1","Name":"One"}]})");
    EXPECT_EQ(runTask(emby.liveChannels(embySource, embySession)).first().id(), u"emby-live-e1-c1"_s);
}

TEST_F(JellyfinLiveTest, Guide) {
    // Two of five programmes remain. p2 ends when it starts, p3 has a blank name and p4 has a
    // start that is no date. The last one has no Id and is still kept. The end of p1 has seven
    // fractional digits, which must parse too.
    server.answerJson("/LiveTv/Programs", R"({"Items":[
        {"Id":"p1","Name":" Morning ","StartDate":"2024-03-01T11:00:00Z","EndDate":"2024-03-01T12:00:00.0000000Z",
         "Overview":" News. ","ImageTags":{"Primary":"i"},"IsRepeat":true},
        {"Id":"p2","Name":"Zero","StartDate":"2024-03-01T12:00:00Z","EndDate":"2024-03-01T12:00:00Z"},
        {"Id":"p3","Name":"  ","StartDate":"2024-03-01T12:00:00Z","EndDate":"2024-03-01T13:00:00Z"},
        {"Id":"p4","Name":"Bad","StartDate":"soon","EndDate":"2024-03-01T13:00:00Z"},
        {"Name":"Noon","StartDate":"2024-03-01T12:00:00Z","EndDate":"2024-03-01T13:00:00Z","HasAired":false}]})");
    // The blanks around c1 must be gone in the request, and the two empty arguments ask for the
    // default window around the clock's time.
    const QList<EpgProgram> guide = runTask(client.liveGuide(source(), session, u" c1 "_s, {}, {}));
    ASSERT_EQ(guide.size(), 2);
    EXPECT_EQ(guide[0].channelId(), u"c1"_s);
    EXPECT_EQ(guide[0].title(), u"Morning"_s);
    EXPECT_EQ(guide[0].data().start, DateTime::utc(2024, 3, 1, 11));
    EXPECT_TRUE(guide[0].data().start.isUtc());
    EXPECT_EQ(guide[0].data().description, u"News."_s);
    EXPECT_EQ(guide[0].data().imageUrl, server.baseUrl() + u"/Items/p1/Images/Primary?tag=i"_s);
    // p1 ended exactly at the clock's noon and is marked as a repeat, so it counts as archived.
    // The noon programme runs until 13:00 and is marked as not aired, so it does not.
    EXPECT_TRUE(guide[0].data().hasArchive);
    // Without ImageTags there is no image address, not one built with an empty tag.
    EXPECT_FALSE(guide[1].data().imageUrl);
    EXPECT_FALSE(guide[1].data().hasArchive);
    const auto seen = server.seen("GET", "/LiveTv/Programs");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].params.at("ChannelIds"), "c1");
    // The default window reaches from 6 hours before the clock to 36 hours after it: noon on 1
    // March gives 06:00 that day and midnight at the start of 3 March, in UTC with milliseconds.
    EXPECT_EQ(seen[0].params.at("MinStartDate"), "2024-03-01T06:00:00.000Z");
    EXPECT_EQ(seen[0].params.at("MaxStartDate"), "2024-03-03T00:00:00.000Z");
    EXPECT_EQ(seen[0].params.at("Limit"), "80");

    // Forgets the earlier guide request, so that the check for no requests covers the blank
    // channel alone.
    server.clearSeen();
    EXPECT_TRUE(runTask(client.liveGuide(source(), session, u"  "_s, {}, {})).isEmpty());
    EXPECT_TRUE(server.seen().empty()) << "a blank channel sends nothing";
    // A 404 counts as a channel without a guide and gives an empty list, unlike the 503 at the end
    // of this test, which is raised.
    server.answerJson("/LiveTv/Programs", "{}", 404);
    EXPECT_TRUE(runTask(client.liveGuide(source(), session, u"c1"_s, {}, {})).isEmpty());
    server.answerJson("/LiveTv/Programs", R"({"Items":[{"Name":1}]})");
    EXPECT_TRUE(runTask(client.liveGuide(source(), session, u"c1"_s, {}, {})).isEmpty());
    // A server error is raised as a passing failure: the guide is asked for again later.
    server.answerJson("/LiveTv/Programs", "{}", 503);
    EXPECT_THROW(runTask(client.liveGuide(source(), session, u"c1"_s, {}, {})), NetworkError);
}

TEST_F(JellyfinLiveTest, Recordings) {
    // Entries without an Id are dropped, but a missing Type is accepted, so three of the four
    // remain.
    server.answerJson("/LiveTv/Recordings", R"({"Items":[
        {"Id":"r1","Name":"Match","Type":"Episode","ParentIndexNumber":2,"IndexNumber":3,"ProductionYear":2023},
        {"Id":"r2","Name":"Serial","Type":"Series"},
        {"Id":"r3","Name":"Plain"},
        {"Name":"No id"}]})");
    const QList<MediaItem> recordings = runTask(client.dvrRecordings(source(), session));
    ASSERT_EQ(recordings.size(), 3);
    EXPECT_EQ(recordings[0].kind(), MediaKind::vod);
    // The season and episode numbers sent with r1 are left out on purpose of the result: even an
    // Episode becomes a plain vod item here. Only the Series entry gets another kind.
    EXPECT_FALSE(recordings[0].seasonNumber());
    EXPECT_FALSE(recordings[0].episodeNumber());
    // The year is added when the server sends one; r3 has none and its subtitle is just
    // "Recording".
    EXPECT_EQ(recordings[0].subtitle(), u"Recording · 2023"_s);
    EXPECT_EQ(recordings[0].group(), u"DVR Recordings"_s);
    EXPECT_EQ(recordings[0].serverItemId(), u"r1"_s);
    EXPECT_EQ(recordings[1].kind(), MediaKind::series);
    EXPECT_EQ(recordings[2].subtitle(), u"Recording"_s);
    EXPECT_EQ(server.seen("GET", "/LiveTv/Recordings")[0].params.at("SortOrder"), "Descending");
    server.answerJson("/LiveTv/Recordings", "{}", 500);
    // Failed recordings give an empty list, where a failed channel list raises an error.
    EXPECT_TRUE(runTask(client.dvrRecordings(source(), session)).isEmpty());
}

TEST_F(JellyfinLiveTest, LiveIds) {
    const DateTime start = DateTime::utc(2024, 1, 1);
    EXPECT_EQ(JellyfinLiveIds::liveServerItemId(u" abc "_s), u"live:abc"_s);
    // The start follows the @ as milliseconds since 1970 in UTC; 2024-01-01 00:00 is
    // 1704067200000.
    EXPECT_EQ(JellyfinLiveIds::liveServerItemId(u"abc"_s, start), u"live:abc@1704067200000"_s);
    const struct {
        QString id;
        bool parses;
        QString channel;
        // The last @ splits the id, so "a@b@5" is channel "a@b" with start 5. An @ directly after
        // the prefix belongs to the channel. A suffix that is no number, or is too large for 64
        // bits, is dropped and leaves the channel without a start. The prefix must match exactly,
        // case included, with nothing before it and something other than blanks after it.
        std::optional<int64_t> startMs;
    } cases[] = {
        {u"live:abc@1704067200000"_s, true, u"abc"_s, 1704067200000},
        {u"live:abc"_s, true, u"abc"_s, std::nullopt},
        {u"live:abc@soon"_s, true, u"abc"_s, std::nullopt},
        {u"live:@123"_s, true, u"@123"_s, std::nullopt},
        {u"live:a@b@5"_s, true, u"a@b"_s, 5},
        {u"live:"_s, false, {}, {}},
        {u"live:   "_s, false, {}, {}},
        {u"LIVE:abc"_s, false, {}, {}},
        {u" live:abc"_s, false, {}, {}},
        {u"live:abc@99999999999999999999"_s, true, u"abc"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const std::optional<JellyfinLiveServerItemId> got = JellyfinLiveIds::parseLiveServerItemId(c.id);
        ASSERT_EQ(got.has_value(), c.parses);
        if (!got) continue;
        EXPECT_EQ(got->channelId, c.channel);
        ASSERT_EQ(got->start.has_value(), c.startMs.has_value());
        // The id holds milliseconds and DateTime counts microseconds, hence the factor of 1000.
        if (got->start) EXPECT_EQ(got->start->micros(), *c.startMs * 1000);
    }
}

TEST_F(JellyfinLiveTest, OpenAnswers) {
    const QString b = server.baseUrl();
    const QString token = session.accessToken;
    const struct {
        const char* name;
        std::string answer;
        int status;
        // A relative address gets the server's base and, as it already has a query, "&api_key=".
        // An absolute one is trimmed and gets no token, so the token isn't sent to another host.
        // With just a stream id, or no usable answer, the address is built from the channel id and
        // the bitrate of the chosen quality.
        QString url;
        // The streams the client holds after the row. The rows share one client, so the empty list
        // in the second row also shows that ls1 was let go, although the new answer names no
        // stream to replace it.
        QStringList held;
    } cases[] = {
        {"a relative transcoding address with a query",
         R"({"MediaSource":{"LiveStreamId":"ls1","TranscodingUrl":"/videos/c1/live.m3u8?a=1"}})",
         200,
         b + u"/videos/c1/live.m3u8?a=1&api_key="_s + token,
         {u"ls1"_s}},
        {"an absolute https one unchanged",
         R"({"MediaSources":[7,{"TranscodingUrl":" https://cdn.example/x.m3u8 "}]})",
         200,
         u"https://cdn.example/x.m3u8"_s,
         {}},
        {"only a stream id",
         R"({"LiveStreamId":"top 1"})",
         200,
         b + u"/Videos/c1/master.m3u8?LiveStreamId=top+1&MaxStreamingBitrate=8000000&api_key="_s + token,
         {u"top 1"_s}},
        {"refused: the fallback",
         "{}",
         500,
         b + u"/Videos/c1/master.m3u8?MaxStreamingBitrate=8000000&api_key="_s + token,
         {}},
        {"no JSON: the fallback",
         "<",
         200,
         b + u"/Videos/c1/master.m3u8?MaxStreamingBitrate=8000000&api_key="_s + token,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row replaces the answer before the call. A refused or unreadable answer must not
        // raise an error; it leads to the fallback address.
        server.answer("POST", "/LiveStreams/Open", {c.status, c.answer});
        EXPECT_EQ(
            runTask(client.streamUrl(source(), session, u"live:c1"_s, MediaServerStreamQuality::medium)),
            c.url);
        EXPECT_EQ(client.liveStreamIds(), c.held);
    }
    const auto opens = server.seen("POST", "/LiveStreams/Open");
    ASSERT_FALSE(opens.empty());
    // The body is compared as text, so the order of its keys counts. Medium quality turns direct
    // play off but leaves direct streaming on.
    EXPECT_EQ(opens[0].body, R"({"ItemId":"c1","UserId":"u1","MaxStreamingBitrate":8000000,)"
                             R"("EnableDirectPlay":false,"EnableDirectStream":true})");
    // The stream of the first answer was closed before the second open.
    const auto closes = server.seen("POST", "/LiveStreams/Close");
    // The check is for at least one because the rows after the second open and give up a stream as
    // well.
    ASSERT_GE(closes.size(), 1u);
    EXPECT_EQ(closes[0].params.at("LiveStreamId"), "ls1");
}

TEST_F(JellyfinLiveTest, TimeShiftAndOriginalOpen) {
    // Open is refused here so that the fallback address, too, is shown to carry the start time.
    server.answer("POST", "/LiveStreams/Open", {500, "{}"});
    const QString id = JellyfinLiveIds::liveServerItemId(u"c1"_s, DateTime::utc(2024, 1, 1));
    const QString url = runTask(client.streamUrl(source(), session, id, MediaServerStreamQuality::original));
    // Ticks are 100 nanoseconds, so the start is the millisecond value times 10000: 1704067200000
    // becomes 17040672000000000. Original quality still names a ceiling of 20000000.
    EXPECT_EQ(url, server.baseUrl() + u"/Videos/c1/master.m3u8?MaxStreamingBitrate=20000000&api_key="_s +
                       session.accessToken + u"&StartTimeTicks=17040672000000000"_s);
    // In contrast to medium, original quality allows direct play. The start goes into the body as
    // a number.
    EXPECT_EQ(server.seen("POST", "/LiveStreams/Open")[0].body,
              R"({"ItemId":"c1","UserId":"u1","MaxStreamingBitrate":20000000,"EnableDirectPlay":true,)"
              R"("EnableDirectStream":true,"StartTimeTicks":17040672000000000})");
}

TEST_F(JellyfinLiveTest, ZappingClosesOnTheFirstServer) {
    FakeJellyfinServer second;
    second.addUser("ann", "pw", "u9");
    const IptvSource other = sourceOn(second, u"src2"_s);
    const MediaServerSession otherSession = runTask(client.authenticate(other, std::nullopt));
    server.answer("POST", "/LiveStreams/Open", {200, R"({"LiveStreamId":"first"})"});
    second.answer("POST", "/LiveStreams/Open", {200, R"({"LiveStreamId":"second"})"});
    runTask(client.streamUrl(source(), session, u"live:c1"_s, MediaServerStreamQuality::high));
    // This call is given the second server's source and session alone, so the client must have
    // kept the first server's address and token itself.
    runTask(client.streamUrl(other, otherSession, u"live:c9"_s, MediaServerStreamQuality::high));
    // The first stream closes on its own server with its own token, before the second opens.
    const auto closes = server.seen("POST", "/LiveStreams/Close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].params.at("LiveStreamId"), "first");
    EXPECT_EQ(closes[0].token, session.accessToken.toStdString());
    EXPECT_EQ(second.count("POST", "/LiveStreams/Close"), 0);
    EXPECT_EQ(client.liveStreamIds(), QStringList{u"second"_s});

    // A client built anew takes the open stream over; its close reaches the second server.
    auto old = std::make_shared<JellyfinClient>(std::make_shared<CurlHttpClient>(), clock);
    // This client held nothing before, so its open sends no close, and the count on the second
    // server is still 0 until the close below.
    runTask(old->streamUrl(other, otherSession, u"live:c9"_s, MediaServerStreamQuality::high));
    JellyfinClient fresh{std::make_shared<CurlHttpClient>(), clock};
    fresh.takeOver(old);
    // The old client must be left empty, or the same stream could be closed by both clients.
    EXPECT_TRUE(old->liveStreamIds().isEmpty());
    // The source and session passed in are the first server's, yet the close goes to the second:
    // the held stream's own record decides where it is sent.
    runTask(fresh.closeLiveStream(source(), session));
    EXPECT_EQ(second.count("POST", "/LiveStreams/Close"), 1);
    EXPECT_TRUE(fresh.liveStreamIds().isEmpty());
    // Nothing held: a close sends nothing.
    second.clearSeen();
    runTask(fresh.closeLiveStream(other, otherSession));
    EXPECT_TRUE(second.seen().empty());
}

} // namespace
} // namespace zelv::test
