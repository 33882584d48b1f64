#pragma once

// Whether on-demand playback really ended. Engines report a false end of file for streams whose
// demuxer does not know the full length (torrents still downloading, truncated HTTP bodies), so
// the session compares the position with the runtime it knows before it moves on. Pure.

#include "base/date_time.h"

#include <QString>

#include <optional>

namespace zelv {

struct VodEndDecision {
    bool finished = false;
    // "buffering", "torrent-buffering", "too-early", "short-demuxer", "torrent-incomplete",
    // "progress", "remaining", "end" or "eof".
    QString reason{};
    bool operator==(const VodEndDecision&) const = default;
};

struct VodEndInputs {
    bool buffering = false;
    // The runtime the catalogue (or the longest engine report) gives; none when unknown.
    std::optional<Duration> catalogRuntime{};
    Duration engineDuration{};
    bool eofReached = false;
    Duration position{};
    bool torrentIncomplete = false;
    bool torrentDownloading = false;
};

VodEndDecision decideVodEnd(const VodEndInputs& in);

// The runtime to measure against: the longer of the two; zero when neither is above 0 ms.
Duration knownVodRuntime(Duration engineDuration, std::optional<Duration> catalogRuntime);

} // namespace zelv
