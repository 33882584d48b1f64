// The LAN proxy: its rules as tables, and the server itself on loopback in front of a test
// server: relays, playlists rewritten onto random ids, the MPEG-TS wrapper, the receiver-only
// and unknown-id refusals, the idle stop.

#include "foundation/async/timer_source.h"
#include "foundation/network/curl_http_client.h"
#include "services/cast/cast_hls_proxy.h"
#include "support/coro_test.h"
#include "support/test_servers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// A plain http file on a private address is fetched by the receiver directly. Loopback, https,
// playlists and MPEG-TS go through the proxy, and so do /live/ and /timeshift/ paths in either
// case, although they have no extension to tell their type. An rtsp address gets false because the
// proxy is no help there, not because the receiver can play it.
TEST(CastProxyRules, NeedsTheProxy) {
    const std::pair<QString, bool> cases[] = {
        {u"http://127.0.0.1:8080/film.mp4"_s, true}, {u"http://192.168.1.20/film.mp4"_s, false},
        {u"http://192.168.1.20/a.m3u8"_s, true},     {u"http://192.168.1.20/ch.ts"_s, true},
        {u"http://10.0.0.3/live/ch/1"_s, true},      {u"http://10.0.0.3/TimeShift/ch/1"_s, true},
        {u"https://cdn.example/film.mp4"_s, true},   {u"http://172.20.0.9/film.mkv"_s, false},
        {u"rtsp://192.168.1.20/x"_s, false},
    };
    for (const auto& [url, want] : cases)
        EXPECT_EQ(needsLanProxy(url), want) << url.toStdString();
}

