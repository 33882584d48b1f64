// The Stalker portal client against our fake portal: the handshake search, the session
// caches, the request layer, the catalogue with paging, links and series.

#include "support/coro_test.h"
#include "support/fake_stalker_server.h"

#include "base/zelv_error.h"
#include "foundation/network/app_http_client.h"
#include "ingest/stalker/stalker_client.h"
#include "models/series_episode.h"
#include "models/series_season.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;

namespace {

IptvSource portalSource(const QString& url, const QString& mac = QStringLiteral("00-1a-79-12-34-56"),
                        const QString& serial = QStringLiteral("SN123")) {
    IptvSource::Fields f;
    f.id = QStringLiteral("st");
    f.name = QStringLiteral("My portal");
    f.type = IptvSourceType::stalker;
    f.serverUrl = url;
    f.username = mac;
    f.password = serial;
    return IptvSource(std::move(f));
}

QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZelvError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

std::string page(int from, int count, const std::string& extra = {}) {
    std::string data = "[";
    for (int i = 0; i < count; ++i) {
        if (i) data += ',';
        data += R"({"id":")" + std::to_string(from + i) + R"(","name":"T)" + std::to_string(from + i) +
                R"(","cmd":"/media/)" + std::to_string(from + i) + R"(.mpg"})";
    }
    return R"({"data":)" + data + "]" + extra + "}";
}

struct StalkerFixture : ::testing::Test {
    FakeStalkerServer portal;
    FakeClock clock;
    StalkerClient client{runTask(createAppHttpClient()), &clock};
    IptvSource source() const { return portalSource(portal.url(QStringLiteral("/stalker_portal/c/"))); }
};

} // namespace

TEST(StalkerHeaders, MacPortalAndSerial) {
    struct MacCase {
        const char* typed;
        const char* normalised; // nullptr: refused
    };
    const MacCase macs[] = {
        {"00-1a-79-ab-cd-ef", "00:1A:79:AB:CD:EF"},
        {"001a79abcdef", "00:1A:79:AB:CD:EF"},
        {"001a79abcde", nullptr},
        {"001a79abcdef0", nullptr},
    };
    for (const MacCase& c : macs) {
        SCOPED_TRACE(c.typed);
        if (c.normalised)
            EXPECT_EQ(StalkerClient::normalizeMac(QString::fromUtf8(c.typed)),
                      QString::fromUtf8(c.normalised));
        else
            EXPECT_EQ(failureOf([&] { StalkerClient::normalizeMac(QString::fromUtf8(c.typed)); }),
                      QStringLiteral("Enter a valid MAC address (12 hex digits, e.g. 00:1A:79:12:34:56)"));
    }
    EXPECT_EQ(StalkerClient::candidateBases(QStringLiteral("http://p/stalker/c/")),
              (QStringList{QStringLiteral("http://p/stalker/c/"), QStringLiteral("http://p/stalker/")}));
    EXPECT_EQ(StalkerClient::candidateBases(QStringLiteral("http://p")),
              (QStringList{QStringLiteral("http://p/"), QStringLiteral("http://p/c/")}));

    const HttpHeaders h =
        StalkerClient::headers(QStringLiteral("00:1A:79:AB:CD:EF"), QStringLiteral("http://p/c/"),
                               QStringLiteral(" SN1 "), QStringLiteral("t"));
    EXPECT_EQ(
        h.value(u"Cookie"),
        QStringLiteral("mac=00%3A1A%3A79%3AAB%3ACD%3AEF; stb_lang=en; timezone=Europe%2FParis; sn=SN1"));
    EXPECT_EQ(h.value(u"Referer"), QStringLiteral("http://p/c/"));
    EXPECT_EQ(h.value(u"Authorization"), QStringLiteral("Bearer t"));
    EXPECT_EQ(
        StalkerClient::headers(QStringLiteral("00:1A:79:AB:CD:EF"), QStringLiteral("http://p"), std::nullopt)
            .value(u"Cookie"),
        QStringLiteral("mac=00%3A1A%3A79%3AAB%3ACD%3AEF; stb_lang=en; timezone=Europe%2FParis"));
    // What would split a cookie or a header never goes into one.
    for (const char* serial : {"a;b", "a,b", "a\r\nX-Evil: 1"}) {
        SCOPED_TRACE(serial);
        EXPECT_THROW(StalkerClient::headers(QStringLiteral("00:1A:79:AB:CD:EF"), QStringLiteral("http://p"),
                                            QString::fromUtf8(serial)),
                     ZelvError);
    }
    EXPECT_THROW(
        StalkerClient::headers(QStringLiteral("00:1A:79:AB:CD:EF;x=1"), QStringLiteral("http://p"), {}),
        ZelvError);
}

