// The statistics box: the engine's observed properties as a reading, and its lines.

#include "library/playback/playback_provider.h"
#include "ui/widgets/player/stream_stats_overlay_state.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

TEST(StreamStatsOverlayTest, ReadsTheEngineProperties) {
    // The audio track comes first in the list, so the expected "h264" can only come from picking
    // the track by its type, not by its position.
    const QVariantMap props{
        {u"video-params"_s, QVariantMap{{u"dw"_s, 1920}, {u"dh"_s, 1080}, {u"rotate"_s, 0}}},
        {u"track-list"_s,
         QVariantList{QVariantMap{{u"type"_s, u"audio"_s}, {u"selected"_s, true}, {u"codec"_s, u"aac"_s}},
                      QVariantMap{{u"type"_s, u"video"_s},
                                  {u"selected"_s, true},
                                  {u"codec"_s, u"h264"_s},
                                  {u"demux-fps"_s, 25.0},
                                  {u"demux-bitrate"_s, 4500000}}}},
        {u"audio-params"_s, QVariantMap{{u"format"_s, u"floatp"_s}}},
        {u"audio-bitrate"_s, 128000.0},
        {u"demuxer-cache-time"_s, 12.5},
        {u"time-pos"_s, 10.0},
    };
    // The lambda stands in for the engine and answers each property by name. Bitrates are divided
    // by 1000 (4500000 gives 4500 kbps, 128000.0 gives 128 kbps), and the buffer is the cache time
    // less the position: 12.5 - 10.0 = 2.5 s. The audio line shows the "floatp" format, not the
    // track's "aac" codec.
    const auto lines = StreamStatsSnapshot::fromPlayer(playerStreamStateFrom([&](const QString& n) {
                           return props.value(n);
                       })).lines();
    EXPECT_EQ(lines, (QStringList{u"1920\u00d71080"_s, u"h264"_s, u"25 fps"_s, u"4500 kbps"_s, u"floatp"_s,
                                  u"128 kbps audio"_s, u"2.5s buffer"_s}));
}

TEST(StreamStatsOverlayTest, NothingKnownShowsNothing) {
    // An invalid QVariant for every name means nothing is known yet. Each line has to drop out
    // then, instead of showing a zero.
    const auto empty = playerStreamStateFrom([](const QString&) { return QVariant(); });
    EXPECT_TRUE(StreamStatsSnapshot::fromPlayer(empty).lines().isEmpty());
    // Without a playback the box has no lines and is off.
    StreamStatsOverlayState state;
    EXPECT_FALSE(state.enabled());
    EXPECT_TRUE(state.lines().isEmpty());
}

} // namespace
} // namespace zelv::test