// The name tells a receiver the container without showing the source's own name. Where the path
// has no useful extension the hint decides, so /stream with rec.ts becomes seg.ts. With neither
// the answer is v.mp4, and queries and letter case make no difference.
TEST(CastProxyRules, NamesFilesByContainer) {
    struct Case {
        QString url;
        std::optional<QString> hint;
        QString name;
    };
    const Case cases[] = {
        {u"http://a.example/master.m3u8?t=1"_s, std::nullopt, u"playlist.m3u8"_s},
        {u"http://a.example/get"_s, u"Show.M3U8"_s, u"playlist.m3u8"_s},
        {u"http://a.example/x.m2ts"_s, std::nullopt, u"seg.m2ts"_s},
        {u"http://a.example/x.mts"_s, std::nullopt, u"seg.mts"_s},
        {u"http://a.example/ch/1.ts"_s, std::nullopt, u"seg.ts"_s},
        {u"http://a.example/stream"_s, u"rec.ts"_s, u"seg.ts"_s},
        {u"http://a.example/a.webm"_s, std::nullopt, u"v.webm"_s},
        {u"http://a.example/stream/123"_s, u"Film.2160p.mkv"_s, u"v.mkv"_s},
        {u"http://a.example/film.mp4"_s, std::nullopt, u"v.mp4"_s},
        {u"http://a.example/stream"_s, std::nullopt, u"v.mp4"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proxyFilename(QUrl(c.url), c.hint), c.name) << c.url.toStdString();
}

TEST(CastProxyRules, RewritesPlaylists) {
    const QUrl base(u"http://cdn.example/hls/720/index.m3u8?tok=1"_s);
    // The map only puts a prefix in front, so the expected text shows the absolute URL each
    // reference was resolved to before it was mapped.
    const auto map = [](const QUrl& u) { return QString(u"http://p/"_s + u.toString()); };
    // The input mixes CRLF, a lone CR and LF, which all come out as LF. It also has a lower-case
    // uri attribute, which is written back in capitals, an empty URI that must stay empty instead
    // of resolving to the playlist itself, and an indented tag that loses its indent. A relative
    // name is resolved against the folder of the base, whose query is dropped: seg1.ts becomes
    // /hls/720/seg1.ts.
    const QString in = u"#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,uri=\"key.bin\",IV=0x1\r\n"
                       u"#EXT-X-MAP:URI=\"\"\r\n\r\n  #EXTINF:6.0,\r\nseg1.ts\r\n"
                       u"/abs/seg2.ts\rhttps://other.example/seg3.ts\n"_s;
    EXPECT_EQ(
        rewriteHlsPlaylist(in, base, map),
        u"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://p/http://cdn.example/hls/720/key.bin\",IV=0x1\n"
        u"#EXT-X-MAP:URI=\"\"\n\n#EXTINF:6.0,\nhttp://p/http://cdn.example/hls/720/seg1.ts\n"
        u"http://p/http://cdn.example/abs/seg2.ts\nhttp://p/https://other.example/seg3.ts\n"_s);
    // Blank lines come back as they were, whitespace and all.
    EXPECT_EQ(rewriteHlsPlaylist(u"#EXTM3U\n   \nseg.ts"_s, base, map),
              u"#EXTM3U\n   \nhttp://p/http://cdn.example/hls/720/seg.ts"_s);
}

// The .m4s extension is enough for fmp4 in either case. A list of variants names no segments and
// falls back to ts, and a comment line that happens to mention .mp4 must not change the answer.
TEST(CastProxyRules, ReadsTheSegmentFormat) {
    const std::pair<QString, QString> cases[] = {
        {u"#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:6,\na.m4s\n"_s, u"fmp4"_s},
        {u"#EXTM3U\n#EXTINF:6,\nA.M4S\n"_s, u"fmp4"_s},
        {u"#EXTM3U\n#EXTINF:6,\na.ts\n"_s, u"ts"_s},
        {u"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n720/index.m3u8\n"_s, u"ts"_s},
        {u"#EXTM3U\n# a comment about .mp4\na.ts\n"_s, u"ts"_s},
    };
    for (const auto& [text, format] : cases)
        EXPECT_EQ(inspectHlsPlaylist(text), format) << text.toStdString();
}

// The whole stream is offered as one segment of 10800 seconds, which is three hours. The first
// argument says whether it is live: a live list leaves out the VOD type and the end marker, since
// the end marker would tell a player that nothing more will follow.
TEST(CastProxyRules, WrapsMpegTs) {
    const QUrl seg(u"http://192.168.1.2:9/u/id/seg.ts"_s);
    EXPECT_EQ(
        wrapMpegTsAsHlsPlaylist(false, seg),
        u"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10800\n#EXT-X-MEDIA-SEQUENCE:0\n"
        u"#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:10800.0,\nhttp://192.168.1.2:9/u/id/seg.ts\n#EXT-X-ENDLIST\n"_s);
    EXPECT_EQ(wrapMpegTsAsHlsPlaylist(true, seg),
              u"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10800\n#EXT-X-MEDIA-SEQUENCE:0\n"
              u"#EXTINF:10800.0,\nhttp://192.168.1.2:9/u/id/seg.ts\n"_s);
}

namespace {

// The declared length is kept apart from the body because a HEAD answer states a length and sends
// no bytes.
struct Fetched {
    int status = 0;
    QByteArray body;
    HttpHeaders headers;
    std::optional<int64_t> length;
};

// Plays the part of the receiver: it sends one request from this machine and waits for the full
// answer, with at most 64 MiB of body. An HTTP error comes back as a status, while a connection
// that cannot be made throws.
Fetched fetch(const QString& url, const QString& method = u"GET"_s, const QString& range = {}) {
    HttpRequest r;
    r.method = method;
    r.url = QUrl(url);
    // An empty range means no Range header at all, which keeps a request for the whole file apart
    // from one for a part.
    if (!range.isEmpty()) r.headers.set(u"Range"_s, range);
    const HttpFullResponse a = runTask(sendAndRead(std::make_shared<CurlHttpClient>(), r, 64 * 1024 * 1024));
    return {a.head.statusCode, a.body, a.head.headers, a.head.contentLength};
}

// Two servers on loopback: the upstream one stands for the source of the media and the proxy sits
// in front of it. Requests travel over real sockets, while the idle wait runs on fake timers that
// a test moves forward by hand.
class CastProxy : public ::testing::Test {
protected:
    void SetUp() override {
        upstream.routes().Get("/film.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            upstreamRanges.push_back(req.get_header_value("Range"));
            userAgents.push_back(req.get_header_value("User-Agent"));
            // Whatever range is asked for, the answer is the first four bytes, so a test has to
            // ask for bytes=0-3 for the headers to match its request.
            if (req.has_header("Range")) {
                res.status = 206;
                res.set_header("Content-Range", "bytes 0-3/" + std::to_string(film.size()));
                res.set_content(film.substr(0, 4), "video/mp4");
                return;
            }
            res.set_content(film, "video/mp4");
        });
        upstream.routes().Get("/hls/index.m3u8", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\r\n#EXTINF:6,\r\nseg1.ts\r\n",
                "application/vnd.apple.mpegurl");
        });
        // The segment is deliberately given a generic type, so that the type the proxy answers
        // with can be told from the one it received.
        upstream.routes().Get("/hls/seg1.ts", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("SEGMENT", "application/octet-stream");
        });
        upstream.routes().Get("/hls/key.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("0123456789abcdef", "application/octet-stream");
        });
        upstream.routes().Get("/live/ch/1", [](const httplib::Request&, httplib::Response& res) {
            // The length of 4 is needed because the third byte is zero: built from the bare
            // literal, the string would end there. With the filling the body is 404 bytes long.
            res.set_content(std::string("\x47\x40\x00\x10", 4) + std::string(400, 'x'), "video/mp2t");
        });
        // A film under the type its query names.
        upstream.routes().Get(R"(/bin/.*)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("FILM", req.get_param_value("type"));
        });
        // The target is built when the request arrives, as the server's address is settled only
        // once it has started.
        upstream.routes().Get("/go", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(upstream.url(u"/film.mp4"_s).toStdString());
        });
        upstream.start();
        CastHlsProxyOptions o;
        // Publishing on loopback keeps the tests independent of the machine's network, and it
        // makes the address a fetch comes from match the default receiver.
        o.lanAddress = [] { return std::optional(LanAddress::loopback()); };
        o.upstream = std::make_shared<CurlHttpClient>();
        o.timers = &timers;
        proxy = std::make_unique<CastHlsProxy>(o);
    }

    // Publishes an upstream path and returns the URL to hand to the receiver. A refusal becomes an
    // empty string, so the expectations that follow fail with a readable text instead of an
    // exception. The default receiver is this machine, the only one fetch can act for.
    QString start(const QString& path, std::optional<QString> hint = {}, bool force = false,
                  bool live = false, QHostAddress receiver = QHostAddress(u"127.0.0.1"_s)) {
        const auto url = runTask(proxy->startFor(upstream.url(path), hint, force, live, receiver));
        return url.value_or(QString());
    }

    std::string film = std::string(300000, 'f');
    std::vector<std::string> upstreamRanges, userAgents;
    test::LocalHttpServer upstream;
    // The order of these members matters. The timers are built on the clock, and the proxy holds a
    // pointer to the timers, so it is declared last and destroyed first.
    FakeClock clock;
    FakeTimerSource timers{clock};
    std::unique_ptr<CastHlsProxy> proxy;
};

} // namespace

