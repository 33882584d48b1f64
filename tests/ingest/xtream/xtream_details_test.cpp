// Film and series details and the short guide of the Xtream client.

#include "support/coro_test.h"
#include "support/fake_xtream_server.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/network/app_http_client.h"
#include "foundation/network/network_errors.h"
#include "ingest/xtream/xtream_client.h"
#include "models/series_episode.h"
#include "models/series_season.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace zelv;
using namespace zelv::test;

namespace {

IptvSource sourceAt(const QString& server) {
    IptvSource::Fields f;
    f.id = QStringLiteral("s");
    f.name = QStringLiteral("X");
    f.type = IptvSourceType::xtream;
    f.serverUrl = server;
    f.username = QStringLiteral("user");
    f.password = QStringLiteral("pass");
    return IptvSource(std::move(f));
}

} // namespace

TEST(XtreamVodInfo, Fields) {
    const auto info =
        XtreamClient::parseVodInfo(R"({"info":{"genre":"Drama, Crime / War| ","releasedate":"2019-04-02",
        "rating":"7.1","movie_image":"http://p.jpg","backdrop_path":["http://b.jpg"],"duration_secs":"0",
        "cast":"A, B ,,C","tmdb_id":"550","plot":"Plot"}})");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->genres,
              (QStringList{QStringLiteral("Drama"), QStringLiteral("Crime"), QStringLiteral("War")}));
    EXPECT_EQ(info->year, 2019);
    EXPECT_EQ(info->rating, 7.1);
    EXPECT_EQ(info->duration, Duration(0));
    EXPECT_EQ(info->backdropUrl, QStringLiteral("http://b.jpg"));
    ASSERT_EQ(info->cast.size(), 3);
    EXPECT_EQ(info->cast[2].name(), QStringLiteral("C"));
    EXPECT_EQ(info->tmdbId, 550);

    struct Case {
        const char* json;
        std::optional<int64_t> year;
    };
    const Case years[] = {
        {R"({"info":{"releasedate":"","year":"2018"}})", 2018},
        {R"({"info":{"releasedate":"2019/04/02"}})", std::nullopt},
    };
    for (const Case& c : years) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(XtreamClient::parseVodInfo(c.json)->year, c.year);
    }
    std::string many = R"({"info":{"cast":")";
    for (int i = 0; i < 25; ++i)
        many += "N" + std::to_string(i) + ",";
    many += R"("}})";
    EXPECT_EQ(XtreamClient::parseVodInfo(QByteArray::fromStdString(many))->cast.size(), 20);

    // An info list gives no values; merging them changes nothing.
    const auto empty = XtreamClient::parseVodInfo(R"({"info":[1,2]})");
    ASSERT_TRUE(empty.has_value());
    const MediaItem item({.id = QStringLiteral("i"),
                          .title = QStringLiteral("T"),
                          .playUrl = QStringLiteral("u"),
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::iptvXtream,
                          .plot = QStringLiteral("old")});
    EXPECT_EQ(XtreamClient::applyVodInfo(item, *empty).toJson(), item.toJson());
    const MediaItem merged = XtreamClient::applyVodInfo(item, *info);
    EXPECT_EQ(merged.detailsId(), QStringLiteral("tmdb-movie-550"));
    EXPECT_EQ(merged.thumbnailUrl(), QStringLiteral("http://p.jpg"));
    EXPECT_EQ(merged.plot(), QStringLiteral("Plot"));

    EXPECT_FALSE(XtreamClient::parseVodInfo("[1]").has_value());
    EXPECT_THROW(XtreamClient::parseVodInfo(R"({"info":{"name":5}})"), JsonFormatError);
}