TEST_F(StalkerFixture, StalkerHandshakeSearchAndSessionCache) {
    runTask(client.authenticate(source()));
    // Three paths under /stalker_portal/c/, then server/load.php under /stalker_portal/ answers.
    EXPECT_EQ(portal.handshakes(), 4);
    EXPECT_EQ(portal.requests("get_profile"), 1);
    EXPECT_EQ(portal.lastParam("get_profile", "sn"), "SN123");
    // (the test server hands over header values percent-decoded)
    EXPECT_EQ(portal.lastHeader("handshake", "Cookie"),
              "mac=00:1A:79:12:34:56; stb_lang=en; timezone=Europe/Paris; sn=SN123");

    runTask(client.authenticate(source()));
    EXPECT_EQ(portal.handshakes(), 4); // cached
    clock.advanceSeconds(301);
    runTask(client.authenticate(source()));
    EXPECT_EQ(portal.handshakes(), 5); // one at the remembered path
}

TEST_F(StalkerFixture, StalkerSessionFailures) {
    EXPECT_EQ(failureOf([&] { runTask(client.authenticate(portalSource(QStringLiteral("  ")))); }),
              QStringLiteral("Portal URL is missing"));
    EXPECT_EQ(
        failureOf([&] { runTask(client.authenticate(portalSource(portal.url(), QStringLiteral("12")))); }),
        QStringLiteral("Enter a valid MAC address (12 hex digits, e.g. 00:1A:79:12:34:56)"));
    EXPECT_EQ(portal.handshakes(), 0);

    portal.setRateLimited(true);
    EXPECT_EQ(failureOf([&] { runTask(client.authenticate(source())); }),
              QStringLiteral("Portal rate limited (429). Try again in a minute."));
    EXPECT_EQ(portal.handshakes(), 4); // the search stops at the first 429
    portal.setRateLimited(false);

    FakeStalkerServer nowhere("/elsewhere.php");
    EXPECT_EQ(failureOf([&] { runTask(client.authenticate(portalSource(nowhere.url()))); }),
              QStringLiteral("Stalker handshake failed"));
    EXPECT_EQ(nowhere.handshakes(), 6);
}

TEST_F(StalkerFixture, StalkerConcurrentFirstCallsShareOneHandshake) {
    const auto both = [](StalkerClient* c, IptvSource s) -> QCoro::Task<> {
        QCoro::Task<> a = c->authenticate(s);
        QCoro::Task<> b = c->authenticate(s);
        co_await std::move(a);
        co_await std::move(b);
    };
    runTask(both(&client, source()));
    EXPECT_EQ(portal.handshakes(), 4);
    EXPECT_EQ(portal.requests("get_profile"), 1);
    // The one token is still good for both.
    portal.setGenres(R"([{"id":"1","title":"News"}])");
    EXPECT_EQ(runTask(client.syncCatalog(source())).liveCategories.size(), 1);
    EXPECT_EQ(portal.handshakes(), 4);
}

TEST_F(StalkerFixture, StalkerRefusedRequestIsReauthorisedOnce) {
    runTask(client.authenticate(source()));
    const int handshakes = portal.handshakes();
    // GET and POST refused, then a new handshake, then GET answers.
    portal.refuse("get_genres", 2);
    EXPECT_NO_THROW(runTask(client.syncCatalog(source())));
    EXPECT_EQ(portal.handshakes(), handshakes + 1);
    EXPECT_EQ(portal.requests("get_genres"), 3);

    portal.refuse("create_link", 4);
    EXPECT_EQ(failureOf([&] { runTask(client.createLink(source(), QStringLiteral("/media/1.mpg"))); }),
              QStringLiteral("Stalker authorization failed for create_link"));
    EXPECT_EQ(portal.requests("create_link"), 4);
}