TEST_F(CastProxy, RelaysUnderRandomIdsWithRanges) {
    const QString url = start(u"/film.mp4"_s);
    ASSERT_TRUE(proxy->running());
    EXPECT_EQ(proxy->lanAddress(), u"127.0.0.1"_s);
    // The target shows neither as text nor as its base64.
    EXPECT_FALSE(url.contains(u"film"_s)) << url.toStdString();
    EXPECT_FALSE(url.contains(
        QString::fromLatin1(upstream.url(u"/film.mp4"_s).toUtf8().toBase64(QByteArray::Base64UrlEncoding))));
    // The id is 22 characters of the URL form of base64, the length 16 bytes take without padding.
    // The file name after it shows the container and nothing else of the source.
    EXPECT_TRUE(QRegularExpression(u"^http://127\\.0\\.0\\.1:\\d+/u/[A-Za-z0-9_-]{22}/v\\.mp4$"_s)
                    .match(url)
                    .hasMatch())
        << url.toStdString();
    const Fetched whole = fetch(url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), qsizetype(film.size()));
    EXPECT_EQ(whole.headers.value(u"Content-Type"), u"video/mp4"_s);
    EXPECT_EQ(whole.headers.value(u"Accept-Ranges"), u"bytes"_s);
    EXPECT_FALSE(whole.headers.contains(u"Access-Control-Allow-Origin"));
    // The range reaches the upstream server, and its 206 and Content-Range come back through the
    // proxy. The total of 300000 is the size of the film, not of the part.
    const Fetched part = fetch(url, u"GET"_s, u"bytes=0-3"_s);
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, "ffff");
    EXPECT_EQ(part.headers.value(u"Content-Range"), u"bytes 0-3/300000"_s);
    // A HEAD request has to report the full size although no body follows, as a receiver may use
    // it to plan its ranges.
    const Fetched head = fetch(url, u"HEAD"_s);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.length, int64_t(film.size()));
    // The upstream server sees the proxy's own user agent, not the one of the client that fetched
    // the relay.
    EXPECT_EQ(userAgents.front(), kCastProxyUserAgent.toStdString());
    // The same target keeps its id; a URL of the running proxy comes back unchanged.
    EXPECT_EQ(start(u"/film.mp4"_s), url);
    EXPECT_EQ(runTask(proxy->startFor(url, {}, false, false, QHostAddress(u"127.0.0.1"_s))), url);
}