TEST(XtreamSeriesInfo, SeasonsAndEpisodes) {
    const SeriesInfo info = XtreamClient::parseSeriesInfo(R"({"info":{"name":"Show"},
        "seasons":[{"season_number":3,"name":"Third","cover":"http://img/c3"}],
        "episodes":{"10":[{"id":"a","episode_num":2}],"2":[{"id":"b","episode_num":"2","container_extension":null},
                                                          {"id":"c","episode_num":1,"info":{"duration_secs":0}},
                                                          {"id":"","episode_num":3}],
                    "3":[{"id":"d","info":{"duration_secs":"60"}}],"x":[{"id":"e"}],"1":"not a list"}})",
                                                          QStringLiteral("77"));
    EXPECT_EQ(info.name(), QStringLiteral("Show"));
    QList<int64_t> numbers;
    for (const SeriesSeason& s : info.seasons())
        numbers.append(s.seasonNumber());
    EXPECT_EQ(numbers, (QList<int64_t>{0, 2, 3, 10}));
    const SeriesSeason& two = info.seasons()[1];
    EXPECT_EQ(two.name(), QStringLiteral("Season 2"));
    ASSERT_EQ(two.episodes().size(), 2);
    EXPECT_EQ(two.episodes()[0].id(), QStringLiteral("c"));
    EXPECT_FALSE(two.episodes()[0].duration().has_value());
    EXPECT_EQ(two.episodes()[1].containerExtension(), QStringLiteral("mp4"));
    const SeriesSeason& three = info.seasons()[2];
    EXPECT_EQ(three.name(), QStringLiteral("Third"));
    EXPECT_EQ(three.posterUrl(), QStringLiteral("http://img/c3"));
    EXPECT_EQ(three.episodes()[0].duration(), Duration(60'000'000));
    EXPECT_THROW(XtreamClient::parseSeriesInfo("[]", QStringLiteral("1")), ZelvError);
}

TEST(XtreamShortGuide, TimesTextsAndMerge) {
    const DateTime at = DateTime::utc(2024, 3, 1, 13);
    struct TimeCase {
        const char* json;
        DateTime expected;
    };
    const TimeCase times[] = {
        {R"({"t":"1709298000"})", at},
        {R"({"t":1709298000})", at},
        {R"({"t":1709298000000})", at},
        {R"({"t":"2024-03-01 13:00:00"})", at},
        {R"({"t":"2024-03-01T14:00:00+01:00"})", at},
    };
    for (const TimeCase& c : times) {
        SCOPED_TRACE(c.json);
        const JsonDocument doc = JsonDocument::parse(c.json);
        EXPECT_EQ(XtreamClient::parseEpgTime(doc.root().toObject().value("t")), c.expected);
    }
    EXPECT_EQ(XtreamClient::decodeXtreamText(QStringLiteral(" TmV3cw== ")), QStringLiteral("News"));
    EXPECT_EQ(XtreamClient::decodeXtreamText(QStringLiteral("////")), QStringLiteral("////"));
    EXPECT_EQ(XtreamClient::decodeXtreamText(QStringLiteral("Plain title")), QStringLiteral("Plain title"));

    const QList<EpgProgram> listed = XtreamClient::parseEpgListings(R"({"epg_listings":[
        {"start_timestamp":1709301600,"stop_timestamp":1709305200,"channel_id":" ","image":"null","cover":"http://img/c"},
        {"start_timestamp":1709298000,"stop_timestamp":1709301600,"title":"TmV3cw==","has_archive":"1"},
        {"start":"bad","end":"bad"}, 7]})",
                                                                    QStringLiteral("42"));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].title(), QStringLiteral("News"));
    EXPECT_TRUE(listed[0].hasArchive());
    EXPECT_EQ(listed[1].title(), QStringLiteral("Program"));
    EXPECT_EQ(listed[1].channelId(), QStringLiteral("42"));
    EXPECT_EQ(listed[1].imageUrl(), QStringLiteral("http://img/c"));

    auto program = [&](const char* title, bool archive, std::optional<QString> description) {
        return EpgProgram({.channelId = QStringLiteral("1"),
                           .title = QString::fromUtf8(title),
                           .start = at,
                           .end = at.addSeconds(60),
                           .description = description,
                           .hasArchive = archive});
    };
    // The table's copy wins ties; a richer short-list copy replaces it.
    const auto tie = XtreamClient::mergeEpgPrograms({program("News", false, QStringLiteral("short"))},
                                                    {program("NEWS", false, QStringLiteral("table"))});
    ASSERT_EQ(tie.size(), 1);
    EXPECT_EQ(tie[0].description(), QStringLiteral("table"));
    const auto richer = XtreamClient::mergeEpgPrograms({program("News", true, std::nullopt)},
                                                       {program("news", false, QStringLiteral("x"))});
    ASSERT_EQ(richer.size(), 1);
    EXPECT_TRUE(richer[0].hasArchive());
}

