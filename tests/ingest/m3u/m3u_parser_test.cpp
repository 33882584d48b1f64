#include "ingest/m3u/m3u_parser.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

M3uParseResult parse(const QByteArray& bytes) {
    return M3uParser::parseBytes(bytes, u"src1"_s);
}

QStringList titles(const M3uParseResult& r) {
    QStringList out;
    for (const MediaItem& i : r.items)
        out.append(i.title());
    return out;
}

QStringList ids(const M3uParseResult& r) {
    QStringList out;
    for (const MediaItem& i : r.items)
        out.append(i.id());
    return out;
}

} // namespace

TEST(M3uParser, EntryFields) {
    const QByteArray text = "#EXTM3U url-tvg=\"http://g.example/epg.xml\"\n"
                            "#EXTINF:-1 tvg-id=\"a.b\" tvg-name=\" News HD \" tvg-logo=\" http://l/1.png\" "
                            "group-title=\" Info \" catchup-days=\"7\" tvg-adult=\"1\",News\n"
                            "http://s.example/live/1.ts\n";
    const M3uParseResult r = parse(text);
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_EQ(r.epgUrl, u"http://g.example/epg.xml"_s);
    const MediaItem& i = r.items[0];
    EXPECT_EQ(i.title(), u"News"_s);
    EXPECT_EQ(i.playUrl(), u"http://s.example/live/1.ts"_s);
    EXPECT_EQ(i.kind(), MediaKind::live);
    EXPECT_EQ(i.origin(), MediaOrigin::iptvM3u);
    EXPECT_EQ(i.data().channelId, u"a.b"_s);
    EXPECT_EQ(i.data().epgChannelId, u"a.b"_s);
    EXPECT_EQ(i.data().channelName, u"News HD"_s);
    EXPECT_EQ(i.data().thumbnailUrl, u" http://l/1.png"_s);
    EXPECT_EQ(i.data().group, u"Info"_s);
    EXPECT_EQ(i.data().subtitle, u"Info"_s);
    EXPECT_EQ(i.data().catchupDays, 7);
    EXPECT_EQ(i.data().sourceId, u"src1"_s);
    EXPECT_TRUE(i.data().isAdult);
    EXPECT_TRUE(i.data().tags.isEmpty());
    EXPECT_TRUE(i.data().httpHeaders.isEmpty());
    EXPECT_FALSE(i.data().tmdbId);
    EXPECT_FALSE(i.data().imdbId);
    EXPECT_TRUE(i.id().startsWith(u"m3u-"_s));
}