// A renderer may check the type of what it is given before it plays it (Rygel refuses
// application/octet-stream): a film whose server names only a generic type is answered with
// the type of the container its relay's file name names, as its metadata was.
TEST_F(CastProxy, NamesTheContainerOfAFilmServedUnderAGenericType) {
    // The second path has no extension, so its type can come only from the hint: Film.mkv names
    // the relay v.mkv, which gives video/x-matroska.
    const struct {
        const char16_t* path;
        std::optional<QString> hint;
        const char16_t* type;
    } cases[] = {
        {u"/bin/film.mp4?type=application/octet-stream", {}, u"video/mp4"},
        {u"/bin/film?type=binary/octet-stream", u"Film.mkv"_s, u"video/x-matroska"},
        {u"/bin/film.webm?type=application/octet-stream", {}, u"video/webm"},
        // A type of its own stays.
        {u"/bin/film.mp4?type=video/quicktime", {}, u"video/quicktime"},
    };
    for (const auto& c : cases) {
        const QString url = start(QString::fromUtf16(c.path), c.hint);
        // Both methods are checked because a renderer may look at the type with HEAD and then play
        // with GET, and the two answers have to agree.
        for (const QString& method : {u"HEAD"_s, u"GET"_s}) {
            const Fetched answer = fetch(url, method);
            EXPECT_EQ(answer.status, 200) << url.toStdString();
            EXPECT_EQ(answer.headers.value(u"Content-Type"), QString::fromUtf16(c.type))
                << QString::fromUtf16(c.path).toStdString() << " " << method.toStdString();
        }
    }
}

TEST_F(CastProxy, PassesPrivateUrlsAndForcesOnAsk) {
    EXPECT_EQ(runTask(proxy->startFor(u"http://192.168.1.20/film.mp4"_s, {}, false, false, QHostAddress())),
              u"http://192.168.1.20/film.mp4"_s);
    // Handing a URL back unchanged must not start the server. This is checked before the forced
    // start further down, which does start it.
    EXPECT_FALSE(proxy->running());
    // Forcing does not widen what can be relayed: an rtsp address gives no URL at all, instead of
    // one the receiver would fail on.
    EXPECT_EQ(runTask(proxy->startFor(u"rtsp://192.168.1.20/x"_s, {}, true, false, QHostAddress())),
              std::nullopt);
    // The hint outranks the path here: film.mp4 with the hint Film.mkv is published as v.mkv.
    EXPECT_TRUE(start(u"/film.mp4"_s, u"Film.mkv"_s, true).endsWith(u"/v.mkv"_s));
}

TEST_F(CastProxy, RewritesPlaylistsOntoItsOwnIds) {
    const QString url = start(u"/hls/index.m3u8"_s);
    EXPECT_TRUE(url.endsWith(u"/playlist.m3u8"_s));
    // The format is known as soon as the URL is handed out, before the receiver has fetched the
    // playlist.
    EXPECT_EQ(proxy->hlsSegmentFormat(), u"ts"_s);
    const Fetched playlist = fetch(url);
    EXPECT_EQ(playlist.status, 200);
    EXPECT_EQ(playlist.headers.value(u"Content-Type"), u"application/vnd.apple.mpegurl"_s);
    const QStringList lines = QString::fromUtf8(playlist.body).split(u'\n');
    ASSERT_EQ(lines.size(), 5) << playlist.body.toStdString();
    EXPECT_FALSE(playlist.body.contains("key.bin") || playlist.body.contains("seg1") ||
                 playlist.body.contains('\r'));
    const QRegularExpressionMatch key = QRegularExpression(u"URI=\"([^\"]+)\""_s).match(lines[1]);
    ASSERT_TRUE(key.hasMatch());
    // The .bin extension is none of the known containers, so the key falls back to the name v.mp4.
    // That name must not decide its type.
    EXPECT_TRUE(key.captured(1).endsWith(u"/v.mp4"_s));
    // Only the stream handed over is given its container's type: the key keeps its own.
    EXPECT_EQ(fetch(key.captured(1)).headers.value(u"Content-Type"), u"application/octet-stream"_s);
    EXPECT_TRUE(lines[3].endsWith(u"/seg.ts"_s));
    const Fetched segment = fetch(lines[3]);
    EXPECT_EQ(segment.body, "SEGMENT");
    // The segment came from upstream as application/octet-stream and is answered as MPEG-TS.
    EXPECT_EQ(segment.headers.value(u"Content-Type"), u"video/mp2t"_s);
}

