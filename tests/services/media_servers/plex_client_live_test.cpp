// The Plex client's live side against Plex servers of ours on 127.0.0.1: DVR channels and their
// ids, recordings, the guide of today and tomorrow, and live sessions, which belong to the
// source they were opened on and are closed there before the next tune.

#include "services/media_servers/plex_client.h"

#include "base/json.h"
#include "foundation/network/curl_http_client.h"
#include "foundation/network/network_errors.h"
#include "services/media_servers/plex_live_ids.h"
#include "services/media_servers/plex_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_plex_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

IptvSource serverSource(const QString& id, const QString& url, const QString& token = u"tok"_s) {
    IptvSource::Fields f;
    f.id = id;
    f.name = id;
    f.type = IptvSourceType::plex;
    f.serverUrl = url;
    f.password = token;
    return IptvSource(std::move(f));
}

JsonObject objectOf(const JsonDocument& doc) {
    return doc.root().toObject();
}

QString messageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const ZelvError& e) {
        return e.message();
    }
    return u"<no failure>"_s;
}

class PlexLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlexServiceSettings settings;
        settings.cloudGuideBase = settings.cloudOnDemandBase = QUrl(u"http://127.0.0.1:9"_s);
        PlexServiceSettings::install(settings);
        pump.setInterval(0);
        // Waits end as soon as they are the next thing due: the session search never waits for real.
        QObject::connect(&pump, &QTimer::timeout, [this] { timers.runAll(std::chrono::seconds(2)); });
        pump.start();
    }
    void TearDown() override {
        PlexServiceSettings::restoreDefaults();
        DateTime::resetLocalZone();
    }
    IptvSource source() const { return serverSource(u"a"_s, server.baseUrl()); }
    MediaServerSession session() const { return {u"plex"_s, u"tok"_s, u"a"_s, server.baseUrl()}; }

    FakePlexServer server;
    FakeClock clock{DateTime::utc(2024, 5, 1, 18, 0, 0)};
    FakeTimerSource timers{clock};
    QTimer pump;
    PlexClient client{std::make_shared<CurlHttpClient>(), clock, timers};
};

TEST(PlexLiveRules, TuneIds) {
    const struct {
        const char* name;
        const char* json;
        QString tune;
    } cases[] = {
        {"a key with a slash and a long id with a dash give way to the grid key",
         R"({"key":"/livetv/dvrs/1/channels/7","id":"abcdefghij-klmnopqrstu","gridKey":"x1"})", u"x1"_s},
        {"the channel number comes first", R"({"key":"/livetv/dvrs/1/channels/7","vcn":7,"gridKey":"x1"})",
         u"7"_s},
        {"a long id with a dash alone is still the id", R"({"id":"abcdefghij-klmnopqrstu"})",
         u"abcdefghij-klmnopqrstu"_s},
        {"blank values are passed over", R"({"deviceIdentifier":"  ","key":"k9"})", u"k9"_s},
        {"nothing", R"({"title":"x"})", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlexClient::liveTuneId(objectOf(JsonDocument::parse(c.json))), c.tune);
    }
    EXPECT_EQ(PlexClient::normalizeFastChannelId(u"  abc "_s), u"abc"_s);
    EXPECT_EQ(PlexClient::normalizeFastChannelId(u""_s), std::nullopt);
    EXPECT_EQ(PlexClient::normalizeFastChannelId(QString(24, u'A') + u'-' + QString(24, u'B')),
              QString(24, u'b'));
    EXPECT_EQ(PlexClient::fastServerItemId(u" a/b "_s), u"fast:a%2Fb"_s);
}

