#pragma once

// Which of the engine's video tracks shows a variant of an HLS master (libmpv lists the
// variants of a master it plays as video tracks of one stream), and whether two addresses name
// the same master. Pure.

#include "models/playback/hls_master.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace zelv {

struct HlsDemuxerVideo {
    QString id;
    std::optional<int> height{};
    std::optional<int64_t> bitrate{};
};

class HlsQualitySwitch {
public:
    // Within this many lines a height counts as the variant's.
    static constexpr int kHeightSlack = 48;

    // The video entries of the engine's track list (its "track-list" node), in its order; ids
    // "auto" and "no" are no tracks.
    static QList<HlsDemuxerVideo> demuxerVideos(const QVariantList& trackList);
    // By height, then bitrate, then rank among as many variants as tracks; none otherwise.
    static std::optional<HlsDemuxerVideo> matchDemuxerTrack(const HlsVariant& variant,
                                                            const QList<HlsDemuxerVideo>& videos,
                                                            const QList<HlsVariant>& variants);
    static std::optional<HlsDemuxerVideo> closestHeight(const QList<HlsDemuxerVideo>& videos, int height);
    static std::optional<HlsDemuxerVideo> closestBitrate(const QList<HlsDemuxerVideo>& videos,
                                                         std::optional<int64_t> bandwidth);
    // Same scheme, host (any case), port and path (one trailing "/" aside, percent-decoded);
    // the query does not count.
    static bool sameMasterUrl(const std::optional<QString>& a, const std::optional<QString>& b);
    static bool shouldWaitForDemuxerTracks(const QList<HlsDemuxerVideo>& videos, qsizetype variantCount) {
        return variantCount > 1 && videos.size() < 2;
    }
    static QString describeDemuxer(const QList<HlsDemuxerVideo>& videos);
    static QString describeVariants(const QList<HlsVariant>& variants);
};

} // namespace zelv
