/*
 * Checks the text rules that decide how a URL or a title is treated before it is cast. Each test
 * runs a table of inputs through functions that work on strings alone, so no server or network is
 * involved and the order of the tests does not matter. The URL checks answer separate questions,
 * and one URL can meet several of them at once. The remaining tables cover the content type, the
 * risk that a receiver cannot decode the codecs, and the error text shown to the user.
 */
#include "services/cast/cast_mime.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The five flags are filled by position and share one type, so two values in the wrong order still
// compile and only show up as a failing case.
struct UrlCase {
    QString text;
    bool castable, loopback, mpegTs, hls, privateLan;
};

} // namespace

// The second block of private addresses runs from 172.16 to 172.31, so 172.15 and 172.32 test its
// edges and 172.160 catches a comparison by text prefix. MPEG-TS is judged by the path alone,
// while a playlist may also be named in the query, unless the path already says .ts. A malformed
// URL counts as loopback and not castable.
TEST(CastMime, ClassifiesUrls) {
    // text, castable, loopback, MPEG-TS, HLS, private LAN
    const UrlCase cases[] = {
        {u"HTTP://a.example/film.mp4"_s, true, false, false, false, false},
        {u"/media/film.mkv"_s, false, false, false, false, false},
        {u"rtsp://a.example/live"_s, false, false, false, false, false},
        {u"http://127.0.0.1:8080/v.mp4"_s, true, true, false, false, false},
        {u"http://LOCALHOST/v.mp4"_s, true, true, false, false, false},
        {u"http://[::1]:9000/v.mp4"_s, true, true, false, false, false},
        {u"http://0.0.0.0/v.mp4"_s, true, true, false, false, false},
        // Malformed: not reachable from a receiver.
        {u"http://a b:xx/"_s, false, true, false, false, false},
        {u"http://192.168.1.5/v.mp4"_s, true, false, false, false, true},
        {u"http://10.0.0.2/live/1.ts"_s, true, false, true, false, true},
        {u"http://172.16.0.1/a.m3u8"_s, true, false, false, true, true},
        {u"http://172.31.255.1/a"_s, true, false, false, false, true},
        {u"http://172.32.0.1/a"_s, true, false, false, false, false},
        {u"http://172.15.0.1/a"_s, true, false, false, false, false},
        {u"http://172.160.0.1/a"_s, true, false, false, false, false},
        // A name pointing at a private address is public: names are never resolved.
        {u"http://nas.local/a.mp4"_s, true, false, false, false, false},
        // The query is not the path.
        {u"http://a.example/ch/1.ts?x=.m3u8"_s, true, false, true, false, false},
        {u"http://a.example/play?f=x.ts"_s, true, false, false, false, false},
        {u"http://a.example/s.M2TS"_s, true, false, true, false, false},
        {u"http://a.example/s.mts"_s, true, false, true, false, false},
        {u"http://a.example/get?type=.m3u8"_s, true, false, false, true, false},
    };
    for (const UrlCase& c : cases) {
        // Five expectations share one URL, and the trace adds it to the message of whichever
        // fails.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(isHttpCastableUrl(c.text), c.castable);
        EXPECT_EQ(looksLikeLoopbackUrl(c.text), c.loopback);
        EXPECT_EQ(looksLikeMpegTsUrl(c.text), c.mpegTs);
        EXPECT_EQ(looksLikeHlsUrl(c.text), c.hls);
        EXPECT_EQ(isPrivateLanHttpUrl(c.text), c.privateLan);
    }
}

// Extensions are read in either case and with the query set aside, from a bare file name as well
// as a URL. A query that names m3u8 still counts as a playlist, and anything unknown becomes
// video/mp4.
TEST(CastMime, GuessesContentTypes) {
    const std::pair<QString, QString> cases[] = {
        {u"http://a.example/master.m3u8"_s, u"application/x-mpegURL"_s},
        {u"http://a.example/play?format=m3u8"_s, u"application/x-mpegURL"_s},
        {u"http://a.example/a.mpd"_s, u"application/dash+xml"_s},
        {u"http://a.example/song.MP3"_s, u"audio/mpeg"_s},
        {u"http://a.example/a.aac"_s, u"audio/aac"_s},
        {u"http://a.example/a.webm"_s, u"video/webm"_s},
        {u"http://a.example/film.mkv?token=1"_s, u"video/x-matroska"_s},
        {u"Film.MOV"_s, u"video/quicktime"_s},
        {u"http://a.example/a.avi"_s, u"video/x-msvideo"_s},
        {u"http://a.example/live/1.ts"_s, u"video/mp2t"_s},
        {u"http://a.example/stream"_s, u"video/mp4"_s},
        {u"http://a.example/v.mp4"_s, u"video/mp4"_s},
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(guessCastContentType(text), type) << text.toStdString();
}

// Video outranks audio: a title with both HEVC and TrueHD is rated as a video risk. An audio URL
// or content type gives no risk whatever the title says, and a high resolution alone is not a risk
// either.
TEST(CastMime, RatesCodecRisk) {
    struct Case {
        QString hint, url, type;
        CastCodecRisk risk;
    };
    const Case cases[] = {
        {u"Film.2160p.TrueHD.Atmos.mkv"_s, u""_s, u""_s, CastCodecRisk::audio},
        {u"Film.HEVC.TrueHD.mkv"_s, u""_s, u""_s, CastCodecRisk::video},
        {u"hevc truehd"_s, u"http://a.example/song.mp3"_s, u""_s, CastCodecRisk::none},
        {u""_s, u"http://a.example/a"_s, u"audio/aac"_s, CastCodecRisk::none},
        {u"h264 aac"_s, u""_s, u""_s, CastCodecRisk::none},
        {u"av01 opus"_s, u""_s, u""_s, CastCodecRisk::video},
        {u"Dolby Vision"_s, u""_s, u""_s, CastCodecRisk::video},
        {u"x264 DTS-HD MA"_s, u""_s, u""_s, CastCodecRisk::audio},
        {u""_s, u""_s, u""_s, CastCodecRisk::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyCastCodecRisk(c.hint, c.url, c.type), c.risk) << c.hint.toStdString();
}

// Technical messages, such as a status code in any spelling or a bare "idle", are replaced by one
// plain sentence. Other text passes unchanged, so a message that already explains the problem is
// not lost.
TEST(CastMime, MakesReceiverErrorsReadable) {
    const QString cannot = u"This content cannot be cast to this device"_s;
    const std::pair<QString, QString> cases[] = {
        {u"Cast load failed"_s, cannot},
        {u"Receiver said statusCode=2100"_s, cannot},
        {u"Status Code 404"_s, cannot},
        {u"idle"_s, cannot},
        {u"Google Cast is only available on Android."_s, u"Google Cast is only available on Android."_s},
        {u"Could not connect to a Google Cast device."_s, u"Could not connect to a Google Cast device."_s},
        // Written for the user already, even though it mentions a failed load.
        {u"No Wi-Fi: load failed"_s, u"No Wi-Fi: load failed"_s},
        {u"Something else"_s, u"Something else"_s},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(friendlyCastReceiverError(text), shown) << text.toStdString();
}