TEST(XtreamDetailsServer, ServerErrorsAndRequests) {
    FakeXtreamServer server;
    XtreamClient client(runTask(createAppHttpClient()));
    const IptvSource source = sourceAt(server.baseUrl());
    server.failAction("get_vod_info", 404);
    EXPECT_FALSE(runTask(client.fetchVodInfo(source, QStringLiteral("1"))).has_value());
    server.failAction("get_series_info", 404);
    try {
        runTask(client.fetchSeriesInfo(source, QStringLiteral("1")));
        ADD_FAILURE() << "no failure";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Xtream series info failed (404)"));
    }
    // A large answer is decoded off the loop all the same; its plot is kept up to the bound.
    std::string big = R"({"info":{"plot":")" + std::string(70000, 'x') + R"("}})";
    server.setList("get_vod_info", big);
    server.clearFailure("get_vod_info");
    EXPECT_EQ(runTask(client.fetchVodInfo(source, QStringLiteral("1")))->plot->size(), 16384);

    server.setList("get_short_epg",
                   R"({"epg_listings":[{"start_timestamp":1,"stop_timestamp":2,"title":"A"}]})");
    server.setList("get_simple_data_table", R"({"epg_listings":[{"start_timestamp":5,"stop_timestamp":6}]})");
    EXPECT_EQ(runTask(client.fetchChannelEpg(source, false, QStringLiteral("9"))).size(), 1);
    EXPECT_EQ(server.requests("get_simple_data_table"), 0);
    EXPECT_EQ(runTask(client.fetchChannelEpg(source, true, QStringLiteral("9"))).size(), 2);
    EXPECT_EQ(server.requests("get_simple_data_table"), 1);

    // A refused guide is no guide; a failing server is worth asking again, so it throws.
    server.failAction("get_short_epg", 404);
    server.failAction("get_simple_data_table", 404);
    EXPECT_TRUE(runTask(client.fetchChannelEpg(source, true, QStringLiteral("9"))).isEmpty());
    for (const int status : {500, 503}) {
        server.failAction("get_short_epg", status);
        try {
            runTask(client.fetchChannelEpg(source, false, QStringLiteral("9")));
            ADD_FAILURE() << "no failure at " << status;
        } catch (const HttpException& e) {
            EXPECT_EQ(e.detail(), QStringLiteral("Xtream get_short_epg failed (%1)").arg(status));
        }
    }
}

TEST(XtreamDetailsServer, PerIdAnswersMediaAndCredentials) {
    FakeXtreamServer server;
    XtreamClient client(runTask(createAppHttpClient()));
    const IptvSource source = sourceAt(server.baseUrl());
    server.setSeriesInfo("42",
                         R"({"info":{"name":"Forty-two"},"episodes":{"1":[{"id":"420","episode_num":1}]}})");
    server.setSeriesInfo("7", R"({"info":{"name":"Seven"}})");
    EXPECT_EQ(runTask(client.fetchSeriesInfo(source, QStringLiteral("42"))).name(),
              QStringLiteral("Forty-two"));
    EXPECT_EQ(runTask(client.fetchSeriesInfo(source, QStringLiteral("7"))).name(), QStringLiteral("Seven"));
    // An id without its own answer falls back to the action's list answer.
    server.setList("get_vod_info", R"({"info":{"plot":"any"}})");
    server.setVodInfo("5", R"({"info":{"plot":"five"}})");
    EXPECT_EQ(runTask(client.fetchVodInfo(source, QStringLiteral("5")))->plot, QStringLiteral("five"));
    EXPECT_EQ(runTask(client.fetchVodInfo(source, QStringLiteral("6")))->plot, QStringLiteral("any"));

    server.setMedia("series", "420", "0123456789");
    httplib::Client http("127.0.0.1", QUrl(server.baseUrl()).port());
    auto whole = http.Get("/series/user/pass/420.mkv");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, "0123456789");
    auto part = http.Get("/series/user/pass/420.mkv", {{"Range", "bytes=2-4"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "234");
    struct Case {
        const char* path;
        int status;
    };
    for (const Case& c : {Case{"/series/user/wrong/420.mkv", 401}, Case{"/movie/user/pass/420.mkv", 404},
                          Case{"/series/user/pass/421.mp4", 404}}) {
        SCOPED_TRACE(c.path);
        auto res = http.Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
    }
    EXPECT_EQ(server.mediaRequests(), 5);

    // Every request is recorded with the credentials it carried, decoded.
    EXPECT_EQ(http.Get("/series/us%20er/p%40w/1.mkv")->status, 401);
    const auto seen = server.seenRequests();
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0].action, "get_series_info");
    EXPECT_EQ(seen[0].username, "user");
    EXPECT_EQ(seen[0].password, "pass");
    EXPECT_EQ(seen[6].password, "wrong");
    EXPECT_EQ(seen[9].username, "us er");
    EXPECT_EQ(seen[9].password, "p@w");
    server.resetCounts();
    EXPECT_TRUE(server.seenRequests().empty());
}