TEST(M3uParser, TitlesAndAttributesTable) {
    struct Case {
        const char* extinf;
        QString title;
        std::optional<QString> group;
    };
    const Case cases[] = {
        // The title is everything after the first comma outside quoted values.
        {"#EXTINF:-1 group-title=\"Films, Drama\",Hello, World", u"Hello, World"_s, u"Films, Drama"_s},
        {"#EXTINF:-1,A, B, C", u"A, B, C"_s, std::nullopt},
        {"#EXTINF:-1 tvg-name=\"x\" group-title=\"G\",  Spaced  ", u"Spaced"_s, u"G"_s},
        // Unicode white space goes as well (here em spaces).
        {"#EXTINF:-1 group-title=\"G\",\xE2\x80\x83"
         "Em\xE2\x80\x83",
         u"Em"_s, u"G"_s},
        // No name: the title comes from the URL.
        {"#EXTINF:-1 group-title=\"G\",", u"film.mkv"_s, u"G"_s},
        {"#EXTINF:-1 group-title=\"G\"", u"film.mkv"_s, u"G"_s},
        // Repeated attribute: the last value; names are case-sensitive.
        {"#EXTINF:-1 group-title=\"A\" group-title=\"B\" GROUP-TITLE=\"C\",T", u"T"_s, u"B"_s},
        // An unclosed quote falls back to the last comma.
        {"#EXTINF:-1 tvg-name=\"broken,Title", u"Title"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const M3uParseResult r = parse(QByteArray(c.extinf) + "\nhttp://h.example/dir/film.mkv\n");
        ASSERT_EQ(r.items.size(), 1) << c.extinf;
        EXPECT_EQ(r.items[0].title(), c.title) << c.extinf;
        EXPECT_EQ(r.items[0].data().group, c.group) << c.extinf;
    }
}

// Lines of every shape read the same pairs and title: the usual one (each quote opens a value
// after a name and "=") and the others (stray or doubled quotes, a value without a name, an
// unclosed quote).
TEST(M3uParser, AttributeShapesTable) {
    struct Case {
        const char* extinf;
        QString title;
        std::optional<QString> group;
        std::optional<QString> channelName;
        std::optional<QString> tvgId;
    };
    const Case cases[] = {
        {"#EXTINF:-1 tvg-id=\"x\" tvg-name=\"N\" group-title=\"G, H\",T, U", u"T, U"_s, u"G, H"_s, u"N"_s,
         u"x"_s},
        {"#EXTINF:-1 tvg-name=\"a=\"group-title=\"G\",T", u"T"_s, u"G"_s, u"a="_s, std::nullopt},
        {"#EXTINF:-1 group-title=\"G\" =\"x\" tvg-name=\"N\",T", u"T"_s, u"G"_s, u"N"_s, std::nullopt},
        {"#EXTINF:-1 \"quoted, here\" group-title=\"G\",T", u"T"_s, u"G"_s, std::nullopt, std::nullopt},
        {"#EXTINF:-1 tvg-id=\"x\"\"y\" group-title=\"G\",T", u"T"_s, u"G"_s, std::nullopt, u"x"_s},
        {"#EXTINF:-1 tvg.id=\"x\" group-title=\"G\",T", u"T"_s, u"G"_s, std::nullopt, std::nullopt},
        {"#EXTINF:-1 group-title=\"G\"", u"film.mkv"_s, u"G"_s, std::nullopt, std::nullopt},
        {"#EXTINF:-1 group-title=\"G\" tvg-name=\"open,T", u"T"_s, u"G"_s, std::nullopt, std::nullopt},
        {"#EXTINF:-1 tvg-name=\"N\",", u"film.mkv"_s, std::nullopt, u"N"_s, std::nullopt},
        {"#EXTINF:-1 tvg-name=\"\xE2\x80\x83N\xE2\x80\x83\",T", u"T"_s, std::nullopt, u"N"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const M3uParseResult r = parse(QByteArray(c.extinf) + "\nhttp://h.example/dir/film.mkv\n");
        ASSERT_EQ(r.items.size(), 1) << c.extinf;
        const MediaItem& i = r.items[0];
        EXPECT_EQ(i.title(), c.title) << c.extinf;
        EXPECT_EQ(i.data().group, c.group) << c.extinf;
        EXPECT_EQ(i.data().channelName, c.channelName) << c.extinf;
        EXPECT_EQ(i.data().epgChannelId, c.tvgId) << c.extinf;
    }
}

// tvg-chno is the channel number the listing shows and a typed number tunes: a positive
// decimal becomes the channel id; absent or anything else leaves the tvg-id there. The guide
// channel id stays the tvg-id either way.
TEST(M3uParser, ChannelNumberFromTvgChno) {
    struct Case {
        const char* attributes;
        std::optional<QString> channelId;
    };
    const Case cases[] = {
        {"tvg-id=\"a.b\" tvg-chno=\"12\"", u"12"_s},
        {"tvg-id=\"a.b\" tvg-chno=\" 007 \"", u"7"_s},
        {"tvg-chno=\"3\"", u"3"_s},
        {"tvg-id=\"a.b\"", u"a.b"_s},
        {"tvg-id=\"a.b\" tvg-chno=\"\"", u"a.b"_s},
        {"tvg-id=\"a.b\" tvg-chno=\"abc\"", u"a.b"_s},
        {"tvg-id=\"a.b\" tvg-chno=\"12a\"", u"a.b"_s},
        {"tvg-id=\"a.b\" tvg-chno=\"1.5\"", u"a.b"_s},
        {"tvg-id=\"a.b\" tvg-chno=\"-4\"", u"a.b"_s},
        {"tvg-id=\"a.b\" tvg-chno=\"+4\"", u"a.b"_s},
        {"tvg-id=\"a.b\" tvg-chno=\"0\"", u"a.b"_s},
        {"tvg-id=\"a.b\" tvg-chno=\"1234567890\"", u"a.b"_s},
        {"tvg-chno=\"junk\"", std::nullopt},
    };
    for (const Case& c : cases) {
        const QByteArray text = QByteArray("#EXTINF:-1 ") + c.attributes + ",News\nhttp://s.example/1.ts\n";
        const M3uParseResult r = parse(text);
        ASSERT_EQ(r.items.size(), 1) << c.attributes;
        EXPECT_EQ(r.items[0].data().channelId, c.channelId) << c.attributes;
        const bool hasGuideId = QByteArray(c.attributes).contains("tvg-id");
        EXPECT_EQ(r.items[0].data().epgChannelId,
                  hasGuideId ? std::optional<QString>(u"a.b"_s) : std::nullopt)
            << c.attributes;
    }
}

TEST(M3uParser, DecodingAndLineEnds) {
    const QByteArray lf = "#EXTM3U\n#EXTINF:-1,Caf\xC3\xA9\nhttp://a/1\n#EXTINF:-1,Two\nhttp://a/2\n";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QByteArray cr = lf;
    cr.replace("\n", "\r");
    QByteArray bom = "\xEF\xBB\xBF" + lf;
    // The same title written in Latin-1: kept with its accent, not U+FFFD.
    const QByteArray latin1 = "#EXTM3U\n#EXTINF:-1,Caf\xE9\nhttp://a/1\n#EXTINF:-1,Two\nhttp://a/2\n";

    const M3uParseResult base = parse(lf);
    ASSERT_EQ(titles(base), (QStringList{u"Café"_s, u"Two"_s}));
    for (const QByteArray& variant : {crlf, cr, bom, latin1}) {
        const M3uParseResult r = parse(variant);
        EXPECT_EQ(titles(r), titles(base));
        EXPECT_EQ(ids(r), ids(base));
        EXPECT_EQ(r.items[1].playUrl(), u"http://a/2"_s);
    }
    EXPECT_EQ(M3uParser::decodePlaylistBytes("\xEF\xBB\xBF"
                                             "a\xE9\r\nb\xC3\xA9"),
              u"aé\r\nbé"_s);

    // Latin-1 no-break spaces (the lone byte 0xA0) are trimmed like the UTF-8 ones; a URL line of
    // nothing else is no URL.
    const M3uParseResult padded = parse("#EXTM3U\n#EXTINF:-1,Caf\xE9\xA0\n\xA0http://a/1\xA0\n");
    ASSERT_EQ(padded.items.size(), 1);
    EXPECT_EQ(padded.items[0].playUrl(), u"http://a/1"_s);
    EXPECT_EQ(padded.items[0].title(), u"Café"_s);
    EXPECT_TRUE(parse("#EXTM3U\n#EXTINF:-1,A\n\xA0\xA0\n").items.isEmpty());

    EXPECT_TRUE(parse("").items.isEmpty());
    EXPECT_FALSE(parse("").epgUrl);
    EXPECT_TRUE(parse("\xEF\xBB\xBF").items.isEmpty());
}

// Lines are scanned many bytes at a time: each field, line end and accented letter must read
// the same wherever it falls, the last line of the file included.
TEST(M3uParser, FieldsReadTheSameAtEveryOffset) {
    const QByteArray ends[] = {"\n", "\r\n", "\r"};
    for (const QByteArray& end : ends) {
        for (int pad = 0; pad < 40; ++pad) {
            const QByteArray x(pad, 'x');
            // One line all ASCII (a name right after a value, and a long one that only ends like a
            // known one), the next ones with an accent (UTF-8, then Latin-1) after the pad.
            const QByteArray text = "#EXTM3U" + end + "#EXTINF:-1 tvg-id=\"" + x +
                                    "\" a-long-attribute-name-ending-in-tvg-id=\"wrong\" group-title=\"G" +
                                    x + "\"tvg-name=\"N" + x + "\"," + x + "Plain" + end + "http://h/" + x +
                                    end + "#EXTINF:-1 tvg-id=\"i\"," + x + "Caf\xC3\xA9" + end + "http://h/" +
                                    x + "/Movie/u" + end + "#EXTINF:-1," + x + "Caf\xE9" + end + "http://h/" +
                                    x + "/end";
            const M3uParseResult r = parse(text);
            const QString q = QString::fromLatin1(x);
            ASSERT_EQ(r.items.size(), 3) << pad << " " << end.toHex().toStdString();
            EXPECT_EQ(r.items[0].title(), q + u"Plain"_s) << pad;
            EXPECT_EQ(r.items[0].data().epgChannelId, q) << pad;
            EXPECT_EQ(r.items[0].data().group, u"G"_s + q) << pad;
            EXPECT_EQ(r.items[0].data().channelName, u"N"_s + q) << pad;
            EXPECT_EQ(r.items[0].playUrl(), u"http://h/"_s + q) << pad;
            EXPECT_EQ(r.items[1].title(), q + u"Café"_s) << pad;
            // A folder of films anywhere in the URL makes the entry a film.
            EXPECT_EQ(r.items[0].kind(), MediaKind::live) << pad;
            EXPECT_EQ(r.items[1].kind(), MediaKind::vod) << pad;
            EXPECT_EQ(r.items[2].kind(), MediaKind::live) << pad;
            EXPECT_EQ(r.items[2].title(), q + u"Café"_s) << pad;
            EXPECT_EQ(r.items[2].playUrl(), u"http://h/"_s + q + u"/end"_s) << pad;
        }
    }
}

// A line is read as UTF-8 only when all of it is: the shortest form of each code point, no
// surrogate, nothing above U+10FFFF and no sequence cut short; else as Latin-1. Each edge at
// every place of the line, as lines are checked many bytes at a time.
TEST(M3uParser, LinesReadAsUtf8OnlyWhenValidTable) {
    struct Case {
        QByteArray bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"\xC3\xA9", true},
        {"\xC2\x80", true},
        {"\xDF\xBF", true},
        {"\xC1\xBF", false},
        {"\xC0\x80", false},
        {"\x80", false},
        {"\xBF\xBF", false},
        {"\xE0\xA0\x80", true},
        {"\xE0\x9F\xBF", false},
        {"\xE2\x82\xAC", true},
        {"\xED\x9F\xBF", true},
        {"\xED\xA0\x80", false},
        {"\xED\xBF\xBF", false},
        {"\xEE\x80\x80", true},
        {"\xEF\xBF\xBF", true},
        {"\xF0\x90\x80\x80", true},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false},
        {"\xF8\x88\x80\x80\x80", false},
        {"\xFF", false},
        {"\xC3x", false},
        {"\xE2\x82x", false},
        {"\xF0\x9F\x98x", false},
        {"\xE2\x82\xAC\xC3", false},
        {"\xC3\xA9\xE2\x82\xAC", true},
    };
    for (const Case& c : cases) {
        for (int pad = 0; pad < 34; ++pad) {
            const QByteArray title = QByteArray(pad, 'a') + c.bytes + "z";
            const M3uParseResult r = parse("#EXTINF:-1 tvg-id=\"i\"," + title + "\nhttp://h/1\n");
            ASSERT_EQ(r.items.size(), 1);
            EXPECT_EQ(r.items[0].title(), c.utf8 ? QString::fromUtf8(title) : QString::fromLatin1(title))
                << c.bytes.toHex().toStdString() << " after " << pad;
        }
    }
}

