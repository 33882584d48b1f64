#include "models/playback/hls_master.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

const QUrl kBase(u"http://cdn.test/tv/a/master.m3u8?t=1"_s);

std::optional<HlsMasterPlaylist> parse(const char* text, const QUrl& base = kBase) {
    return HlsMaster::parseMasterPlaylist(QString::fromUtf8(text), base);
}

TEST(HlsMaster, NoPlanWithoutAVariant) {
    // A media playlist, and a master whose only variant tag has no address after it.
    EXPECT_FALSE(parse("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nseg1.ts\n"));
    EXPECT_FALSE(parse("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\n"));
    EXPECT_FALSE(
        parse("#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"i.m3u8\"\n#EXT-X-STREAM-INF:B=1\n"));
}

TEST(HlsMaster, VariantsResolveAgainstTheAnsweringAddressAndSortByQuality) {
    const auto master =
        parse("#EXTM3U\r\n"
              "#ext-x-stream-inf:bandwidth=800000,resolution=640x360,codecs=\"avc1.4d401e,mp4a.40.2\"\r\n"
              "low/index.m3u8\r\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280X720\r"
              "../hd.m3u8\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1280x720\n"
              "\n"
              "/root/hd2.m3u8\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=9000000\n"
              "https://other.test/nosize.m3u8\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1x1\n"
              "file:///etc/passwd\n");
    ASSERT_TRUE(master);
    ASSERT_EQ(master->variants.size(), 4); // the file address is dropped
    EXPECT_EQ(master->variants.at(0).uri.toString(), u"http://cdn.test/tv/a/low/index.m3u8"_s);
    EXPECT_EQ(master->variants.at(0).codecs, u"avc1.4d401e,mp4a.40.2"_s);
    EXPECT_EQ(master->variants.at(1).uri.toString(), u"http://cdn.test/tv/hd.m3u8"_s);
    EXPECT_EQ(master->variants.at(2).uri.toString(), u"http://cdn.test/root/hd2.m3u8"_s);
    const QList<HlsVariant> sorted = master->variantsByQuality();
    QStringList order;
    for (const HlsVariant& v : sorted)
        order << v.uri.fileName();
    EXPECT_EQ(order, (QStringList{u"hd2.m3u8"_s, u"hd.m3u8"_s, u"index.m3u8"_s, u"nosize.m3u8"_s}));
}

TEST(HlsMaster, AttributesResolutionsAndLabels) {
    const QHash<QString, QString> a =
        HlsMaster::parseAttrs(u"codecs=\"a, b\",Bandwidth= 12 ,NAME=x,NAME=y"_s);
    EXPECT_EQ(a.value(u"CODECS"_s), u"a, b"_s);
    EXPECT_EQ(a.value(u"BANDWIDTH"_s), u"12"_s);
    EXPECT_EQ(a.value(u"NAME"_s), u"y"_s);

    EXPECT_EQ(HlsMaster::parseResolution(u"1280X720"_s), (std::pair{1280, 720}));
    for (const QString& bad : {u"1280x"_s, u"0x720"_s, u"1280x720x3"_s, u""_s})
        EXPECT_FALSE(HlsMaster::parseResolution(bad)) << bad.toStdString();

    const std::vector<std::pair<HlsVariant, QString>> labels = {
        {{.height = 2160}, u"4K"_s},
        {{.height = 1440}, u"1440p"_s},
        {{.width = 1920, .height = 800}, u"720p"_s},
        {{.height = 480}, u"480p"_s},
        {{.bandwidth = 850000}, u"850 kbps"_s},
        {{.bandwidth = 2500000}, u"2.5 Mbps"_s},
        {{.bandwidth = 12000000}, u"12 Mbps"_s},
        {{}, u"Variant"_s},
    };
    for (const auto& [v, label] : labels)
        EXPECT_EQ(v.qualityLabel(), label);
}

TEST(HlsMaster, PlansAndRenditions) {
    const char* withAudio =
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"fr\",NAME=\"Français\",DEFAULT=YES,"
        "URI=\"audio/fr.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"en\",NAME=\"English\",FORCED=1,"
        "URI=\"subs/en.vtt?x=1\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"List\",URI=\"subs/en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"c\",INSTREAM-ID=\"CC1\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=640x360,AUDIO=\"a\"\n"
        "v360.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1280x720,AUDIO=\"a\"\n"
        "v720.m3u8\n";
    const auto master = parse(withAudio);
    ASSERT_TRUE(master);
    ASSERT_EQ(master->audioRenditions.size(), 1);
    EXPECT_EQ(master->audioRenditions.first().language(), u"fr"_s);
    EXPECT_TRUE(master->audioRenditions.first().isDefault());
    ASSERT_EQ(master->subtitleRenditions.size(), 2);
    EXPECT_EQ(master->subtitleRenditions.at(0).fields().format, u"vtt"_s);
    EXPECT_TRUE(master->subtitleRenditions.at(0).fields().forced);
    EXPECT_EQ(master->subtitleRenditions.at(1).fields().format, std::nullopt);
    const auto plan = HlsMaster::planFromMaster(*master, kBase.toString(), u"http://short.test/x"_s);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->abr);
    EXPECT_TRUE(plan->demuxedAudio);
    EXPECT_EQ(plan->openUrl, u"http://cdn.test/tv/a/v720.m3u8"_s);
    EXPECT_EQ(plan->requestedUrl, u"http://short.test/x"_s);

    // The same master with audio entries that carry no address: the engine opens the master.
    QString muxed = QString::fromUtf8(withAudio);
    muxed.replace(u",URI=\"audio/fr.m3u8\""_s, QString());
    const auto abr =
        HlsMaster::planFromMaster(*parse(muxed.toUtf8().constData()), kBase.toString(), kBase.toString());
    ASSERT_TRUE(abr);
    EXPECT_TRUE(abr->abr);
    EXPECT_EQ(abr->openUrl, kBase.toString());
    EXPECT_FALSE(abr->requestedUrl);
}

TEST(HlsMaster, MergingAddsOnlyNewAddresses) {
    const ExternalAudio own({.url = u"http://a/fr.m3u8"_s});
    const ExternalAudio same({.url = u"http://a/fr.m3u8"_s, .language = u"fr"_s});
    const ExternalAudio en({.url = u"http://a/en.m3u8"_s});
    const QList<ExternalAudio> merged =
        HlsMaster::mergeAudioTracks({own, own}, {same, en, en, ExternalAudio()});
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged.at(2).url(), en.url());
    EXPECT_EQ(HlsMaster::mergeAudioTracks({}, {same}).size(), 1);
    EXPECT_EQ(HlsMaster::mergeAudioTracks({own}, {}).size(), 1);
}

TEST(HlsMaster, WhatIsProbed) {
    EXPECT_TRUE(HlsMaster::shouldProbeHls(u"http://h/a.m3u8"_s));
    EXPECT_TRUE(HlsMaster::shouldProbeHls(u"http://h/play/abc"_s));
    EXPECT_FALSE(HlsMaster::shouldProbeHls(u"http://h/movie/a.mp4"_s));
}

} // namespace
} // namespace zelv
