#pragma once

// One reading of the player's stream statistics, and the lines of the statistics overlay.

#include "base/date_time.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelv {

// The engine properties a reading is taken from, as libmpv reports them; a property it has
// not reported is absent. The playback engine fills this from its current state.
struct PlayerStreamState {
    // "video-params": display size and rotation in degrees.
    std::optional<int64_t> videoDisplayWidth{};  // dw
    std::optional<int64_t> videoDisplayHeight{}; // dh
    std::optional<int64_t> videoRotate{};        // rotate
    // The selected video track's entry of "track-list".
    std::optional<int64_t> trackDemuxWidth{};   // demux-w
    std::optional<int64_t> trackDemuxHeight{};  // demux-h
    std::optional<double> trackDemuxFps{};      // demux-fps
    std::optional<int64_t> trackDemuxBitrate{}; // demux-bitrate, bits per second
    std::optional<QString> trackCodec{};        // codec
    // "audio-params" sample format.
    std::optional<QString> audioSampleFormat{};
    std::optional<double> audioBitrate{};     // "audio-bitrate", bits per second
    std::optional<double> demuxerCacheTime{}; // "demuxer-cache-time", seconds
    std::optional<double> timePos{};          // "time-pos", seconds
};

struct StreamStatsSnapshot {
    std::optional<int64_t> width{}; // pixels, displayed
    std::optional<int64_t> height{};
    std::optional<QString> videoCodec{};
    std::optional<QString> audioFormat{};
    std::optional<double> fps{};
    std::optional<int64_t> videoBitrate{}; // bits per second
    std::optional<double> audioBitrate{};  // bits per second
    std::optional<Duration> bufferAhead{}; // demuxed but not yet played

    // Keeps only meaningful values: sizes and video bit rate of at least 1, fps and audio bit
    // rate above 0, a non-empty audio format, and a buffer only when the cache runs ahead.
    static StreamStatsSnapshot fromPlayer(const PlayerStreamState& player);

    // "1920×1080", codec, "25 fps", "4500 kbps", audio format, "128 kbps audio", "2.5s buffer";
    // each only when its value is there.
    QStringList lines() const;
};

} // namespace zelv