TEST(M3uParser, HeaderGuideUrl) {
    struct Case {
        QByteArray text;
        std::optional<QString> epg;
    };
    const Case cases[] = {
        {"#EXTM3U x-tvg-url=\"http://x/g.xml\"\n", u"http://x/g.xml"_s},
        {"#EXTM3U x-tvg-url=\"http://x/g.xml\" url-tvg=\"http://u/g.xml\"\n", u"http://u/g.xml"_s},
        // An empty value is kept and stops the search.
        {"#EXTM3U url-tvg=\"\"\n#EXTM3U x-tvg-url=\"http://x/g.xml\"\n", u""_s},
        {"#extm3u url-tvg=\"http://l/g.xml\"\n", u"http://l/g.xml"_s},
        {"#EXTM3U\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.text).epgUrl, c.epg) << c.text.constData();
}

TEST(M3uParser, EntriesWithoutUrlAreSkipped) {
    const QByteArray text = "#EXTM3U\n"
                            "#EXTINF:-1,Before\nhttp://a/0\n"
                            "#EXTINF:-1,Lost\n"
                            "#extinf:-1,Lower\nhttp://a/1\n"
                            "#EXTINF:-1,Also lost\n"
                            "#EXTM3U\n"
                            "#EXTINF:-1,After\nhttp://a/2\n"
                            "#EXTINF:-1,Trailing\n";
    const M3uParseResult r = parse(text);
    EXPECT_EQ(titles(r), (QStringList{u"Before"_s, u"Lower"_s, u"After"_s}));
    EXPECT_EQ(r.items[1].playUrl(), u"http://a/1"_s);
    EXPECT_EQ(r.skippedWithoutUrl, 3);
}

TEST(M3uParser, KindInference) {
    struct Case {
        const char* extinf;
        const char* url;
        MediaKind kind;
    };
    const Case cases[] = {
        {"#EXTINF:-1,X", "http://h/live/1.ts", MediaKind::live},
        {"#EXTINF:-1,X", "http://h/MOVIE/u/p/1.mkv", MediaKind::vod},
        {"#EXTINF:-1,X", "http://h/series/1.mp4", MediaKind::vod},
        {"#EXTINF:-1 tvg-id=\"t\",X", "http://h/vod/1.mp4", MediaKind::vod},
        {"#EXTINF:5400,X", "http://h/1", MediaKind::vod},
        {"#EXTINF: 12.5 tvg-id=\"t\",X", "http://h/1", MediaKind::vod},
        {"#EXTINF:0,X", "http://h/1", MediaKind::live},
        // Whole seconds, fractions, signs and numbers past the exact range.
        {"#EXTINF:-0,X", "http://h/1", MediaKind::live},
        {"#EXTINF:-0.5,X", "http://h/1", MediaKind::live},
        {"#EXTINF:0.5,X", "http://h/1", MediaKind::vod},
        {"#EXTINF:0.,X", "http://h/1", MediaKind::live},
        {"#EXTINF:7.,X", "http://h/1", MediaKind::vod},
        {"#EXTINF:-12345678901234567890,X", "http://h/1", MediaKind::live},
        {"#EXTINF:12345678901234567890,X", "http://h/1", MediaKind::vod},
        {"#EXTINF:000000000000000000001,X", "http://h/1", MediaKind::vod},
        {"#EXTINF:-1 tvg-id=\"t\" group-title=\"VOD Action\",X", "http://h/1", MediaKind::live},
        {"#EXTINF:-1 group-title=\"VOD Action\",X", "http://h/1", MediaKind::vod},
        {"#EXTINF:-1 group-title=\"Vodafone TV\",X", "http://h/1", MediaKind::live},
        {"#EXTINF:-1 group-title=\"Series\",X", "http://h/1", MediaKind::vod},
        {"#EXTINF:-1 group-title=\"TV-series|FR\",X", "http://h/1", MediaKind::vod},
        {"#EXTINF:-1 group-title=\"Movies On Demand\",X", "http://h/1", MediaKind::vod},
        {"#EXTINF:-1 group-title=\"Catch Up VOD\",X", "http://h/1", MediaKind::vod},
        {"#EXTINF:-1 group-title=\"Miniseries\",X", "http://h/1", MediaKind::live},
        {"#EXTINF:-1 tvg-id=\"\" group-title=\"VODs\",X", "http://h/1", MediaKind::vod},
        // A video file is a film or an episode whatever guide id it carries; a stream stays live.
        {"#EXTINF:-1 tvg-id=\"t\" group-title=\"News\",X", "http://h/a/b.MKV", MediaKind::vod},
        {"#EXTINF:-1 tvg-id=\"t\",X", "http://h/a/b.mp4?token=1", MediaKind::vod},
        {"#EXTINF:-1,X", "http://h/a/b.avi", MediaKind::vod},
        {"#EXTINF:-1 tvg-id=\"t\",X", "http://h/a/b.ts", MediaKind::live},
        {"#EXTINF:-1 tvg-id=\"t\",X", "http://h/a/index.m3u8", MediaKind::live},
        {"#EXTINF:-1 tvg-id=\"t\",X", "http://h/mp4/stream", MediaKind::live},
        // An IMDb id in tvg-id names a title, not a guide channel: the group decides.
        {"#EXTINF:-1 tvg-id=\"tt0133093\" group-title=\"Series\",X", "http://h/1", MediaKind::vod},
        {"#EXTINF:-1 tvg-id=\"tt0133093\" group-title=\"News\",X", "http://h/1", MediaKind::live},
        // Films named by their group; a channel with a guide id in such a group stays live.
        {"#EXTINF:-1 group-title=\"Movies\",X", "http://h/1", MediaKind::vod},
        {"#EXTINF:-1 group-title=\"FR | Films\",X", "http://h/1", MediaKind::vod},
        {"#EXTINF:-1 tvg-id=\"sky.movies\" group-title=\"Movies\",X", "http://h/1", MediaKind::live},
        {"#EXTINF:-1 group-title=\"Filmore TV\",X", "http://h/1", MediaKind::live},
    };
    for (const Case& c : cases) {
        const M3uParseResult r = parse(QByteArray(c.extinf) + "\n" + c.url + "\n");
        ASSERT_EQ(r.items.size(), 1) << c.extinf;
        EXPECT_EQ(r.items[0].kind(), c.kind) << c.extinf << " " << c.url;
    }
}

TEST(M3uParser, GroupPrecedence) {
    const QByteArray text = "#EXTGRP:Pending\n#EXTINF:-1,A\nhttp://a/1\n"
                            "#EXTINF:-1,B\nhttp://a/2\n" // the pending group never carries over
                            "#EXTGRP:Pending\n#EXTINF:-1,C\n#EXTGRP:Own\n#EXTGRP:Own2\nhttp://a/3\n"
                            "#EXTGRP:Pending\n#EXTINF:-1 group-title=\"Title\",D\n#EXTGRP:Own\nhttp://a/4\n"
                            "#extgrp: Lower \nhttp://a/5\n"
                            "#EXTGRP:   \n#EXTINF:-1,F\nhttp://a/6\n";
    const M3uParseResult r = parse(text);
    ASSERT_EQ(r.items.size(), 6);
    const std::optional<QString> expected[] = {u"Pending"_s, std::nullopt, u"Own2"_s,
                                               u"Title"_s,   u"Lower"_s,   std::nullopt};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(r.items[k].data().group, expected[k]) << k;
    EXPECT_EQ(r.items[4].title(), u"5"_s);
}

TEST(M3uParser, DrmAndAudioOnlyTags) {
    const QByteArray text = "#EXTINF:-1,Protected\n"
                            "#KODIPROP:inputstream.adaptive.manifest_type=mpd\n"
                            "#kodiprop:inputstream.adaptive.license_type=com.widevine.alpha\n"
                            "#KODIPROP:inputstream.adaptive.license_type=com.microsoft.playready\n"
                            "http://a/1.mpd\n"
                            "#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha\n"
                            "#EXTINF:-1,Plain\nhttp://a/2.ts\n"
                            "#EXTINF:-1,Song\nhttp://a/stream.mp3\n"
                            "#EXTINF:-1 group-title=\"Radio FM\",Station\nhttp://a/3\n"
                            "#EXTINF:5400 group-title=\"Radio Plays\",Play\nhttp://a/4.mp3\n"
                            "#EXTGRP:Music\nhttp://a/5\n";
    const M3uParseResult r = parse(text);
    ASSERT_EQ(r.items.size(), 6);
    ASSERT_EQ(r.items[0].data().httpHeaders.size(), 1);
    EXPECT_EQ(*r.items[0].data().httpHeaders.find(u"X-Zelv-Drm"_s), u"widevine"_s);
    EXPECT_TRUE(r.items[1].data().httpHeaders.isEmpty());
    const QStringList audio{u"audio-only"_s};
    EXPECT_TRUE(r.items[1].data().tags.isEmpty());
    EXPECT_EQ(r.items[2].data().tags, audio);
    EXPECT_EQ(r.items[3].data().tags, audio);
    EXPECT_TRUE(r.items[4].data().tags.isEmpty()); // on demand: never tagged
    EXPECT_EQ(r.items[5].data().tags, audio);
}

TEST(M3uParser, ExternalIdsOnlyForVod) {
    const QByteArray text = "#EXTINF:5400 tvg-id=\"tt1234567\",Film\nhttp://a/1.mkv\n"
                            "#EXTINF:-1 tvg-id=\"tt1234567\",Channel\nhttp://a/2\n"
                            "#EXTINF:5400 tmdb-id=\"603\" imdb=\"TT0133093\",Matrix\nhttp://a/3.mkv\n"
                            "#EXTINF:5400,Other tt7654321 [tmdb-550]\nhttp://a/4.mkv\n";
    const M3uParseResult r = parse(text);
    ASSERT_EQ(r.items.size(), 4);
    EXPECT_EQ(r.items[0].data().imdbId, u"tt1234567"_s);
    EXPECT_FALSE(r.items[1].data().imdbId);
    EXPECT_EQ(r.items[2].data().tmdbId, 603);
    EXPECT_EQ(r.items[2].data().imdbId, u"tt0133093"_s);
    EXPECT_EQ(r.items[3].data().imdbId, u"tt7654321"_s);
    EXPECT_EQ(r.items[3].data().tmdbId, 550);
}

TEST(M3uParser, BareEntriesAndUrlTitles) {
    const QByteArray text = "http://h.example/movies/My%20Film.mkv?token=1\n"
                            "rtp://239.1.1.1:5000\n"
                            "udp://@239.0.0.1:1234/\n"
                            "C:\\Videos\\clip.mp4\n";
    const M3uParseResult r = parse(text);
    EXPECT_EQ(titles(r), (QStringList{u"My Film.mkv"_s, u"239.1.1.1"_s, u"239.0.0.1"_s, u"clip.mp4"_s}));
    EXPECT_EQ(r.items[0].kind(), MediaKind::vod);
    EXPECT_EQ(r.items[1].kind(), MediaKind::live);
    EXPECT_EQ(M3uParser::titleFromUrl(u"  "_s), u"Untitled"_s);
    EXPECT_EQ(M3uParser::titleFromUrl(u"plain"_s), u"plain"_s);
}

TEST(M3uParser, IdsAreStable) {
    const QByteArray a = "#EXTINF:-1 tvg-id=\"one\",One\nhttp://a/1?token=abc\n"
                         "#EXTINF:-1,Two\nhttp://a/2\n"
                         "#EXTINF:-1,Two\nhttp://a/2b\n"
                         "http://a/bare\n";
    // Reordered, with rotated tokens in the URLs.
    const QByteArray b = "http://a/bare\n"
                         "#EXTINF:-1,Two\nhttp://a/2?t=9\n"
                         "#EXTINF:-1 tvg-id=\"one\",One\nhttp://a/1?token=xyz\n"
                         "#EXTINF:-1,Two\nhttp://a/2c\n";
    const M3uParseResult r1 = parse(a);
    const M3uParseResult r2 = parse(a);
    EXPECT_EQ(ids(r1), ids(r2));
    const QStringList first = ids(r1);
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()).size(), first.size());
    // Repeats of one identity count up in playlist order.
    EXPECT_EQ(first[2], first[1] + u"-2"_s);

    const M3uParseResult r3 = parse(b);
    EXPECT_EQ(r3.items[2].id(), first[0]);
    EXPECT_EQ(r3.items[1].id(), first[1]);
    EXPECT_EQ(r3.items[3].id(), first[2]);
    EXPECT_EQ(r3.items[0].id(), first[3]);

    // The guide id counts trimmed, of Unicode white space too.
    EXPECT_EQ(parse("#EXTINF:-1 tvg-id=\"\xE2\x80\x83one \",One\nhttp://a/x\n").items[0].id(), first[0]);

    // Another source gives other ids for the same playlist.
    EXPECT_NE(M3uParser::parseBytes(a, u"src2"_s).items[0].id(), first[0]);
}