// Details loaded on demand are bounded like the list rows: a plot of megabytes is cut, control
// characters go, and artwork is kept only over http(s).
TEST(XtreamDetailsServer, DetailsKeepBoundedTextAndOnlyWebArtwork) {
    FakeXtreamServer server;
    XtreamClient client(runTask(createAppHttpClient()));
    const IptvSource source = sourceAt(server.baseUrl());
    const std::string hugePlot = "Pl\\u0000ot\\u0007\\n" + std::string(10 * 1024 * 1024, 'p');
    server.setVodInfo(
        "1", R"j({"info":{"plot":")j" + hugePlot +
                 R"j(","movie_image":"javascript:alert(1)","backdrop_path":["http://img/b.jpg"]}})j");
    const std::optional<XtreamVodInfo> film = runTask(client.fetchVodInfo(source, QStringLiteral("1")));
    ASSERT_TRUE(film && film->plot);
    EXPECT_EQ(film->plot->size(), 16384);
    EXPECT_TRUE(film->plot->startsWith(QStringLiteral("Plot\nppp")));
    EXPECT_FALSE(film->posterUrl);
    EXPECT_EQ(film->backdropUrl, QStringLiteral("http://img/b.jpg"));

    server.setSeriesInfo("7", R"j({"info":{"name":"\u0001\u0002","cover":"file:///etc/passwd",
        "backdrop_path":["qrc:/x.png"]},
        "seasons":[{"season_number":1,"name":"S\u0000one","cover":"data:image/png;base64,AAAA"}],
        "episodes":{"1":[{"id":"e1","title":")j" +
                                  std::string(10 * 1024 * 1024, 't') +
                                  R"j(","info":{"movie_image":"https://img/e1.jpg"}}]}})j");
    const SeriesInfo show = runTask(client.fetchSeriesInfo(source, QStringLiteral("7")));
    EXPECT_EQ(show.name(), QStringLiteral("Series"));
    EXPECT_FALSE(show.coverUrl());
    EXPECT_FALSE(show.backdropUrl());
    ASSERT_EQ(show.seasons().size(), 1);
    EXPECT_EQ(show.seasons()[0].name(), QStringLiteral("Sone"));
    EXPECT_FALSE(show.seasons()[0].posterUrl());
    ASSERT_EQ(show.seasons()[0].episodes().size(), 1);
    EXPECT_EQ(show.seasons()[0].episodes()[0].title().size(), 1024);
    EXPECT_EQ(show.seasons()[0].episodes()[0].thumbnailUrl(), QStringLiteral("https://img/e1.jpg"));

    server.setList("get_short_epg", R"j({"epg_listings":[{"start_timestamp":1,"stop_timestamp":2,
        "title":"Ne\u0000ws","image":"javascript:void(0)"}]})j");
    const QList<EpgProgram> guide = runTask(client.fetchChannelEpg(source, false, QStringLiteral("9")));
    ASSERT_EQ(guide.size(), 1);
    EXPECT_EQ(guide[0].title(), QStringLiteral("News"));
    EXPECT_FALSE(guide[0].imageUrl());
}
