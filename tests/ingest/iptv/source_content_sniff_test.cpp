/*
 * Checks how downloaded text is recognised as a playlist, a guide, a catalogue, a web page or an
 * Xtream answer, and what the user is told when it is not what the source needed.
 * sniffSourceContent judges the whole text; two narrower tests judge a single line and a player
 * API answer. The detected kind and the expected kind then select a message, which
 * SourceKindMismatchException carries to the caller.
 */
#include "ingest/iptv/source_content_sniff.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

// A byte-order mark and leading blanks are skipped before anything is judged, and a text of blanks
// alone is unknown.
TEST(SniffSourceContent, Classification) {
    using K = SourceContentKind;
    struct Case {
        QString body;
        K kind;
    };
    // The #EXTM3U header is shared by both playlist forms, so the #EXT-X- tags decide for HLS. An
    // XML declaration does not settle the kind either: the element after it does, html or tv.
    // Plain text without a header counts by its share of address lines, so two in four make a
    // playlist and one in four does not. The MP4 bytes are given with their length, 39, because a
    // C string would end at the first NUL, and the literal is split so that the "f" is not read as
    // part of the escape \x20.
    const Case cases[] = {
        {u""_s, K::unknown},
        {u" \n\t"_s, K::unknown},
        {u"\uFEFF  \n#EXTM3U\n#EXTINF:-1,A\nhttp://a/1.ts"_s, K::iptvM3u},
        {u"\uFEFF#EXTM3U\n#EXT-X-TARGETDURATION:6\nseg1.ts"_s, K::hlsPlaylist},
        {u"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8"_s, K::hlsPlaylist},
        {u"#extm3u\n#extinf:-1,a\nhttp://a/1"_s, K::iptvM3u},
        {u"junk first\n#EXTM3U\n"_s, K::iptvM3u},
        {u"<!DOCTYPE html><html><body>404</body></html>"_s, K::html},
        {u"<?xml version=\"1.0\"?>\n<html><body>error</body></html>"_s, K::html},
        {u"<?xml version=\"1.0\"?><tv generator-info-name=\"x\"><channel id=\"a\"/></tv>"_s, K::xmlEpg},
        {u"<tv></tv>"_s, K::xmlEpg},
        {u"<note>hello"_s, K::unknown},
        {u"{\"user_info\": {\"auth\":1}, \"server_info\" : {}}"_s, K::xtreamCodes},
        // Only user_info: not an Xtream answer; the catalogue test decides.
        {u"{\"user_info\":{}}"_s, K::unknown},
        {u"{\"user_info\":{}, \"items\":[]}"_s, K::jsonCatalog},
        {u"[{\"title\":\"A\",\"url\":\"http://a\"}]"_s, K::jsonCatalog},
        {u"{\"capabilities\":[], \"version\":1}"_s, K::jsonCatalog},
        {u"{\"capabilities\":[]}"_s, K::unknown},
        {u"{\"streamUrl\" :\"x\"}"_s, K::jsonCatalog},
        // A catalogue quoting HTML in a description is still a catalogue.
        {u"{\"items\":[{\"plot\":\"<html><body>b</body></html>\"}]}"_s, K::jsonCatalog},
        {u"http://a.example/1.ts\nhttp://a.example/2.ts\nhello there\nmore prose"_s, K::iptvM3u},
        {u"http://a.example/1.ts\nhello\nthere\nprose"_s, K::unknown},
        {u"rtp://239.0.0.1:5000"_s, K::iptvM3u},
        {u"# comment\n# another"_s, K::unknown},
        // The start of an MP4 (NUL bytes, slashes in its binary): a film, not a list of addresses.
        {QString::fromUtf8(QByteArray("\0\0\0\x20"
                                      "ftypisom\0\0\x02\0isomiso2avc1mp41\n/a\x01/b\n",
                                      39)),
         K::unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sniffSourceContent(c.body), c.kind) << c.body.toStdString();
}

TEST(SniffSourceContent, EntryLines) {
    struct Case {
        QString line;
        bool entry;
    };
    // An entry may be an address in any case of letters, an absolute, network or drive path, a
    // name with a media ending, or anything with a slash in it. Directive lines are no entries
    // even when indented, and "ftp:x" has a colon but neither slashes nor a media ending.
    const Case cases[] = {
        {u"HTTP://a/b"_s, true},  {u"mmsh://a"_s, true},    {u"/srv/film"_s, true},
        {u"\\\\nas\\tv"_s, true}, {u"C:\\tv\\a"_s, true},   {u"d:/tv"_s, true},
        {u"clip.MKV"_s, true},    {u"a/b"_s, true},         {u"  #EXTINF:-1,x"_s, false},
        {u""_s, false},           {u"just words"_s, false}, {u"ftp:x"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeM3uPlaylistEntry(c.line), c.entry) << c.line.toStdString();
}

TEST(SniffSourceContent, PlayerApiAnswer) {
    // Key names are matched without regard to case, after a byte-order mark and blanks.
    EXPECT_TRUE(looksLikeXtreamPlayerApiResponse(u"\uFEFF {\"USER_INFO\":{},\"username\":\"a\"}"_s));
    // The outermost value has to be an object; the same keys inside an array do not count.
    EXPECT_FALSE(looksLikeXtreamPlayerApiResponse(u"[{\"user_info\":{},\"auth\":1}]"_s));
    // A key counts only when a colon follows it, so the quoted word alone is not enough.
    EXPECT_FALSE(looksLikeXtreamPlayerApiResponse(u"{\"user_info\" x, \"auth\":1}"_s));
}

TEST(SniffMismatch, MessagesAndContinue) {
    using K = SourceContentKind;
    using E = SourceContentExpectation;
    struct Case {
        E expected;
        K detected;
        QString message;
    };
    // The message depends on both kinds, and a pair without a message of its own gets the general
    // "does not look like" text. That is also what JSON expected and JSON detected gives, a pair
    // which means the content was recognised but could not be used.
    const Case cases[] = {
        {E::m3uPlaylist, K::jsonCatalog, u"This URL looks like a JSON catalog, not an M3U playlist."_s},
        {E::m3uPlaylist, K::hlsPlaylist,
         u"This looks like a single HLS stream. Use Add URL instead of an M3U source."_s},
        {E::m3uPlaylist, K::xmlEpg, u"This URL looks like an EPG (XMLTV), not an M3U playlist."_s},
        {E::m3uPlaylist, K::html, u"This URL returned a web page, not an M3U playlist."_s},
        {E::m3uPlaylist, K::xtreamCodes,
         u"This looks like an Xtream Codes URL. Add it as Xtream for categories, VOD, and EPG."_s},
        {E::m3uPlaylist, K::unknown, u"This URL does not look like an M3U playlist."_s},
        {E::jsonCatalog, K::iptvM3u, u"This URL looks like an M3U playlist, not a JSON catalog."_s},
        {E::jsonCatalog, K::xtreamCodes, u"This looks like an Xtream Codes URL, not a JSON catalog."_s},
        {E::jsonCatalog, K::jsonCatalog, u"This URL does not look like a JSON catalog."_s},
        {E::xmltvEpg, K::html, u"This URL returned a web page, not an EPG / XMLTV guide."_s},
        {E::xmltvEpg, K::hlsPlaylist, u"This looks like a single HLS stream, not an EPG / XMLTV guide."_s},
        {E::xmltvEpg, K::unknown, u"This URL does not look like an EPG / XMLTV guide."_s},
    };
    for (const Case& c : cases) {
        // The two calls take their arguments in opposite order: the function wants the detected
        // kind first, the exception the expected one. The enums are distinct, so a swap does not
        // compile.
        EXPECT_EQ(mismatchMessageFor(c.detected, c.expected), c.message);
        const SourceKindMismatchException e(c.expected, c.detected);
        EXPECT_EQ(e.message(), c.message);
        // Without the third argument the offer to continue is off, even for the Xtream pair.
        EXPECT_FALSE(e.allowsContinueAsM3u());
    }
    // The offer to go on as M3U needs both the caller's consent and the one pair where it makes
    // sense, a playlist expected and Xtream detected. The flag has no effect for a web page or for
    // another expectation.
    EXPECT_TRUE(SourceKindMismatchException(E::m3uPlaylist, K::xtreamCodes, true).allowsContinueAsM3u());
    EXPECT_FALSE(SourceKindMismatchException(E::m3uPlaylist, K::html, true).allowsContinueAsM3u());
    EXPECT_FALSE(SourceKindMismatchException(E::jsonCatalog, K::xtreamCodes, true).allowsContinueAsM3u());
    // Caught as the base class, the exception still gives its message, so general error handling
    // can show it without knowing the type.
    try {
        throw SourceKindMismatchException(E::m3uPlaylist, K::html);
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), u"This URL returned a web page, not an M3U playlist."_s);
    }
}