TEST(PlexLiveRules, SessionIds) {
    const struct {
        const char* name;
        QString text;
        std::optional<QString> id;
    } strings[] = {
        {"a path in any case", u"/LIVETV/SESSIONS/x?y=1"_s, u"x"_s},
        {"an encoded blank", u"/livetv/sessions/abc%20def"_s, u"abc def"_s},
        {"a bare upper-case UUID", u"0A1B2C3D-0000-1111-2222-333344445555"_s,
         u"0A1B2C3D-0000-1111-2222-333344445555"_s},
        {"the path alone", u"/livetv/sessions/"_s, std::nullopt},
        {"a broken escape", u"/livetv/sessions/%zz"_s, std::nullopt},
        {"anything else", u"hello"_s, std::nullopt},
    };
    for (const auto& c : strings) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlexClient::liveSessionIdFromString(c.text), c.id);
    }
    const struct {
        const char* name;
        const char* json;
        std::optional<QString> id;
    } answers[] = {
        {"a UUID in the first Media",
         R"({"MediaContainer":{"Metadata":[{"Media":[{"uuid":"0a1b2c3d-0000-1111-2222-333344445555"}]}]}})",
         u"0a1b2c3d-0000-1111-2222-333344445555"_s},
        {"a uuid with a slash gives way to the key",
         R"({"MediaContainer":{"Metadata":[{"Media":[{"uuid":"a/b","key":"/livetv/sessions/k1"}]}]}})",
         u"k1"_s},
        {"a grab operation's video",
         R"({"MediaContainer":{"MediaSubscription":[{"MediaGrabOperation":[{"Video":{"key":"/livetv/sessions/g"}}]}]}})",
         u"g"_s},
        {"deep in the answer", R"({"x":{"y":[{"z":{"key":"/livetv/sessions/deep"}}]}})", u"deep"_s},
        {"none", R"({"MediaContainer":{"size":0}})", std::nullopt},
    };
    for (const auto& c : answers) {
        SCOPED_TRACE(c.name);
        const JsonDocument doc = JsonDocument::parse(c.json);
        EXPECT_EQ(PlexClient::extractLiveSessionId(objectOf(doc)), c.id);
    }
    const struct {
        const char* json;
        bool matches;
    } sessions[] = {
        {R"({"index":5})", true},
        {R"({"channelIdentifier":"5.105"})", true},
        {R"({"Media":[{"vcn":"205"}]})", false},
        {R"({"Media":[{"deviceIdentifier":"tuner-105"}]})", true},
    };
    for (const auto& c : sessions)
        EXPECT_EQ(PlexClient::sessionMatchesChannel(objectOf(JsonDocument::parse(c.json)), u"105"_s),
                  c.matches)
            << c.json;
    EXPECT_EQ(PlexClient::transcodeSessionId(DateTime::fromMillis(36 * 36 + 35, true)), u"zelv-10z"_s);
}

TEST_F(PlexLiveTest, ChannelsOfTheDvrsThatCount) {
    server.answerJson("/livetv/dvrs", R"({"MediaContainer":{"Dvr":[
        {"key":"1","title":" Antenna ","lineup":"lineup://tv.plex.providers.epg.eyeq/x"},
        {"key":"2","protocol":"LiveTV","uuid":"device://tuner"},
        {"key":"3","title":"Cable","lineup":"L3"}]}})");
    server.answerJson("/livetv/dvrs/1/channels", R"({"MediaContainer":{"Channel":[
        {"vcn":"7","title":"Seven","gridKey":"g7","thumb":"/logo7","contentRating":"TV-PG"},
        {"vcn":"7","title":"Seven again","gridKey":"g7"},
        {"key":"k8","callSign":"EIGHT","gridKey":" "}]}})");
    server.answerJson("/livetv/epg/channels",
                      R"({"MediaContainer":{"Channel":[{"vcn":"9","title":"Nine"}]}})", 200);
    const QList<MediaItem> channels = runTask(client.liveChannels(source(), session()));
    ASSERT_EQ(channels.size(), 3);
    EXPECT_EQ(channels[0].id(), u"plex-live-a-1-g7"_s);
    EXPECT_EQ(channels[0].subtitle(), u"7 · Antenna"_s);
    EXPECT_EQ(channels[0].serverItemId(), PlexLiveIds::liveServerItemId(u"7"_s, u"1"_s));
    EXPECT_EQ(channels[0].epgChannelId(), u"g7"_s);
    EXPECT_EQ(channels[0].catchupDays(), 1);
    EXPECT_EQ(channels[0].thumbnailUrl(), server.baseUrl() + u"/logo7"_s);
    EXPECT_EQ(channels[1].title(), u"EIGHT"_s);
    EXPECT_EQ(channels[1].epgChannelId(), std::nullopt);
    EXPECT_EQ(channels[1].catchupDays(), 0);
    EXPECT_EQ(channels[2].group(), u"Cable"_s) << "the lineup's channels when the DVR lists none";
    EXPECT_EQ(server.count("GET", "/livetv/dvrs/2/channels"), 0);
    EXPECT_EQ(server.count("GET", "/tv.plex.providers.epg.eyeq:1/lineups/dvr/channels"), 0);
    EXPECT_EQ(server.count("GET", "/tv.plex.providers.epg.eyeq:3/lineups/dvr/channels"), 0);
    EXPECT_EQ(server.count("GET", "/tv.plex.providers.epg.cloud:3/lineups/dvr/channels"), 1);

    server.answerJson("/livetv/dvrs", "{}", 500);
    EXPECT_EQ(messageOf([&] { runTask(client.liveChannels(source(), session())); }),
              u"Plex Live TV DVR list failed (500)"_s);
}

