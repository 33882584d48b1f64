/*
 * Runs a table of addresses through tryDetectXtreamUrl and compares the recognised shape, the
 * server address and the optional credentials with the expected ones. A second test takes the same
 * detection result and asks hasCredentials about it. The function answers with an optional, so a
 * rejected address and a recognised one without credentials are different outcomes.
 */
#include "ingest/xtream/xtream_url_detect.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// An empty shape means that the address must be rejected; base, user and pass are then not
// compared.
struct DetectCase {
    QString in;
    std::optional<XtreamUrlShape> shape;
    QString base;
    std::optional<QString> user;
    std::optional<QString> pass;
};

} // namespace

TEST(XtreamUrlDetect, Shapes) {
    using S = XtreamUrlShape;
    const std::optional<QString> none;
    // The base keeps the path in front of the recognised part and any port that is not the
    // scheme's default: 8080 and 8443 stay, while 80 on http disappears. In the stream path row, u
    // and p from the path win over q and r from the query.
    const DetectCase cases[] = {
        {u"http://h.example:8080/sub/player_api.php?username=u&password=p"_s, S::playerApi,
         u"http://h.example:8080/sub"_s, u"u"_s, u"p"_s},
        {u"  https://h.example/player_api.php  "_s, S::playerApi, u"https://h.example"_s, none, none},
        {u"http://h.example:80/panel_api.php?username=u"_s, S::playerApi, u"http://h.example"_s, u"u"_s,
         none},
        {u"http://h.example/get.php?username=u&password=p&type=m3u_plus"_s, S::playlistExport,
         u"http://h.example"_s, u"u"_s, u"p"_s},
        {u"http://h.example/a/b/playlist.php?USER=u&PASS=p"_s, S::playlistExport, u"http://h.example/a/b"_s,
         u"u"_s, u"p"_s},
        // An export link with only a user name is no export; it has no other shape either.
        {u"http://h.example/x/get.php?username=u"_s, std::nullopt, {}, none, none},
        {u"http://h.example/live/u/p/1001.ts"_s, S::streamPath, u"http://h.example"_s, u"u"_s, u"p"_s},
        {u"https://h.example:8443/tv/movie/u/p/1.mkv?username=q&password=r"_s, S::streamPath,
         u"https://h.example:8443/tv"_s, u"u"_s, u"p"_s},
        {u"http://h.example/live/u/p"_s, std::nullopt, {}, none, none},
        {u"http://h.example/c/?username=u&password=p"_s, S::credentialsQuery, u"http://h.example"_s, u"u"_s,
         u"p"_s},
        {u"http://h.example/?Login=u&PWD=p"_s, S::credentialsQuery, u"http://h.example"_s, u"u"_s, u"p"_s},
        {u"http://h.example/a/b?username=u&password=p"_s, std::nullopt, {}, none, none},
        {u"ftp://h.example/player_api.php"_s, std::nullopt, {}, none, none},
        {u"rtsp://h.example/live/u/p/1.ts"_s, std::nullopt, {}, none, none},
        {u"player_api.php?username=u&password=p"_s, std::nullopt, {}, none, none},
        {u""_s, std::nullopt, {}, none, none},
    };
    for (const DetectCase& c : cases) {
        const std::optional<DetectedXtreamUrl> got = tryDetectXtreamUrl(c.in);
        if (!c.shape) {
            EXPECT_FALSE(got) << c.in.toStdString();
            continue;
        }
        // The fatal form leaves the test here, because the lines below dereference got.
        ASSERT_TRUE(got) << c.in.toStdString();
        EXPECT_EQ(got->shape, *c.shape) << c.in.toStdString();
        EXPECT_EQ(got->serverUrl, c.base) << c.in.toStdString();
        EXPECT_EQ(got->username, c.user) << c.in.toStdString();
        EXPECT_EQ(got->password, c.pass) << c.in.toStdString();
    }
}

TEST(XtreamUrlDetect, HasCredentialsNeedsBothNonEmpty) {
    EXPECT_TRUE(tryDetectXtreamUrl(u"http://h/player_api.php?username=u&password=p"_s)->hasCredentials());
    EXPECT_FALSE(tryDetectXtreamUrl(u"http://h/player_api.php?username=u"_s)->hasCredentials());
    // A password that is present but empty counts as missing.
    EXPECT_FALSE(tryDetectXtreamUrl(u"http://h/player_api.php?username=u&password="_s)->hasCredentials());
}
