/*
 * Checks the pieces that turn a remote HLS stream into a folder playable from disk. A media
 * playlist is parsed into ordered entries, each entry gets a file name from its address and
 * position, and the playlist is written again with those names. Other tests cover which audio and
 * subtitle renditions are picked for a variant, and the small master playlist that ties the video,
 * audio and subtitle playlists together.
 */
#include "models/downloads/hls_local_copy.h"
#include "models/playback/hls_master.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::hls_local;
using namespace Qt::StringLiterals;

// The position leads the name, padded to five digits but not cut at more, so equal names at
// different positions stay apart. The query is dropped, and characters such as %, $ and ! become
// underscores: a%20b.ts is not decoded first and gives a_20b.ts. A name without a suffix, or no
// name, leaves the number and .ts.
TEST(HlsLocalCopy, SegmentFileNames) {
    const struct {
        QString url;
        int position;
        QString name;
    } cases[] = {
        {u"http://cdn.test/v/seg-7.ts"_s, 7, u"00007_seg-7.ts"_s},
        {u"http://cdn.test/v/init.mp4?x=1"_s, 0, u"00000_init.mp4"_s},
        {u"http://cdn.test/v/a%20b.ts"_s, 12, u"00012_a_20b.ts"_s},
        {u"http://cdn.test/v/chunk"_s, 3, u"00003.ts"_s},
        {u"http://cdn.test/v/"_s, 4, u"00004.ts"_s},
        {u"http://cdn.test/v/x$y!.m4s"_s, 123456, u"123456_x_y_.m4s"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(segmentFileName(QUrl(c.url), c.position), c.name) << c.url.toStdString();
}

// The copy keeps every tag where it stood, each address pointing at the file beside it.
TEST(HlsLocalCopy, TheLocalPlaylistKeepsEachSegmentsTags) {
    const QString text =
        u"#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n#EXT-X-MAP:URI=\"init-a.mp4\",BYTES=\"x\"\n"
        "#EXTINF:2.000,\na0.m4s\n#EXT-X-DISCONTINUITY\n#EXT-X-PROGRAM-DATE-TIME:2024-01-01T00:00:00Z\n"
        "#EXT-X-MAP:URI=\"init-b.mp4\"\n#EXTINF:1.5,\nb0.m4s\n#EXT-X-ENDLIST\n"_s;
    const std::optional<HlsSegmentList> list = parseHlsSegmentList(text, QUrl(u"http://cdn.test/f/v.m3u8"_s));
    ASSERT_TRUE(list);
    // Maps count as entries beside the two media segments, in playlist order. The checks below
    // index into the list, so a wrong size has to stop the test here.
    ASSERT_EQ(list->entries.size(), 4);
    EXPECT_TRUE(list->entries.at(0).isMap);
    EXPECT_EQ(list->entries.at(2).url, QUrl(u"http://cdn.test/f/init-b.mp4"_s));
    EXPECT_EQ(list->mapCount, 2);
    EXPECT_DOUBLE_EQ(list->seconds, 3.5);
    QStringList names;
    // Names run parallel to the entries, and the index includes maps, which is why the second map
    // is 00002 and the segment after it 00003.
    for (int i = 0; i < list->entries.size(); ++i)
        names << segmentFileName(list->entries.at(i).url, i);
    // The segments/ folder is added by localMediaPlaylist, not by the names. In a map tag the URI
    // alone changes; its other attribute stays.
    EXPECT_EQ(
        localMediaPlaylist(*list, names),
        u"#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n"
        "#EXT-X-MAP:URI=\"segments/00000_init-a.mp4\",BYTES=\"x\"\n#EXTINF:2.000,\nsegments/00001_a0.m4s\n"
        "#EXT-X-DISCONTINUITY\n#EXT-X-PROGRAM-DATE-TIME:2024-01-01T00:00:00Z\n"
        "#EXT-X-MAP:URI=\"segments/00002_init-b.mp4\"\n#EXTINF:1.5,\nsegments/00003_b0.m4s\n"
        "#EXT-X-ENDLIST\n"_s);
    // A file address can't be part of a copy.
    const std::optional<HlsSegmentList> local = parseHlsSegmentList(
        u"#EXTM3U\n#EXTINF:2,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n"_s, QUrl(u"http://a/b"_s));
    ASSERT_TRUE(local);
    // The parse still succeeds, so a caller has to look at this count to learn that something was
    // left out.
    EXPECT_EQ(local->unfetchable, 1);
    EXPECT_TRUE(local->entries.isEmpty());

    // The byte range is dropped, since the address now names a separate local file, and a URI is
    // added where the tag had none.
    EXPECT_EQ(rewriteMapUri(u"#EXT-X-MAP:BYTERANGE=\"1@0\""_s, u"segments/i.mp4"_s),
              u"#EXT-X-MAP:URI=\"segments/i.mp4\""_s);
    // The whole subtitle file becomes a single segment. Its 59.5 s keep their fraction in EXTINF,
    // while the target duration is a whole number and goes up to 60.
    EXPECT_EQ(wrappedSubtitlePlaylist(u"00000_en.vtt"_s, 59.5),
              u"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:60\n#EXT-X-MEDIA-SEQUENCE:0\n"
              "#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:59.500,\nsegments/00000_en.vtt\n#EXT-X-ENDLIST\n"_s);
}

TEST(HlsLocalCopy, RenditionsOfTheVariantsOwnGroupsAndTheirDefaults) {
    const QString text =
        u"#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"other\",NAME=\"Other\",DEFAULT=YES,URI=\"other.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"de.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,URI=\"en."
        "m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"muxed\",NAME=\"In the video\",DEFAULT=YES\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Forced\",DEFAULT=YES,FORCED=YES,URI=\"f."
        "m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",LANGUAGE=\"en\",URI=\"s.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,AUDIO=\"aud\",SUBTITLES=\"subs\"\nhi.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=320x180,AUDIO=\"muxed\"\nlo.m3u8\n"_s;
    const std::optional<HlsMasterPlaylist> master =
        HlsMaster::parseMasterPlaylist(text, QUrl(u"http://cdn.test/f/master.m3u8"_s));
    ASSERT_TRUE(master);
    const HlsVariant best = *master->bestVariant();
    EXPECT_EQ(best.audioGroup, u"aud"_s);
    // Both come from the group the variant names. The rendition in the group "other" stays out
    // although it is marked as default.
    EXPECT_EQ(master->audioRenditionsOf(best).size(), 2);
    const std::optional<ExternalAudio> audio = pickDefaultAudio(master->audioRenditionsOf(best));
    ASSERT_TRUE(audio);
    // DEFAULT=YES decides here, not the order: Deutsch stands first in the group.
    EXPECT_EQ(audio->label(), u"English"_s);
    const std::optional<ExternalSubtitle> subtitle = pickDefaultSubtitle(master->subtitleRenditionsOf(best));
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->label(), u"English"_s) << "the forced one is never the default";
    // Renditions without an address are in the variant itself.
    const HlsVariant low = master->variantsByQuality().last();
    // The group "muxed" does exist, but its one rendition has no URI, so there is nothing to
    // download separately.
    EXPECT_TRUE(master->audioRenditionsOf(low).isEmpty());
    EXPECT_TRUE(master->subtitleRenditionsOf(low).isEmpty());
}

TEST(HlsLocalCopy, LocalMasters) {
    const LocalVariant variant{
        .bandwidth = 900000, .codecs = u"avc1.4d401e,mp4a.40.2"_s, .width = 640, .height = 360};
    // Quotes in the audio label have to be escaped, or the NAME attribute would end early and the
    // rest of the line would be misread.
    EXPECT_EQ(buildLocalDemuxedMaster(u"Director's \"cut\""_s, u"en"_s, variant, u"English"_s, u"en"_s,
                                      kSubtitlePlaylist),
              u"#EXTM3U\n#EXT-X-VERSION:3\n"
              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"Director's \\\"cut\\\"\",DEFAULT=YES,"
              "AUTOSELECT=YES,LANGUAGE=\"en\",URI=\"audio/playlist.m3u8\"\n"
              "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",DEFAULT=YES,AUTOSELECT=YES,"
              "FORCED=NO,LANGUAGE=\"en\",URI=\"subs/playlist.m3u8\"\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\","
              "AUDIO=\"audio\",SUBTITLES=\"subs\"\nvideo/playlist.m3u8\n"_s);
    // No subtitles, no label: the language names the audio; no bandwidth: 1.
    EXPECT_EQ(buildLocalDemuxedMaster(std::nullopt, u"de"_s, {}, std::nullopt, std::nullopt, QString()),
              u"#EXTM3U\n#EXT-X-VERSION:3\n"
              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"de\",DEFAULT=YES,AUTOSELECT=YES,"
              "LANGUAGE=\"de\",URI=\"audio/playlist.m3u8\"\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"audio\"\nvideo/playlist.m3u8\n"_s);
    // With the audio inside the video there is no audio line and no AUDIO attribute. The size and
    // codecs aren't set, so RESOLUTION and CODECS are left out, and subtitles without a label are
    // named "Subtitles".
    EXPECT_EQ(buildLocalMuxedMasterWithSubs({.bandwidth = 5}, std::nullopt, std::nullopt, kSubtitlePlaylist),
              u"#EXTM3U\n#EXT-X-VERSION:3\n"
              "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Subtitles\",DEFAULT=YES,AUTOSELECT=YES,"
              "FORCED=NO,LANGUAGE=\"\",URI=\"subs/playlist.m3u8\"\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=5,SUBTITLES=\"subs\"\nvideo/playlist.m3u8\n"_s);
    // Backslashes have to be doubled before quotes are escaped; the other way round, the backslash
    // added for the quote would be doubled too.
    EXPECT_EQ(escapeAttribute(u"a\\b\"c"_s), u"a\\\\b\\\"c"_s);
}