TEST_F(PlexLiveTest, RecordingsStopAtTwoHundred) {
    server.answerJson("/livetv/dvrs", R"({"MediaContainer":{"Dvr":[{"key":"1"},{"key":"2"},{"key":"3"}]}})");
    for (int dvr = 1; dvr <= 2; ++dvr) {
        std::string entries;
        for (int i = 0; i < 150; ++i)
            entries += (i ? "," : "") + std::string(R"({"ratingKey":")") + std::to_string(dvr * 1000 + i) +
                       R"(","title":"R","type":"movie","year":2020})";
        server.answerJson("/livetv/dvrs/" + std::to_string(dvr) + (dvr == 1 ? "/history" : "/recordings"),
                          R"({"MediaContainer":{"Metadata":[)" + entries + "]}}");
    }
    const QList<MediaItem> recordings = runTask(client.dvrRecordings(source(), session()));
    ASSERT_EQ(recordings.size(), 200);
    EXPECT_EQ(recordings[0].subtitle(), u"Recording · 2020"_s);
    EXPECT_EQ(recordings[0].group(), u"DVR Recordings"_s);
    EXPECT_EQ(server.count("GET", "/livetv/dvrs/1/recordings"), 0) << "the history had entries";
    EXPECT_EQ(server.count("GET", "/livetv/dvrs/3/history"), 0) << "the cap was reached";
    EXPECT_EQ(server.seen("GET", "/livetv/dvrs/1/history").front().query, "X-Plex-Container-Size=200");
}