// An entry without a name or guide id and a bare URL share their identity, the URL: their
// repeats count up in playlist order, whichever kind of line comes first, up to the last line.
TEST(M3uParser, RepeatsCountInPlaylistOrderAcrossBareUrls) {
    const QString one = ids(parse("http://a/x\n")).first();
    const QString other = ids(parse("http://a/y\n")).first();
    const M3uParseResult r = parse("#EXTM3U\n#EXTINF:-1,\nhttp://a/x\nhttp://a/x\nhttp://a/y\n"
                                   "#EXTINF:-1,\nhttp://a/y\n#EXTINF:-1 group-title=\"G\",\nhttp://a/x\n"
                                   "#EXTINF:-1,Lost\nhttp://a/x\n#EXTINF:-1,\nhttp://a/y");
    EXPECT_EQ(ids(r), (QStringList{one, one + u"-2"_s, other, other + u"-2"_s, one + u"-3"_s,
                                   ids(parse("#EXTINF:-1,Lost\nhttp://b\n")).first(), other + u"-3"_s}));
    EXPECT_EQ(r.items[4].group(), u"G"_s);
    EXPECT_EQ(r.items[5].title(), u"Lost"_s);
}

TEST(M3uParser, EntryByEntryGivesTheSameItems) {
    const QByteArray text = "#EXTM3U url-tvg=\"http://g/e.xml\"\n#EXTINF:-1,A\nhttp://a/1\n#EXTINF:-1,Lost\n"
                            "#EXTINF:-1,A\nhttp://a/2\nhttp://a/bare\n";
    const M3uParseResult kept = parse(text);
    QList<MediaItem> seen;
    const M3uParseResult streamed =
        M3uParser::forEachEntry(text, u"src1"_s, [&seen](MediaItem item) { seen.append(std::move(item)); });
    EXPECT_TRUE(streamed.items.isEmpty());
    EXPECT_EQ(streamed.epgUrl, kept.epgUrl);
    EXPECT_EQ(streamed.skippedWithoutUrl, 1);
    ASSERT_EQ(seen.size(), kept.items.size());
    for (qsizetype k = 0; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k].id(), kept.items[k].id());
        EXPECT_EQ(seen[k].playUrl(), kept.items[k].playUrl());
    }
}

// A long playlist's ids are those of the same entries in a short one: the counting table grows
// past the heap into its own mapping without losing a count.
TEST(M3uParser, IdsHoldInLongPlaylists) {
    constexpr int kUnique = 60000, kEntries = 80000;
    QByteArray big = "#EXTM3U\n";
    for (int i = 0; i < kEntries; ++i)
        big +=
            "#EXTINF:-1,N" + QByteArray::number(i % kUnique) + "\nhttp://a/" + QByteArray::number(i) + "\n";
    const QStringList all = ids(parse(big));
    ASSERT_EQ(all.size(), kEntries);
    for (const int i : {0, 1, 4095, 32768, 59999, 60000, 65536, 79999}) {
        SCOPED_TRACE(i);
        const QByteArray alone = "#EXTINF:-1,N" + QByteArray::number(i % kUnique) + "\nhttp://b/\n";
        const QString id = ids(parse(alone)).first();
        EXPECT_EQ(all[i], i < kUnique ? id : id + u"-2"_s);
    }
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), kEntries);
}
