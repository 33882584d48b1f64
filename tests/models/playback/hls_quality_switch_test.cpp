#include "models/playback/hls_quality_switch.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

HlsVariant variant(const char* file, std::optional<int> height, std::optional<int64_t> bandwidth) {
    HlsVariant v;
    v.uri = QUrl(u"http://h/"_s + QString::fromUtf8(file));
    v.height = height;
    if (height) v.width = *height * 16 / 9;
    v.bandwidth = bandwidth;
    return v;
}

std::optional<QString> idOf(const std::optional<HlsDemuxerVideo>& v) {
    return v ? std::optional(v->id) : std::nullopt;
}

TEST(HlsQualitySwitch, MatchesByHeightBitrateAndRank) {
    const HlsVariant v720 = variant("720.m3u8", 720, 2500000);
    const HlsVariant v1080 = variant("1080.m3u8", 1080, 5000000);
    const QList<HlsVariant> both{v720, v1080};
    struct Case {
        const char* name;
        HlsVariant wanted;
        QList<HlsDemuxerVideo> videos;
        std::optional<QString> id;
    };
    const std::vector<Case> cases = {
        {"exact height", v1080, {{u"1"_s, 720, {}}, {u"2"_s, 1080, {}}}, u"2"_s},
        {"closest height 1088", v1080, {{u"1"_s, 720, {}}, {u"2"_s, 1088, {}}}, u"2"_s},
        // 60 lines off: no height match; the rank among as many tracks as variants decides.
        {"1140 falls to rank", v1080, {{u"1"_s, 720, {}}, {u"2"_s, 1140, {}}}, u"2"_s},
        {"bitrates without heights",
         variant("a.m3u8", std::nullopt, 850000),
         {{u"1"_s, {}, 800000}, {u"2"_s, {}, 2600000}},
         u"1"_s},
        // Too far by bitrate: the rank among as many tracks as variants still places it.
        {"bitrate too far, by rank",
         variant("a.m3u8", std::nullopt, 850000),
         {{u"1"_s, {}, 5000000}, {u"2"_s, {}, 9000000}},
         u"1"_s},
        {"bitrate too far, no rank",
         variant("a.m3u8", std::nullopt, 850000),
         {{u"1"_s, {}, 5000000}, {u"2"_s, {}, 9000000}, {u"3"_s, {}, 7000000}},
         std::nullopt},
        {"one track only", v1080, {{u"1"_s, 1080, {}}}, std::nullopt},
        {"meta ids are no tracks", v1080, {{u"auto"_s, 1080, {}}, {u"1"_s, 720, {}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const QList<HlsVariant> variants =
            c.wanted.height ? both : QList<HlsVariant>{c.wanted, variant("b.m3u8", std::nullopt, 2500000)};
        EXPECT_EQ(idOf(HlsQualitySwitch::matchDemuxerTrack(c.wanted, c.videos, variants)), c.id) << c.name;
    }
}

TEST(HlsQualitySwitch, ReadsTheTrackListNode) {
    const QVariantList list{
        QVariantMap{{u"type"_s, u"audio"_s}, {u"id"_s, 1}},
        QVariantMap{{u"type"_s, u"video"_s}, {u"id"_s, 1}, {u"demux-h"_s, 240}, {u"hls-bitrate"_s, 400000}},
        QVariantMap{{u"type"_s, u"video"_s}, {u"id"_s, 2}, {u"demux-h"_s, 120}, {u"demux-bitrate"_s, 90000}},
    };
    const QList<HlsDemuxerVideo> videos = HlsQualitySwitch::demuxerVideos(list);
    ASSERT_EQ(videos.size(), 2);
    EXPECT_EQ(videos.at(0).id, u"1"_s);
    EXPECT_EQ(videos.at(0).height, 240);
    EXPECT_EQ(videos.at(0).bitrate, 400000);
    EXPECT_EQ(videos.at(1).bitrate, 90000);
    EXPECT_EQ(HlsQualitySwitch::describeDemuxer(videos), u"vid=1 h=240 br=400000, vid=2 h=120 br=90000"_s);
}

TEST(HlsQualitySwitch, SameMasterWhateverTheQuery) {
    const std::vector<std::tuple<QString, QString, bool>> cases = {
        {u"http://h/a/master.m3u8?t=1"_s, u"http://h/a/master.m3u8?t=2"_s, true},
        {u"http://H:80/a/master.m3u8"_s, u"http://h/a/master.m3u8/"_s, true},
        {u"http://h/a/m%61ster.m3u8"_s, u"http://h/a/master.m3u8"_s, true},
        {u"https://h/a/master.m3u8"_s, u"http://h/a/master.m3u8"_s, false},
        {u"http://h:8080/a/master.m3u8"_s, u"http://h/a/master.m3u8"_s, false},
        {u"http://h/b/master.m3u8"_s, u"http://h/a/master.m3u8"_s, false},
        {u""_s, u""_s, false},
    };
    for (const auto& [a, b, same] : cases)
        EXPECT_EQ(HlsQualitySwitch::sameMasterUrl(a, b), same) << a.toStdString() << " " << b.toStdString();
}

} // namespace
} // namespace zelv
