#include "models/iptv/xtream_url.h"

#include "models/iptv_source.h"

#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(StripXtreamCredentials, Table) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"http://x.example:8080/live/user/pass/1001.ts", "http://x.example:8080/live/1001.ts"},
        {"http://x.example/movie/u/p/55.mkv", "http://x.example/movie/55.mkv"},
        {"http://x.example/series/u/p/9.mp4", "http://x.example/series/9.mp4"},
        {"http://x.example/LIVE/u/p/1.m3u8", "http://x.example/LIVE/1.m3u8"},
        {"http://x.example/base/live/u/p/1.ts", "http://x.example/base/live/1.ts"},
        {"http://x.example/timeshift/u/p/120/2024-01-05:13-00/1001.ts",
         "http://x.example/timeshift/120/2024-01-05:13-00/1001.ts"},
        {"http://x.example/streaming/"
         "timeshift.php?username=u&password=p&stream=1001&start=2024-01-05:13-00&duration=60",
         "http://x.example/streaming/timeshift.php?stream=1001&start=2024-01-05%3A13-00&duration=60"},
        {"http://x.example/get.php?USER=a&PWD=b&type=m3u", "http://x.example/get.php?type=m3u"},
        {"http://x.example/player_api.php?username=u&password=p", "http://x.example/player_api.php"},
        {"http://x.example/xmltv.php?Pass=p&a=1&a=2", "http://x.example/xmltv.php?a=2"},
        {"http://x.example/live/u/p/1.ts#t=5", "http://x.example/live/1.ts"},
        {"http://me:pw@x.example:81/live/u/p/1.ts", "http://me:pw@x.example:81/live/1.ts"},
        {"http://x.example/live/u/p/my%20film.ts", "http://x.example/live/my%20film.ts"},
        {"http://x.example/live/u/p/1.ts?token=a+b", "http://x.example/live/1.ts?token=a+b"},
        {"http://x.example/live/u/p/1.ts?flag", "http://x.example/live/1.ts?flag"},
        {"http://[::1]:8080/live/u/p/1.ts", "http://[::1]:8080/live/1.ts"},
        // Nothing removed: returned byte for byte.
        {"http://x.example/live/1001", "http://x.example/live/1001"},
        {"http://x.example/live/1001.ts", "http://x.example/live/1001.ts"},
        {"http://x.example/live/u/p/1001", "http://x.example/live/u/p/1001"},
        {"http://x.example/timeshift/u/p/120/1001.ts", "http://x.example/timeshift/u/p/120/1001.ts"},
        {"http://x.example/live/1.ts/movie/u/p/x.ts", "http://x.example/live/1.ts/movie/u/p/x.ts"},
        {"HTTP://X.example/a%20b/c.ts?x=1#frag", "HTTP://X.example/a%20b/c.ts?x=1#frag"},
        {"http://x.example/Live/1.ts?q=%7e", "http://x.example/Live/1.ts?q=%7e"},
        {"magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc"},
        {"", ""},
        {"   ", "   "},
        {"http://x.example:99999/live/u/p/1.ts", "http://x.example:99999/live/u/p/1.ts"},
        {"/media/live/u/p/1.ts", "/media/live/1.ts"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripXtreamCredentials(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

namespace {

IptvSource xtreamSource(const QString& user, const QString& pass,
                        const QString& server = u"http://x.example:8080/"_s,
                        std::optional<QString> alternate = std::nullopt) {
    return IptvSource(IptvSource::Fields{.id = u"s1"_s,
                                         .name = u"X"_s,
                                         .type = IptvSourceType::xtream,
                                         .serverUrl = server,
                                         .alternateServerUrl = std::move(alternate),
                                         .username = user,
                                         .password = pass});
}

} // namespace

TEST(XtreamUrlInject, EveryShapeAndStaleCredentials) {
    const IptvSource src = xtreamSource(u"u"_s, u"p"_s);
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {u"http://x.example:8080/live/1001.ts"_s, u"http://x.example:8080/live/u/p/1001.ts"_s},
        {u"http://x.example:8080/movie/55.mkv"_s, u"http://x.example:8080/movie/u/p/55.mkv"_s},
        {u"http://x.example:8080/series/9.mp4"_s, u"http://x.example:8080/series/u/p/9.mp4"_s},
        {u"http://x.example:8080/LIVE/1.m3u8"_s, u"http://x.example:8080/LIVE/u/p/1.m3u8"_s},
        {u"http://x.example:8080/live/olduser/oldpass/1001.ts"_s,
         u"http://x.example:8080/live/u/p/1001.ts"_s},
        {u"http://x.example/timeshift/120/2024-01-05:13-00/1001.ts"_s,
         u"http://x.example/timeshift/u/p/120/2024-01-05:13-00/1001.ts"_s},
        {u"http://x.example/timeshift/a/b/120/2024-01-05:13-00/1001.ts"_s,
         u"http://x.example/timeshift/u/p/120/2024-01-05:13-00/1001.ts"_s},
        {u"http://x.example/streaming/timeshift.php?stream=1001&duration=60"_s,
         u"http://x.example/streaming/timeshift.php?stream=1001&duration=60&username=u&password=p"_s},
        {u"http://x.example/player_api.php?username=old&action=x"_s,
         u"http://x.example/player_api.php?username=u&action=x&password=p"_s},
        {u"http://x.example/xmltv.php"_s, u"http://x.example/xmltv.php?username=u&password=p"_s},
        // No extension: nothing to insert, but the URL is rebuilt.
        {u"http://x.example/live/1001"_s, u"http://x.example/live/1001"_s},
        {u"http://x.example/live"_s, u"http://x.example/live"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(injectXtreamCredentials(c.in, src), c.out) << c.in.toStdString();

    // No credentials at all: byte for byte.
    EXPECT_EQ(injectXtreamCredentials(u"http://x.example/live/1.ts#a"_s, xtreamSource(u""_s, u""_s)),
              u"http://x.example/live/1.ts#a"_s);
}

TEST(XtreamUrlInject, StripThenInjectGivesTheFullFormBack) {
    const IptvSource src = xtreamSource(u"u"_s, u"p"_s);
    const QString fullForms[] = {
        u"http://x.example/live/u/p/1001.ts"_s,
        u"http://x.example/movie/u/p/55.mkv"_s,
        u"http://x.example/series/u/p/9.mp4"_s,
        u"http://x.example/timeshift/u/p/120/2024-01-05:13-00/1001.ts"_s,
        u"http://x.example/sub/live/u/p/1001.m3u8"_s,
    };
    for (const QString& full : fullForms)
        EXPECT_EQ(injectXtreamCredentials(stripXtreamCredentials(full), src), full) << full.toStdString();
}

TEST(XtreamUrlInject, ReservedCharactersInCredentialsStayInTheirSegments) {
    const IptvSource src = xtreamSource(u"me@home"_s, u"a/b#c?d%e"_s);
    const QString injected = injectXtreamCredentials(u"http://x.example/live/1001.ts"_s, src);
    EXPECT_EQ(injected, u"http://x.example/live/me@home/a%2Fb%23c%3Fd%25e/1001.ts"_s);
    const QUrl parsed(injected);
    EXPECT_EQ(parsed.host(), u"x.example"_s);
    EXPECT_FALSE(parsed.hasFragment());
    EXPECT_FALSE(parsed.hasQuery());
    EXPECT_EQ(stripXtreamCredentials(injected), u"http://x.example/live/1001.ts"_s);

    EXPECT_EQ(liveStreamUrl(src, u"7"_s), u"http://x.example:8080/live/me@home/a%2Fb%23c%3Fd%25e/7.ts"_s);
    EXPECT_EQ(seriesEpisodeUrl(u"9"_s, u".mkv"_s, src),
              u"http://x.example:8080/series/me@home/a%2Fb%23c%3Fd%25e/9.mkv"_s);
    const QStringList candidates = catchupUrlCandidates(src, u"7"_s, DateTime::utc(2024, 1, 5, 13, 0),
                                                        std::chrono::minutes(60), QTimeZone::utc());
    EXPECT_EQ(candidates[0],
              u"http://x.example:8080/timeshift/me@home/a%2Fb%23c%3Fd%25e/60/2024-01-05%3A13-00/7.m3u8"_s);
    EXPECT_EQ(candidates[1],
              u"http://x.example:8080/streaming/timeshift.php?username=me%40home&password=a%2Fb%23c%3Fd%25e"
              "&stream=7&start=2024-01-05%3A13-00&duration=60"_s);
}

TEST(XtreamUrlBuild, StoredAndFullForms) {
    const IptvSource src = xtreamSource(u"u"_s, u"p"_s, u"http://x.example:8080///"_s);
    EXPECT_EQ(xtreamStoredStreamUrl(u"http://x.example/"_s, u"m.p4"_s, u"movie"_s, u"55"_s),
              u"http://x.example/movie/55.mp4"_s);
    EXPECT_EQ(xtreamStoredStreamUrl(u"http://x.example"_s, u"ts"_s, u"live"_s, u"1"_s),
              u"http://x.example/live/1.ts"_s);
    EXPECT_EQ(liveStreamUrl(src, u"1001"_s), u"http://x.example:8080/live/u/p/1001.ts"_s);
    EXPECT_EQ(seriesEpisodeUrl(u"9"_s, u"mkv"_s, src), u"http://x.example:8080/series/u/p/9.mkv"_s);
    IptvSource bare(IptvSource::Fields{
        .id = u"s"_s, .name = u"n"_s, .type = IptvSourceType::xtream, .serverUrl = u"http://h"_s});
    EXPECT_EQ(liveStreamUrl(bare, u"1"_s), u"http://h/live///1.ts"_s);
}

TEST(XtreamUrlRecognise, StreamUrls) {
    struct Case {
        QString url;
        bool stream;
    };
    const Case cases[] = {
        {u"http://x.example/live/1001"_s, true},
        {u"http://x.example/Movie/u/p/1.mkv"_s, true},
        {u"http://x.example/timeshift/1/2/3.ts"_s, true},
        {u"http://x.example/streaming/TimeShift.php?x=1"_s, true},
        {u"http://x.example/player_api.php"_s, true},
        {u"http://x.example/xmltv.php?username=a"_s, true},
        {u"http://x.example/channels/1.ts"_s, false},
        {u"http://x.example"_s, false},
        {u"http://x.example/livestream/1.ts"_s, false},
        {u""_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isXtreamStreamUrl(c.url), c.stream) << c.url.toStdString();
}

TEST(XtreamUrlTimeshift, BackToLive) {
    struct Case {
        QString in;
        std::optional<QString> out;
    };
    const Case cases[] = {
        {u"http://x.example/streaming/timeshift.php?username=u&password=p&stream=1001&start=2024-01-05:13-00&duration=60"_s,
         u"http://x.example/live/u/p/1001.ts"_s},
        {u"http://x.example/timeshift.php?stream=%201001%20"_s, u"http://x.example/live/1001.ts"_s},
        {u"http://x.example/streaming/timeshift.php?username=u&password=p&stream="_s, std::nullopt},
        {u"http://x.example:81/timeshift/u/p/60/2024-01-05:13-00/1001.m3u8"_s,
         u"http://x.example:81/live/u/p/1001.m3u8"_s},
        {u"http://me:pw@x.example/timeshift/60/start/1001.ts?a=1#f"_s, u"http://x.example/live/1001.ts"_s},
        {u"http://x.example/pre/timeshift/60/start/1001.a.ts"_s, u"http://x.example/pre/live/1001.ts"_s},
        {u"http://x.example/timeshift/60/start/.ts"_s, std::nullopt},
        // The path word counts only in lower case.
        {u"http://x.example/TimeShift/60/start/1001.ts"_s, std::nullopt},
        {u"http://x.example/live/u/p/1001.ts"_s, std::nullopt},
        {u"http://x.example/timeshift/60/1001"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> got = liveUrlFromTimeshift(c.in);
        if (c.out)
            EXPECT_EQ(got, *c.out) << c.in.toStdString();
        else
            EXPECT_FALSE(got) << c.in.toStdString() << " gave " << got->toStdString();
    }
}

TEST(XtreamUrlCatchup, CandidatesInTwoZones) {
    const IptvSource src =
        xtreamSource(u"u"_s, u"p"_s, u"http://a.example/"_s, QString(u" http://b.example// "_s));
    const DateTime start = DateTime::utc(2024, 1, 5, 13, 0, 9);
    const QStringList utcZone =
        catchupUrlCandidates(src, u"1001"_s, start, std::chrono::minutes(60), QTimeZone::utc());
    const QStringList paris = catchupUrlCandidates(src, u"1001"_s, start, std::chrono::seconds(3659),
                                                   QTimeZone(QByteArrayLiteral("Europe/Paris")));

    // Two bases, three start texts in UTC, three forms each.
    ASSERT_EQ(utcZone.size(), 18);
    EXPECT_EQ(utcZone[0], u"http://a.example/timeshift/u/p/60/2024-01-05%3A13-00/1001.m3u8"_s);
    EXPECT_EQ(
        utcZone[1],
        u"http://a.example/streaming/timeshift.php?username=u&password=p&stream=1001&start=2024-01-05%3A13-00"
        "&duration=60"_s);
    EXPECT_EQ(utcZone[2], u"http://a.example/timeshift/u/p/60/2024-01-05%3A13-00/1001.ts"_s);
    EXPECT_EQ(utcZone[3], u"http://a.example/timeshift/u/p/60/2024-01-05%3A13%3A00/1001.m3u8"_s);
    EXPECT_EQ(utcZone[6], u"http://a.example/timeshift/u/p/60/2024-01-05%2013%3A00%3A09/1001.m3u8"_s);
    EXPECT_EQ(utcZone[7], u"http://a.example/streaming/timeshift.php?username=u&password=p&stream=1001"
                          "&start=2024-01-05+13%3A00%3A09&duration=60"_s);
    EXPECT_EQ(utcZone[9], u"http://b.example/timeshift/u/p/60/2024-01-05%3A13-00/1001.m3u8"_s);

    // Paris adds its two local texts; the first nine (UTC) agree.
    ASSERT_EQ(paris.size(), 30);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(paris[i], utcZone[i]) << i;
    EXPECT_EQ(paris[9], u"http://a.example/timeshift/u/p/60/2024-01-05%3A14-00/1001.m3u8"_s);
    EXPECT_EQ(paris[12], u"http://a.example/timeshift/u/p/60/2024-01-05%2014%3A00%3A09/1001.m3u8"_s);

    EXPECT_EQ(catchupUrl(src, u"1001"_s, start, std::chrono::minutes(60), QTimeZone::utc()), utcZone[1]);
}

TEST(XtreamUrlCatchup, MinutesClampAndOneBase) {
    const IptvSource same =
        xtreamSource(u"u"_s, u"p"_s, u"http://a.example"_s, QString(u"http://a.example/"_s));
    const DateTime start = DateTime::utc(2024, 1, 5, 13, 0);
    const QStringList zero =
        catchupUrlCandidates(same, u"1"_s, start, std::chrono::minutes(0), QTimeZone::utc());
    ASSERT_EQ(zero.size(), 9);
    EXPECT_EQ(zero[0], u"http://a.example/timeshift/u/p/1/2024-01-05%3A13-00/1.m3u8"_s);
    const QStringList long5h =
        catchupUrlCandidates(same, u"1"_s, start, std::chrono::hours(5), QTimeZone::utc());
    EXPECT_EQ(long5h[0], u"http://a.example/timeshift/u/p/240/2024-01-05%3A13-00/1.m3u8"_s);
}