// Today and tomorrow are local calendar dates, also on the day the clocks go back.
TEST_F(PlexLiveTest, TheGuideOfTodayAndTomorrow) {
    DateTime::setLocalZoneForTesting(QTimeZone("Europe/Berlin"));
    clock.set(DateTime::local(2024, 10, 27, 0, 30)); // a day of 25 hours
    const std::string grid = R"({"MediaContainer":{"Metadata":[
        {"title":"News","beginsAt":1729980000,"endsAt":1729983600,"summary":" s ","thumb":"/p.jpg"},
        {"title":"Same","beginsAt":1729983600,"endsAt":1729983600},
        {"title":"Late","endsAt":1729990800,"Media":[{"beginsAt":1729987200}]},
        {"title":" "}]}})";
    server.answerJson("/tv.plex.providers.epg.cloud:4/grid", "{}", 404);
    server.answerJson("/tv.plex.providers.epg.xmltv:4/grid", grid);
    const QList<EpgProgram> guide = runTask(client.liveGuide(source(), session(), u" g7 "_s, u"4"_s, {}));
    ASSERT_EQ(guide.size(), 2) << "one programme of both days, once";
    EXPECT_EQ(guide[0].title(), u"News"_s);
    EXPECT_EQ(guide[0].channelId(), u"g7"_s);
    EXPECT_EQ(guide[0].description(), u"s"_s);
    EXPECT_EQ(guide[0].imageUrl(), server.baseUrl() + u"/p.jpg"_s);
    EXPECT_EQ(guide[1].end(), DateTime::fromMillis(1729990800000LL, true));
    std::vector<std::string> dates;
    for (const FakePlexServer::Seen& s : server.seen("GET", "/tv.plex.providers.epg.xmltv:4/grid"))
        dates.push_back(s.params.at("date"));
    EXPECT_EQ(dates, (std::vector<std::string>{"2024-10-27", "2024-10-28"}));
    EXPECT_EQ(server.seen("GET", "/tv.plex.providers.epg.xmltv:4/grid").front().params.at("channelGridKey"),
              "g7");
    EXPECT_TRUE(runTask(client.liveGuide(source(), session(), u" "_s, u"4"_s, {})).isEmpty());

    // A guide whose every request failed for a passing reason is raised, to be asked again
    // later; a guide the server answered without programmes is an empty guide.
    server.answerJson("/tv.plex.providers.epg.xmltv:4/grid", "{}", 503);
    server.answerJson("/tv.plex.providers.epg.cloud:4/grid", "{}", 502);
    EXPECT_THROW(runTask(client.liveGuide(source(), session(), u"g7"_s, u"4"_s, {})), NetworkError);
    EXPECT_THROW(
        runTask(client.liveGuide(serverSource(u"gone"_s, u"http://127.0.0.1:9"_s), {}, u"g7"_s, u"4"_s, {})),
        NetworkError);
    server.answerJson("/tv.plex.providers.epg.xmltv:4/grid", R"({"MediaContainer":{"Metadata":[]}})");
    EXPECT_TRUE(runTask(client.liveGuide(source(), session(), u"g7"_s, u"4"_s, {})).isEmpty());
}

// Tuning twice closes the first session first, on its own source's server; a close without key
// ends what was open when it was asked; a session listed before the tune is never taken.
TEST_F(PlexLiveTest, SessionsBelongToTheirSource) {
    FakePlexServer other;
    const IptvSource second = serverSource(u"b"_s, other.baseUrl(), u"tok-b"_s);
    server.answer("POST", "/livetv/dvrs/1/channels/7/tune",
                  {200, R"({"MediaContainer":{"Metadata":[{"Media":[{"key":"/livetv/sessions/s-a"}]}]}})"});
    other.answer("POST", "/livetv/dvrs/2/channels/9/tune",
                 {200, R"({"MediaContainer":{"Metadata":[{"Media":[{"key":"/livetv/sessions/s-b"}]}]}})"});
    const QString first =
        runTask(client.streamUrl(source(), session(), PlexLiveIds::liveServerItemId(u"7"_s, u"1"_s),
                                 MediaServerStreamQuality::dataSaver));
    const QUrlQuery q{QUrl(first)};
    EXPECT_EQ(q.queryItemValue(u"path"_s, QUrl::FullyDecoded), u"/livetv/sessions/s-a"_s);
    EXPECT_EQ(q.queryItemValue(u"videoResolution"_s), u"640x360"_s);
    EXPECT_EQ(q.queryItemValue(u"directStream"_s), u"0"_s);
    EXPECT_EQ(q.queryItemValue(u"session"_s), PlexClient::transcodeSessionId(clock.nowUtc()));
    EXPECT_EQ(client.liveSessionPaths(), QStringList{u"/livetv/sessions/s-a"_s});

    runTask(client.streamUrl(second, {}, PlexLiveIds::liveServerItemId(u"9"_s, u"2"_s),
                             MediaServerStreamQuality::original));
    ASSERT_EQ(server.count("DELETE", "/livetv/sessions/s-a"), 1) << "closed on the server it was opened on";
    EXPECT_EQ(server.seen("DELETE", "/livetv/sessions/s-a").front().token, "tok");
    EXPECT_EQ(other.count("DELETE", "/livetv/sessions/s-a"), 0);
    EXPECT_EQ(client.liveSessionPaths(), QStringList{u"/livetv/sessions/s-b"_s});

    // The end of playback: a close without key, from the first source's side.
    runTask(client.closeLiveSession(source(), std::nullopt));
    EXPECT_EQ(other.count("DELETE", "/livetv/sessions/s-b"), 1);
    EXPECT_EQ(server.count("DELETE", "/livetv/sessions/s-b"), 0);
    EXPECT_TRUE(client.liveSessionPaths().isEmpty());
    runTask(client.closeLiveSession(source(), std::nullopt));
    runTask(client.closeLiveSession(source(), u"///"_s));
    EXPECT_EQ(server.count("DELETE", "/livetv/sessions/s-b") + other.count("DELETE", "/livetv/sessions/s-b"),
              1);

    // A tune that names no session: another viewer's listed session is not taken.
    server.answer("POST", "/livetv/dvrs/1/channels/8/tune", {200, R"({"MediaContainer":{"size":0}})"});
    server.answerJson(
        "/livetv/sessions",
        R"({"MediaContainer":{"Metadata":[{"index":8,"Media":[{"key":"/livetv/sessions/viewer"}]}]}})");
    const int listings = server.count("GET", "/livetv/sessions");
    EXPECT_EQ(messageOf([&] {
                  runTask(client.streamUrl(source(), session(), PlexLiveIds::liveServerItemId(u"8"_s, u"1"_s),
                                           MediaServerStreamQuality::medium));
              }),
              u"Plex Live TV tune did not return a session"_s);
    EXPECT_EQ(server.count("GET", "/livetv/sessions") - listings, 5)
        << "one listing before the tune, four after";
    server.answer("POST", "/livetv/dvrs/1/channels/8/tune", {500, "{}"});
    EXPECT_EQ(messageOf([&] {
                  runTask(client.streamUrl(source(), session(), PlexLiveIds::liveServerItemId(u"8"_s, u"1"_s),
                                           MediaServerStreamQuality::medium));
              }),
              u"Plex Live TV tune failed (500)"_s);
}

