#include "models/iptv/xtream_url.h"

#include <gtest/gtest.h>

using namespace zelv;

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