TEST_F(CastProxy, WrapsMpegTsAndPassesLiveStreamsThatAreNotPlaylists) {
    // A bare transport stream is published as a playlist around it. The live flag travels in the
    // query of that URL, and the list fetched from it has no end marker.
    const QString wrapper = start(u"/hls/seg1.ts"_s, {}, false, true);
    EXPECT_TRUE(wrapper.endsWith(u"/playlist.m3u8?live=1"_s)) << wrapper.toStdString();
    EXPECT_EQ(proxy->hlsSegmentFormat(), u"ts"_s);
    const Fetched list = fetch(wrapper);
    EXPECT_TRUE(list.body.startsWith("#EXTM3U\n#EXT-X-VERSION:3\n"));
    EXPECT_FALSE(list.body.contains("#EXT-X-ENDLIST"));
    const Fetched head = fetch(wrapper, u"HEAD"_s);
    EXPECT_EQ(head.status, 200);
    // The list is made by the proxy itself, so its HEAD answer has to state the same length a GET
    // delivers.
    EXPECT_EQ(head.length, list.body.size());
    // A /live/ path whose body is MPEG-TS goes through unchanged, with its length.
    const QString live = start(u"/live/ch/1"_s);
    const Fetched ts = fetch(live);
    // Here 404 is a count of bytes, the 4 leading ones and 400 of filling, and not a status.
    EXPECT_EQ(ts.body.size(), 404);
    EXPECT_EQ(ts.length, 404);
}

TEST_F(CastProxy, ServesOnlyTheReceiverAndOnlyWhatItPublished) {
    const QString url = start(u"/film.mp4"_s);
    // Fields 0 to 2 between the slashes are the scheme, an empty piece and the host with its port,
    // which together give the proxy's origin.
    const QString origin = url.section(u'/', 0, 2);
    const QString loopbackAsBase64 =
        QString::fromLatin1(upstream.url(u"/film.mp4"_s).toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    // The id has the right length but was never handed out. The next request puts the encoded
    // target in its place and also gets 404: an id is looked up, never decoded into an address to
    // fetch.
    EXPECT_EQ(fetch(origin + u"/u/AAAAAAAAAAAAAAAAAAAAAA/v.mp4"_s).status, 404);
    EXPECT_EQ(fetch(origin + u"/u/"_s + loopbackAsBase64 + u"/v.mp4"_s).status, 404);
    // A path outside /u/ is a bad request, not an unknown id, and a method such as DELETE is
    // refused even for a valid relay.
    EXPECT_EQ(fetch(origin + u"/other/x"_s).status, 400);
    EXPECT_EQ(fetch(url, u"DELETE"_s).status, 405);
    // Published for a television elsewhere: this machine may not fetch it.
    const QString forTv = start(u"/film.mp4"_s, {}, false, false, QHostAddress(u"192.168.1.50"_s));
    EXPECT_EQ(fetch(forTv).status, 403);
}

// The idle wait is ten minutes, counted from the last request. After the first 9 minutes a HEAD
// request restarts it, so 9 more leave the proxy running 18 minutes after the first fetch. Another
// minute and a millisecond make 10 minutes and 1 ms without a request, and it stops.
TEST_F(CastProxy, StopsWhenIdleAndForgetsItsIds) {
    const QString url = start(u"/film.mp4"_s);
    EXPECT_EQ(fetch(url).status, 200);
    timers.advance(9min);
    EXPECT_TRUE(proxy->running());
    EXPECT_EQ(fetch(url, u"HEAD"_s).status, 200);
    timers.advance(9min);
    EXPECT_TRUE(proxy->running()) << "a request restarts the idle wait";
    timers.advance(1min + 1ms);
    EXPECT_FALSE(proxy->running());
    EXPECT_EQ(proxy->port(), 0);
    // With the server gone the old URL cannot even be connected to, so the fetch throws instead of
    // returning a status.
    EXPECT_THROW(fetch(url), std::exception);
}

// The proxy follows the redirect itself, so the receiver gets the film with a 200 and never sees
// the upstream address in a Location header.
TEST_F(CastProxy, FollowsRedirectsHopByHop) {
    const QString url = start(u"/go"_s);
    const Fetched got = fetch(url);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body.size(), qsizetype(film.size()));
}
