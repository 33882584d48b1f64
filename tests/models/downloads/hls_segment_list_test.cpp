/*
 * Checks how a media playlist's text becomes a list of absolute segment addresses, together with
 * the facts that decide whether the segments can be joined into one file: encryption, byte ranges,
 * the number of maps and whether the playlist has ended. A table runs through one parse call per
 * row, and a last check covers text that is no playlist.
 */
#include "models/downloads/hls_segment_list.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(HlsSegmentList, ListsSegmentsAndTellsWhatCantBeStoredAsOneFile) {
    // The query shows that a relative address replaces the last path part and doesn't inherit the
    // token: seg0.ts becomes films/one/seg0.ts.
    const QUrl base(u"http://cdn.test/films/one/index.m3u8?token=1"_s);
    struct Case {
        const char* name;
        QString text;
        QStringList segments;
        QString init;
        bool encrypted;
        bool byteRanges;
        bool ended;
        QString suffix;
        int maps = 0;
    };
    // METHOD=NONE is a key tag that doesn't count as encryption. With two maps the first stays the
    // init section, so the count of 2 is what reveals the second. A map also turns the suffix to
    // mp4, even though the segments are .m4s.
    const Case cases[] = {
        {"relative and absolute, other schemes dropped",
         u"#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXTINF:4,\n/abs/seg1.ts\n"
         "#EXTINF:4,\nhttps://other.test/seg2.ts\n#EXTINF:4,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n"_s,
         {u"http://cdn.test/films/one/seg0.ts"_s, u"http://cdn.test/abs/seg1.ts"_s,
          u"https://other.test/seg2.ts"_s},
         {},
         false,
         false,
         true,
         u"ts"_s},
        {"fragmented MP4 with its map, a clear key, CRLF lines",
         u"#EXTM3U\r\n#EXT-X-MAP:URI=\"init.mp4\"\r\n#EXT-X-KEY:METHOD=NONE\r\n#EXTINF:2,\r\na.m4s\r\n"_s,
         {u"http://cdn.test/films/one/a.m4s"_s},
         u"http://cdn.test/films/one/init.mp4"_s,
         false,
         false,
         false,
         u"mp4"_s,
         1},
        {"a second map part way",
         u"#EXTM3U\n#EXT-X-MAP:URI=\"a.mp4\"\n#EXTINF:2,\na.m4s\n#EXT-X-DISCONTINUITY\n"
         "#EXT-X-MAP:URI=\"b.mp4\"\n#EXTINF:2,\nb.m4s\n#EXT-X-ENDLIST\n"_s,
         {u"http://cdn.test/films/one/a.m4s"_s, u"http://cdn.test/films/one/b.m4s"_s},
         u"http://cdn.test/films/one/a.mp4"_s,
         false,
         false,
         true,
         u"mp4"_s,
         2},
        {"encrypted",
         u"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:2,\na.ts\n"_s,
         {u"http://cdn.test/films/one/a.ts"_s},
         {},
         true,
         false,
         false,
         u"ts"_s},
        {"byte ranges",
         u"#EXTM3U\n#EXTINF:2,\n#EXT-X-BYTERANGE:100@0\nall.ts\n"_s,
         {u"http://cdn.test/films/one/all.ts"_s},
         {},
         false,
         true,
         false,
         u"ts"_s},
    };
    for (const Case& c : cases) {
        const std::optional<HlsSegmentList> list = parseHlsSegmentList(c.text, base);
        // An empty result has to end the test here, because the lines below dereference it.
        ASSERT_TRUE(list) << c.name;
        QStringList got;
        for (const QUrl& u : list->segments)
            got.append(u.toString());
        EXPECT_EQ(got, c.segments) << c.name;
        EXPECT_EQ(list->initSection ? list->initSection->toString() : QString(), c.init) << c.name;
        EXPECT_EQ(list->encrypted, c.encrypted) << c.name;
        EXPECT_EQ(list->byteRanges, c.byteRanges) << c.name;
        EXPECT_EQ(list->ended, c.ended) << c.name;
        EXPECT_EQ(list->fileSuffix(), c.suffix) << c.name;
        EXPECT_EQ(list->mapCount, c.maps) << c.name;
    }
    // An error page served in place of a playlist gives no list at all, which differs from a list
    // without segments.
    EXPECT_FALSE(parseHlsSegmentList(u"<html>not found</html>"_s, base));
}