TEST_F(StalkerFixture, StalkerCatalogue) {
    portal.setGenres(
        R"([{"id":"*","title":"All"},{"id":"1","title":"News"},{"id":"2","title":"XXX","censored":1}])");
    portal.setChannels(
        R"({"data":[{"id":"10","name":"One","tv_genre_id":"1","logo":"null","logo_url":"http://l",
                                     "xmltv_id":"one.tv","cmd":"ffrt http://localhost/ch/10"},
                                    {"id":"11","tv_genre_id":"2"},{"id":"12","tv_genre_id":"9"},{"id":""}]})");
    portal.setCategories("vod", R"([{"id":"*"},{"id":"5","title":"Films"}])");
    portal.setCategories("series", R"([{"id":"6"}])");
    const StalkerSyncResult sync = runTask(client.syncCatalog(source()));
    ASSERT_EQ(sync.liveCategories.size(), 2);
    EXPECT_TRUE(sync.liveCategories[1].isAdult());
    ASSERT_EQ(sync.channels.size(), 3);
    EXPECT_EQ(sync.channels[0].thumbnailUrl(), QStringLiteral("http://l"));
    EXPECT_EQ(sync.channels[0].epgChannelId(), QStringLiteral("one.tv"));
    EXPECT_EQ(sync.channels[1].title(), QStringLiteral("Channel"));
    EXPECT_TRUE(sync.channels[1].isAdult());
    EXPECT_EQ(sync.channels[2].group(), QStringLiteral("Other"));
    ASSERT_EQ(sync.vodCategories.size(), 1);
    ASSERT_EQ(sync.seriesCategories.size(), 1);
    EXPECT_EQ(sync.seriesCategories[0].name(), QStringLiteral("Category"));

    const IptvCategory series(IptvCategory::Fields{
        .id = QStringLiteral("6"), .name = QStringLiteral("Shows"), .kind = IptvCategoryKind::series});
    portal.setPages("series", "6", {page(1, 2, R"(,"total_items":2)")});
    const QList<MediaItem> shows = runTask(client.loadCategoryStreams(source(), series));
    ASSERT_EQ(shows.size(), 2);
    EXPECT_EQ(shows[0].kind(), MediaKind::series);
    EXPECT_TRUE(shows[0].playUrl().isEmpty());
    EXPECT_EQ(shows[0].subtitle(), QStringLiteral("Series · Shows"));

    const int before = portal.requests("get_ordered_list");
    const IptvCategory live(IptvCategory::Fields{.id = QStringLiteral("1"), .name = QStringLiteral("News")});
    EXPECT_TRUE(runTask(client.loadCategoryStreams(source(), live)).isEmpty());
    EXPECT_EQ(portal.requests("get_ordered_list"), before);
}

TEST_F(StalkerFixture, StalkerPaging) {
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        int failPage;
        int rows;
        int requests;
    };
    const Case cases[] = {
        {"totals reached on page 1", {page(1, 10, R"(,"total_items":10)")}, 0, 10, 1},
        {"page count stops",
         {page(1, 2, R"(,"total_items":99,"total_pages":3)"), page(3, 2, R"(,"total_pages":3)"),
          page(5, 2, R"(,"total_pages":3)"), page(7, 2)},
         0,
         6,
         3},
        {"no totals: until an empty page", {page(1, 3), page(4, 3)}, 0, 6, 3},
        {"a failed third page keeps pages 1 and 2", {page(1, 2), page(3, 2), page(5, 2)}, 3, 4, 4},
        {"stop near 2000", {page(1, 1500), page(1501, 1500), page(3001, 5)}, 0, 3000, 2},
    };
    int category = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(++category);
        portal.setPages("vod", id, c.pages);
        if (c.failPage) portal.failPage("vod", id, c.failPage);
        const int before = portal.requests("get_ordered_list");
        const IptvCategory cat(IptvCategory::Fields{
            .id = QString::fromStdString(id), .name = QStringLiteral("C"), .kind = IptvCategoryKind::vod});
        EXPECT_EQ(runTask(client.loadCategoryStreams(source(), cat)).size(), c.rows);
        // A failed page is asked for by GET and POST, then once more after a new handshake.
        EXPECT_EQ(portal.requests("get_ordered_list") - before, c.failPage ? c.failPage + 3 : c.requests);
    }
}

TEST_F(StalkerFixture, StalkerWholeCataloguePlan) {
    portal.setCategories("vod", R"([{"id":"5","title":"Films"}])");
    portal.setCategories("series", R"([{"id":"6","title":"Shows"}])");
    portal.setPages("vod", "5", {page(1, 3), page(4, 2)});
    portal.setPages("series", "6", {page(50, 2)});
    const VodIngestPlan plan = runTask(client.fetchOnDemandCatalogPlan(source()));
    EXPECT_EQ(plan.rows.size(), 7);

    // A page that fails fails the plan: the source keeps what it has.
    portal.failPage("vod", "5", 2);
    EXPECT_NE(failureOf([&] { runTask(client.fetchOnDemandCatalogPlan(source())); }),
              QStringLiteral("(no failure)"));
}