TEST_F(PlexLiveTest, KeepAliveAndTimeShift) {
    server.answer("POST", "/livetv/dvrs/1/channels/7/tune",
                  {200, R"({"MediaContainer":{"Metadata":[{"Media":[{"key":"/livetv/sessions/s-a"}]}]}})"});
    const QString url = runTask(client.streamUrl(
        source(), session(), PlexLiveIds::liveServerItemId(u"7"_s, u"1"_s, clock.nowUtc().addMillis(-90700)),
        MediaServerStreamQuality::medium));
    EXPECT_EQ(QUrlQuery(QUrl(url)).queryItemValue(u"offset"_s), u"90"_s);
    server.answerJson("/:/timeline", "{}");
    runTask(client.pingLiveSession(source(), u" /livetv/sessions/s-a "_s, u"paused"_s));
    EXPECT_EQ(server.seen("GET", "/:/timeline").back().query,
              "key=%2Flivetv%2Fsessions%2Fs-a&playbackTime=0&time=0&duration=0&state=paused");
    runTask(client.pingLiveSession(source(), u"  "_s, u"playing"_s));
    EXPECT_EQ(server.count("GET", "/:/timeline"), 1);
    // A client built anew takes the session over, so its close still reaches the server.
    auto old = std::make_shared<PlexClient>(std::make_shared<CurlHttpClient>(), clock, timers);
    auto fresh = std::make_shared<PlexClient>(std::make_shared<CurlHttpClient>(), clock, timers);
    old->adoptLiveSessions(client);
    fresh->takeOver(old);
    EXPECT_EQ(fresh->liveSessionPaths(), QStringList{u"/livetv/sessions/s-a"_s});
    EXPECT_TRUE(old->liveSessionPaths().isEmpty());
    runTask(fresh->closeLiveSession(source(), u"/livetv/sessions/s-a/"_s));
    EXPECT_EQ(server.count("DELETE", "/livetv/sessions/s-a"), 1);
    EXPECT_TRUE(fresh->liveSessionPaths().isEmpty());
}

} // namespace
} // namespace zelv::test
