// The engine's answers as records, SOCKS addresses, and the public tracker list (read, capped,
// fetched from a local server) and its trackers joining magnets.

#include "foundation/network/curl_http_client.h"
#include "services/torrents/trevo_models.h"
#include "services/torrents/trevo_socks.h"
#include "services/torrents/trevo_trackers.h"
#include "support/coro_test.h"
#include "support/test_servers.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(TrevoModels, ReadsIntegersLeniently) {
    const auto doc =
        JsonDocument::parse(R"({"a":"12","b":"twelve","c":3.9,"d":true,"e":-2.7,"f":null,"g":7})");
    const JsonObject o = doc.root().toObject();
    struct Case {
        const char* key;
        int64_t value;
    };
    for (const Case& c : {Case{"a", 12}, Case{"b", 0}, Case{"c", 3}, Case{"d", 0}, Case{"e", -2},
                          Case{"f", 0}, Case{"g", 7}, Case{"absent", 0}})
        EXPECT_EQ(trevoAsInt(o.value(c.key)), c.value) << c.key;
}

TEST(TrevoModels, ReadsTorrentsAndFiles) {
    const auto add = JsonDocument::parse(
        R"({"id":"7","output_folder":"/top","details":{"id":3,"info_hash":"ab","name":"  Pack  ","output_folder":"/inner",)"
        R"("files":[{"components":["a","","b"],"name":"x/y\\z.mkv","length":"10"},null,{"name":"movie.mkv","length":5},{}]}})");
    const TrevoTorrent t = TrevoTorrent::fromAddJson(add.root().toObject());
    EXPECT_EQ(t.id, 7);
    EXPECT_EQ(t.name, u"Pack"_s);
    EXPECT_EQ(t.outputFolder, u"/top"_s);
    ASSERT_EQ(t.files.size(), 3);
    EXPECT_EQ(t.files[0].path, u"a/b"_s);
    EXPECT_EQ(t.files[0].fileName, u"z.mkv"_s);
    EXPECT_EQ(t.files[0].length, 10);
    // A pad file keeps its place.
    EXPECT_EQ(t.files[1].index, 2);
    EXPECT_EQ(t.files[1].path, u"movie.mkv"_s);
    EXPECT_EQ(t.files[1].fileName, u"movie.mkv"_s);
    EXPECT_EQ(t.files[2].path, QString());
    EXPECT_EQ(t.files[2].fileName, QString());

    const auto bare = JsonDocument::parse(R"({"id":4,"output_folder":"/o","files":[]})");
    const TrevoTorrent b = TrevoTorrent::fromAddJson(bare.root().toObject());
    EXPECT_EQ(b.id, 4);
    EXPECT_EQ(b.outputFolder, u"/o"_s);
    const TrevoTorrent empty = TrevoTorrent::fromAddJson(JsonDocument::parse("{}").root().toObject());
    EXPECT_EQ(empty.id, 0);
    EXPECT_TRUE(empty.files.isEmpty());

    for (const char* wrong : {R"({"name":5})", R"({"files":{}})", R"({"info_hash":[]})"})
        EXPECT_THROW(TrevoTorrent::fromDetailsJson(JsonDocument::parse(wrong).root().toObject()),
                     JsonFormatError)
            << wrong;
    EXPECT_THROW(TrevoFile::fromJson(0, JsonDocument::parse(R"({"components":"a"})").root().toObject()),
                 JsonFormatError);
}

TEST(TrevoModels, ReadsStats) {
    struct Case {
        const char* json;
        double progress;
        bool error;
    };
    const std::vector<Case> cases{
        {R"({"state":"live","total_bytes":0,"finished":true})", 1.0, false},
        {R"({"state":"live","total_bytes":0,"finished":"true"})", 0.0, false},
        {R"({"state":"live","progress_bytes":150,"total_bytes":100})", 1.0, false},
        {R"({"state":"live","progress_bytes":25,"total_bytes":100,"error":"   "})", 0.25, false},
        {R"({"state":"error"})", 0.0, true},
        {R"({"state":"live","error":"disk full"})", 0.0, true},
    };
    for (const auto& c : cases) {
        const TrevoStats s = TrevoStats::fromJson(JsonDocument::parse(c.json).root().toObject());
        EXPECT_DOUBLE_EQ(s.progress(), c.progress) << c.json;
        EXPECT_EQ(s.isError(), c.error) << c.json;
    }
    const TrevoStats s =
        TrevoStats::fromJson(JsonDocument::parse(R"({"file_progress":[1,"2",3.5]})").root().toObject());
    EXPECT_EQ(s.fileProgress, (QList<int64_t>{1, 2, 3}));
    EXPECT_THROW(TrevoStats::fromJson(JsonDocument::parse(R"({"file_progress":1})").root().toObject()),
                 JsonFormatError);
}

TEST(TrevoModels, CutsLongBodiesInApiErrors) {
    EXPECT_EQ(QString::fromUtf8(TrevoApiException(404, u"/torrents/1"_s, u"gone"_s).what()),
              u"Trevo API 404 /torrents/1: gone"_s);
    const QString exact(240, u'a');
    EXPECT_EQ(TrevoApiException(500, u"/x"_s, exact).message(), u"Trevo API 500 /x: "_s + exact);
    EXPECT_EQ(TrevoApiException(500, u"/x"_s, QString(300, u'b')).message(),
              u"Trevo API 500 /x: "_s + QString(240, u'b') + u"…"_s);
}

