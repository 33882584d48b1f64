/*
 * Checks the two steps from raw player state to display text: fromPlayer picks, rotates and
 * filters the reported values into optional fields, and lines() turns those that are present into
 * short strings in a fixed order. Values stay exact in the snapshot and are rounded when the text
 * is made. A field that is absent or has nothing to show yields no line, so an empty player state
 * gives an empty list.
 */
#include "models/stream_stats_snapshot.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(StreamStatsSnapshot, FromPlayerTakesDisplaySizeAndTrackValues) {
    PlayerStreamState p;
    p.videoDisplayWidth = 1920;
    p.videoDisplayHeight = 1080;
    p.videoRotate = 0;
    p.trackDemuxWidth = 1440; // display size wins
    p.trackDemuxHeight = 1080;
    p.trackDemuxFps = 29.97;
    p.trackDemuxBitrate = 4'500'000;
    p.trackCodec = u"h264"_qs;
    p.audioSampleFormat = u"floatp"_qs;
    p.audioBitrate = 128'000;
    // The buffer is the cache end minus the position: 12.53 - 10.0 = 2.53 s, checked below as 2530
    // ms and shown as "2.5s buffer".
    p.demuxerCacheTime = 12.53;
    p.timePos = 10.0;
    const auto s = StreamStatsSnapshot::fromPlayer(p);
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.height, 1080);
    EXPECT_EQ(s.videoCodec, u"h264"_qs);
    EXPECT_EQ(s.audioFormat, u"floatp"_qs);
    // The frame rate is held as reported; the "30.0 fps" further down comes from the formatting in
    // lines().
    EXPECT_EQ(s.fps, 29.97);
    EXPECT_EQ(s.videoBitrate, 4'500'000);
    EXPECT_EQ(s.audioBitrate, 128'000.0);
    ASSERT_TRUE(s.bufferAhead);
    EXPECT_EQ(durationToMillis(*s.bufferAhead), 2530);
    EXPECT_EQ(s.lines(), (QStringList{u"1920\u00d71080"_qs, u"h264"_qs, u"30.0 fps"_qs, u"4500 kbps"_qs,
                                      u"floatp"_qs, u"128 kbps audio"_qs, u"2.5s buffer"_qs}));
}

TEST(StreamStatsSnapshot, SizeRotationAndFallbacks) {
    struct Case {
        std::optional<int64_t> dw, dh, rotate, demuxW, demuxH;
        std::optional<int64_t> width, height;
    } cases[] = {
        {1920, 1080, 90, {}, {}, 1080, 1920},
        {1920, 1080, 270, {}, {}, 1080, 1920},
        {1920, 1080, 180, {}, {}, 1920, 1080},
        {1920, 1080, {}, {}, {}, 1920, 1080},
        {{}, {}, {}, 1280, 720, 1280, 720},    // no video-params: the track's size
        {1920, {}, {}, 1280, 720, 1920, 720},  // per value
        {1920, {}, 90, 1280, 720, 1280, 1920}, // rotated display width becomes the height
        {0, 0, {}, {}, {}, {}, {}},            // sizes below 1 are dropped
        {{}, {}, {}, 0, -4, {}, {}},
    };
    // The display size is turned before the track's size fills the gaps, and the track's size is
    // not turned. With display width 1920, no height and a rotation of 90, the swap gives no width
    // and height 1920, then the track supplies width 1280, so the result is 1280 by 1920 and not
    // 720 by 1920.
    for (const auto& c : cases) {
        PlayerStreamState p;
        p.videoDisplayWidth = c.dw;
        p.videoDisplayHeight = c.dh;
        p.videoRotate = c.rotate;
        p.trackDemuxWidth = c.demuxW;
        p.trackDemuxHeight = c.demuxH;
        const auto s = StreamStatsSnapshot::fromPlayer(p);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
}

TEST(StreamStatsSnapshot, FromPlayerDropsMeaninglessValues) {
    PlayerStreamState p;
    // Zero and negative rates are treated as not reported, so the fields are empty instead of
    // showing "0 fps" or "0 kbps".
    p.trackDemuxFps = 0;
    p.trackDemuxBitrate = 0;
    p.audioSampleFormat = QString();
    p.audioBitrate = -1;
    p.demuxerCacheTime = 5;
    p.timePos = 5;
    p.trackCodec = u""_qs; // kept as reported; the lines skip it
    auto s = StreamStatsSnapshot::fromPlayer(p);
    EXPECT_FALSE(s.fps);
    EXPECT_FALSE(s.videoBitrate);
    EXPECT_FALSE(s.audioFormat);
    EXPECT_FALSE(s.audioBitrate);
    EXPECT_FALSE(s.bufferAhead); // cache not beyond the position
    EXPECT_EQ(s.videoCodec, u""_qs);
    EXPECT_TRUE(s.lines().isEmpty());

    p.timePos.reset(); // no position: no buffer reading
    EXPECT_FALSE(StreamStatsSnapshot::fromPlayer(p).bufferAhead);
    EXPECT_TRUE(StreamStatsSnapshot::fromPlayer(PlayerStreamState{}).lines().isEmpty());
}

TEST(StreamStatsSnapshot, Lines) {
    struct Case {
        StreamStatsSnapshot snapshot;
        QStringList lines;
    } cases[] = {
        {{.width = 1920, .height = 1080}, {u"1920\u00d71080"_qs}},
        {{.width = 1920}, {}},
        {{.videoCodec = u"no"_qs}, {}},
        {{.videoCodec = u"  hevc \n"_qs}, {u"hevc"_qs}},
        {{.videoCodec = u"   "_qs}, {}},
        {{.fps = 25.0}, {u"25 fps"_qs}},
        {{.fps = 29.97}, {u"30.0 fps"_qs}},
        {{.fps = 23.976}, {u"24.0 fps"_qs}},
        {{.fps = 59.94}, {u"59.9 fps"_qs}},
        {{.videoBitrate = 4'500'000}, {u"4500 kbps"_qs}},
        {{.videoBitrate = 1'499}, {u"1 kbps"_qs}},
        {{.videoBitrate = 1'500}, {u"2 kbps"_qs}},
        {{.audioFormat = u" s16 "_qs}, {u"s16"_qs}},
        {{.audioBitrate = 127'600.0}, {u"128 kbps audio"_qs}},
        {{.bufferAhead = std::chrono::milliseconds(2530)}, {u"2.5s buffer"_qs}},
        {{.bufferAhead = std::chrono::milliseconds(10'000)}, {u"10.0s buffer"_qs}},
        {{.bufferAhead = Duration(0)}, {}},
        {{.videoCodec = u"vp9"_qs, .audioFormat = u"fltp"_qs, .fps = 24.0},
         {u"vp9"_qs, u"24 fps"_qs, u"fltp"_qs}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.snapshot.lines(), c.lines);
}