TEST_F(StalkerFixture, StalkerLinksAndSeries) {
    struct Case {
        const char* answer;
        const char* link; // nullptr: the failure text follows
        const char* failure;
    };
    const Case cases[] = {
        {"ffmpeg http://cdn/x.ts", "http://cdn/x.ts", nullptr},
        {"FFMPEG   https://cdn/y.m3u8", "https://cdn/y.m3u8", nullptr},
        {"rtsp://cdn/z", nullptr, "Portal returned a non-HTTP stream: rtsp://cdn/z"},
        {"", nullptr, "No stream URL returned from portal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        portal.setLinkCommand(c.answer);
        if (c.link)
            EXPECT_EQ(runTask(client.createLink(source(), QStringLiteral(" /media/1.mpg "), 3)),
                      QString::fromUtf8(c.link));
        else
            EXPECT_EQ(
                failureOf([&] { runTask(client.createLink(source(), QStringLiteral("/media/1.mpg"))); }),
                QString::fromUtf8(c.failure));
    }
    EXPECT_EQ(portal.lastParam("create_link", "cmd"), "/media/1.mpg");
    portal.setLinkCommand("http://cdn/live.ts");
    runTask(client.createLink(source(), QStringLiteral("/ch/1"), 5, true));
    EXPECT_EQ(portal.lastParam("create_link", "series"), "0");
    EXPECT_EQ(portal.lastParam("create_link", "type"), "itv");
    EXPECT_EQ(failureOf([&] { runTask(client.createLink(source(), QStringLiteral("  "))); }),
              QStringLiteral("Stalker stream command is empty — re-sync the source"));
    EXPECT_EQ(StalkerClient::cleanStreamUrl(QStringLiteral("http://localhost:8080/live/1.ts"),
                                            QStringLiteral("http://portal.example/c")),
              QStringLiteral("http://portal.example/live/1.ts"));

    portal.setSeriesSeasons(
        R"({"data":[{"id":"s1","name":"","cmd":"/s1","series":[1,2,0],"cover":"c"},{"name":"B"}]})");
    const SeriesInfo info = runTask(client.fetchSeriesInfo(source(), QStringLiteral("77:3")));
    EXPECT_EQ(portal.lastParam("get_ordered_list", "movie_id"), "77");
    EXPECT_EQ(info.seriesId(), QStringLiteral("77:3"));
    EXPECT_EQ(info.name(), QStringLiteral("My portal"));
    ASSERT_EQ(info.seasons().size(), 2);
    EXPECT_EQ(info.seasons()[0].name(), QStringLiteral("Season 1"));
    ASSERT_EQ(info.seasons()[0].episodes().size(), 2);
    EXPECT_EQ(info.seasons()[0].episodes()[1].id(), QStringLiteral("s1:2"));
    EXPECT_EQ(info.seasons()[0].episodes()[1].playUrl(), QStringLiteral("/s1"));
    EXPECT_TRUE(info.seasons()[1].episodes().isEmpty());
}

// ---- Outside text ----

namespace {

// One hostile row of a portal list and what the row made of it keeps.
struct HostileRow {
    std::string name;           // JSON string contents
    std::string logo;           // JSON string contents
    qsizetype titleLength = -1; // when set, the kept title's length instead of title
    QString title{};            // "*": the fallback title
    std::optional<QString> artwork{};
};

QList<HostileRow> hostileRows() {
    return {
        {.name = std::string(10 * 1024 * 1024, 'a'),
         .logo = "http://img/1.png",
         .titleLength = 1024,
         .artwork = QStringLiteral("http://img/1.png")},
        {.name = "Ne\\u0000ws\\u0007\\u001b[1m\\tnow",
         .logo = "javascript:alert(1)",
         .title = QStringLiteral("News[1m now")},
        {.name = "\\u0001\\u0002", .logo = "file:///etc/passwd", .title = QStringLiteral("*")},
        {.name = "Data", .logo = "data:image/png;base64,AAAA", .title = QStringLiteral("Data")},
        {.name = "Qrc", .logo = "qrc:/icons/x.png", .title = QStringLiteral("Qrc")},
        {.name = "Https",
         .logo = "HTTPS://img/x.png",
         .title = QStringLiteral("Https"),
         .artwork = QStringLiteral("HTTPS://img/x.png")},
    };
}

std::string hostileData(const std::string& logoKey, const std::string& extra) {
    std::string out = "[";
    int id = 0;
    for (const HostileRow& row : hostileRows()) {
        if (id > 0) out += ',';
        out += R"({"id":")" + std::to_string(++id) + R"(","name":")" + row.name + R"(",")" + logoKey +
               R"(":")" + row.logo + R"(","cmd":"http://media/x")" + extra + "}";
    }
    return out + "]";
}