TEST(TrevoSocks, BuildsTheEngineProxyAddress) {
    struct Case {
        QString host;
        int port;
        QString type, user, password;
        std::optional<QString> url;
    };
    const std::vector<Case> cases{
        {u"proxy"_s, 1080, u"socks5"_s, {}, {}, u"socks5://proxy:1080"_s},
        {u" proxy "_s, 1080, u"SOCKS5"_s, u" me "_s, u"pw"_s, u"socks5://me:pw@proxy:1080"_s},
        {u"proxy"_s, 1080, u"socks5"_s, u"me"_s, {}, u"socks5://proxy:1080"_s},
        {u"proxy"_s, 1080, u"socks5"_s, u"a b@c"_s, u"p w@:"_s,
         u"socks5://a%20b%40c:p%20w%40%3A@proxy:1080"_s},
        {u"proxy"_s, 1080, u"http"_s, u"me"_s, u"pw"_s, std::nullopt},
        {u"  "_s, 1080, u"socks5"_s, {}, {}, std::nullopt},
        {u"proxy"_s, 0, u"socks5"_s, {}, {}, std::nullopt},
        {u"proxy"_s, 65536, u"socks5"_s, {}, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trevoSocksProxyUrl(c.host, c.port, c.type, c.user, c.password), c.url)
            << c.host.toStdString();
}

TEST(TrevoTrackers, AddsEachNewTrackerOnce) {
    const QString magnet = u"magnet:?xt=urn:btih:abc&tr=udp%3A%2F%2Fa.example%3A80"_s;
    struct Case {
        QStringList trackers;
        QString result;
    };
    const std::vector<Case> cases{
        {{u"  "_s, u""_s}, magnet},
        {{u"udp://a.example:80"_s}, magnet},
        {{u"udp%3A%2F%2Fa.example%3A80"_s}, magnet},
        {{u"http://b.example/announce"_s, u" http://b.example/announce "_s},
         magnet + u"&tr=http%3A%2F%2Fb.example%2Fannounce"_s},
        {{u"udp://c.example:1/x?a=b c"_s}, magnet + u"&tr=udp%3A%2F%2Fc.example%3A1%2Fx%3Fa%3Db%20c"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(injectTrackers(magnet, c.trackers), c.result);
}

TEST(TrevoTrackers, KeepsOnlyTrackerLinesWithinTheCaps) {
    QByteArray body = "udp://a.example:1337/announce\n\n  https://b.example/announce  \r\nftp://c.example/x\n"
                      "not a url\nhttp:///nohost\nwss://d.example/\n";
    body += "http://" + QByteArray(2100, 'e') + ".example/announce\n";
    EXPECT_EQ(parsePublicTrackers(body),
              (QStringList{u"udp://a.example:1337/announce"_s, u"https://b.example/announce"_s}));
    QByteArray many;
    for (int i = 0; i < 250; ++i)
        many += "udp://t" + QByteArray::number(i) + ".example:1/announce\n";
    const QStringList capped = parsePublicTrackers(many);
    ASSERT_EQ(capped.size(), 200);
    EXPECT_EQ(capped.last(), u"udp://t199.example:1/announce"_s);
}

// The public list is best effort: any failure gives no extra trackers, and the call never
// throws; the trackers of a good answer pass the caps.
TEST(TrevoTrackers, AFailedListGivesNoTrackers) {
    test::LocalHttpServer server;
    server.routes().Get("/good", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("udp://127.0.0.1:6969/announce\nftp://127.0.0.1/x\n", "text/plain");
    });
    server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("udp://127.0.0.1:1/announce\n", "text/plain");
    });
    server.routes().Get("/huge", [](const httplib::Request&, httplib::Response& res) {
        std::string body;
        while (body.size() <= size_t(trevo_trackers::kMaxListBytes))
            body += "udp://127.0.0.1:6969/announce\n";
        res.set_content(body, "text/plain");
    });
    server.routes().Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    server.start();
    const HttpClientPtr client = std::make_shared<CurlHttpClient>();
    struct Case {
        const char* what;
        QUrl url;
        HttpClientPtr client;
        QStringList trackers;
    };
    const std::vector<Case> cases{
        {"a good list", QUrl(server.url(u"/good"_s)), client, {u"udp://127.0.0.1:6969/announce"_s}},
        {"not found", QUrl(server.url(u"/missing"_s)), client, {}},
        {"a server error", QUrl(server.url(u"/broken"_s)), client, {}},
        {"over 1 MiB", QUrl(server.url(u"/huge"_s)), client, {}},
        {"nobody listening", QUrl(u"http://127.0.0.1:9/trackers.txt"_s), client, {}},
        {"no client", QUrl(server.url(u"/good"_s)), nullptr, {}},
    };
    for (const auto& c : cases) {
        TorrentServiceSettings settings;
        settings.publicTrackersUrl = c.url;
        TorrentServiceSettings::install(settings);
        EXPECT_EQ(test::runTask(fetchPublicTrackers(c.client)), c.trackers) << c.what;
    }
    TorrentServiceSettings::restoreDefaults();
}
