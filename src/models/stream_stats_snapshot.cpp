/*
 * Turns raw player properties into a filtered snapshot, and a snapshot into overlay text.
 * fromPlayer drops values without meaning, and lines tests them again because the snapshot's
 * public fields can also be filled directly.
 */
#include "models/stream_stats_snapshot.h"

#include "base/text.h"

#include <cmath>
#include <utility>

namespace zelv {

StreamStatsSnapshot StreamStatsSnapshot::fromPlayer(const PlayerStreamState& p) {
    std::optional<int64_t> w = p.videoDisplayWidth;
    std::optional<int64_t> h = p.videoDisplayHeight;
    const int64_t rotate = p.videoRotate.value_or(0);
    // Turned by 90 or 270 degrees, a 1920 by 1080 picture is shown as 1080 by 1920. The swap comes
    // before the fallback below, so the track's own sizes are used unswapped, each side filled in
    // separately.
    if (rotate != 0 && rotate != 180) std::swap(w, h);
    if (!w) w = p.trackDemuxWidth;
    if (!h) h = p.trackDemuxHeight;

    StreamStatsSnapshot s;
    if (w && *w >= 1) s.width = w;
    if (h && *h >= 1) s.height = h;
    s.videoCodec = p.trackCodec;
    if (p.audioSampleFormat && !p.audioSampleFormat->isEmpty()) s.audioFormat = p.audioSampleFormat;
    if (p.trackDemuxFps && *p.trackDemuxFps > 0) s.fps = p.trackDemuxFps;
    if (p.trackDemuxBitrate && *p.trackDemuxBitrate >= 1) s.videoBitrate = p.trackDemuxBitrate;
    if (p.audioBitrate && *p.audioBitrate > 0) s.audioBitrate = p.audioBitrate;
    if (p.demuxerCacheTime && p.timePos && *p.demuxerCacheTime > *p.timePos) {
        const double ahead = *p.demuxerCacheTime - *p.timePos;
        // Converts seconds to microseconds: cache time 12.5 at position 10 is 2.5 s ahead, or
        // 2500000. The finite test is needed because llround has no defined result for infinity.
        if (std::isfinite(ahead)) s.bufferAhead = Duration(std::llround(ahead * 1e6));
    }
    return s;
}

QStringList StreamStatsSnapshot::lines() const {
    QStringList out;
    if (width && height && *width > 0 && *height > 0)
        out.append(QString::number(*width) + u'\u00d7' + QString::number(*height));
    if (videoCodec) {
        const QString codec = text::trim(*videoCodec);
        // The text "no" is treated like a missing codec.
        if (!codec.isEmpty() && codec != u"no") out.append(codec);
    }
    if (fps && *fps > 0) {
        const double f = *fps;
        // Whole rates print without decimals, others with one: 25 gives "25 fps" and 29.97 gives
        // "30.0 fps".
        const bool whole = std::isfinite(f) && f == std::trunc(f);
        out.append(QString::number(f, 'f', whole ? 0 : 1) + QStringLiteral(" fps"));
    }
    if (videoBitrate && *videoBitrate > 0)
        out.append(QString::number(std::llround(double(*videoBitrate) / 1000)) + QStringLiteral(" kbps"));
    if (audioFormat) {
        const QString format = text::trim(*audioFormat);
        if (!format.isEmpty()) out.append(format);
    }
    if (audioBitrate && *audioBitrate > 0 && std::isfinite(*audioBitrate))
        out.append(QString::number(std::llround(*audioBitrate / 1000)) + QStringLiteral(" kbps audio"));
    if (bufferAhead && bufferAhead->count() > 0) {
        const int64_t ms = durationToMillis(*bufferAhead);
        out.append(QString::number(double(ms) / 1000, 'f', 1) + QStringLiteral("s buffer"));
    }
    return out;
}

} // namespace zelv