void expectBounded(const QList<MediaItem>& items, const QString& fallbackTitle) {
    ASSERT_EQ(items.size(), hostileRows().size());
    for (int i = 0; i < items.size(); ++i) {
        const HostileRow row = hostileRows().at(i);
        SCOPED_TRACE(QString(fallbackTitle + u' ' + QString::number(i + 1)).toStdString());
        if (row.titleLength >= 0)
            EXPECT_EQ(items[i].title().size(), row.titleLength);
        else
            EXPECT_EQ(items[i].title(), row.title == u"*" ? fallbackTitle : row.title);
        EXPECT_EQ(items[i].thumbnailUrl(), row.artwork);
        if (items[i].kind() == MediaKind::vod) EXPECT_EQ(items[i].posterUrl(), row.artwork);
    }
}

} // namespace

TEST_F(StalkerFixture, StalkerRowsKeepBoundedTextAndOnlyWebArtwork) {
    portal.setGenres(R"([{"id":"1","title":"Ne\u0000ws)" + std::string(10 * 1024 * 1024, 'g') + R"("},
                         {"id":"2","title":"\u0005"}])");
    portal.setChannels(R"({"data":)" + hostileData("logo", R"(,"tv_genre_id":"1")") + "}");
    portal.setCategories("vod", R"([{"id":"5","title":"\u0001\u0002"}])");
    portal.setCategories("series", R"([{"id":"6","title":"Sh\tows\u0000"}])");
    const StalkerSyncResult sync = runTask(client.syncCatalog(source()));
    ASSERT_EQ(sync.liveCategories.size(), 2);
    EXPECT_EQ(sync.liveCategories[0].name().size(), 1024);
    EXPECT_TRUE(sync.liveCategories[0].name().startsWith(QStringLiteral("Newsggg")));
    EXPECT_EQ(sync.liveCategories[1].name(), QStringLiteral("Other"));
    ASSERT_EQ(sync.vodCategories.size(), 1);
    EXPECT_EQ(sync.vodCategories[0].name(), QStringLiteral("Category"));
    ASSERT_EQ(sync.seriesCategories.size(), 1);
    EXPECT_EQ(sync.seriesCategories[0].name(), QStringLiteral("Sh ows"));
    expectBounded(sync.channels, QStringLiteral("Channel"));
    for (const MediaItem& channel : sync.channels)
        EXPECT_EQ(channel.group().value_or(QString()), sync.liveCategories[0].name());

    portal.setPages("vod", "5", {R"({"data":)" + hostileData("screenshot_uri", {}) + "}"});
    portal.setPages("series", "6", {R"({"data":)" + hostileData("cover", {}) + "}"});
    expectBounded(runTask(client.loadCategoryStreams(source(), sync.vodCategories[0])),
                  QStringLiteral("Movie"));
    expectBounded(runTask(client.loadCategoryStreams(source(), sync.seriesCategories[0])),
                  QStringLiteral("Series"));

    // A series' seasons: names and covers the same way.
    portal.setSeriesSeasons(
        R"j({"data":[{"id":"s1","name":"One\u0000","series":[1],"cover":"javascript:alert(1)"},
        {"id":"s2","name":"\u0001","series":[1],"screenshot_uri":"http://img/s2.jpg"}]})j");
    const SeriesInfo info = runTask(client.fetchSeriesInfo(source(), QStringLiteral("77:3")));
    ASSERT_EQ(info.seasons().size(), 2);
    EXPECT_EQ(info.seasons()[0].name(), QStringLiteral("One"));
    EXPECT_FALSE(info.seasons()[0].posterUrl());
    EXPECT_FALSE(info.seasons()[0].episodes()[0].thumbnailUrl());
    EXPECT_EQ(info.seasons()[1].name(), QStringLiteral("Season 2"));
    EXPECT_EQ(info.seasons()[1].posterUrl(), QStringLiteral("http://img/s2.jpg"));
}
