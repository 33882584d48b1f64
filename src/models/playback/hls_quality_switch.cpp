/*
 * Reads the engine's track list into HlsDemuxerVideo values and picks from them the one that fits
 * a chosen HlsVariant. demuxerVideos does the reading and matchDemuxerTrack the picking, falling
 * from height to bitrate to rank and leaning on closestHeight and closestBitrate for inexact fits.
 * sameMasterUrl stands apart and compares addresses only. No function keeps state between calls,
 * so the order of the calls is free.
 */
#include "models/playback/hls_quality_switch.h"

#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zelv {

namespace {

// Goes through text, so a number and a numeric string read alike. Zero, a negative, a missing
// entry or a fraction such as "1.5" gives none.
std::optional<int64_t> positive(const QVariant& value) {
    bool ok = false;
    const qlonglong n = value.toString().toLongLong(&ok);
    if (!ok || n < 1) return std::nullopt;
    return n;
}

bool realTrack(const QString& id) {
    return !id.isEmpty() && id != u"auto" && id != u"no";
}

// The slash goes before decoding, so an encoded "%2F" at the end is kept as part of the name. A
// lone "/" stays.
QString normPath(const QString& path) {
    QString p = path;
    if (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    const QString decoded = QUrl::fromPercentEncoding(p.toUtf8());
    return decoded.isEmpty() ? p : decoded;
}

// -1 is also what QUrl reports for a missing port, so two addresses of another scheme without
// ports still compare equal.
int defaultPort(const QString& scheme) {
    if (scheme == u"https") return 443;
    if (scheme == u"http") return 80;
    return -1;
}

} // namespace

QList<HlsDemuxerVideo> HlsQualitySwitch::demuxerVideos(const QVariantList& trackList) {
    QList<HlsDemuxerVideo> videos;
    for (const QVariant& entry : trackList) {
        const QVariantMap track = entry.toMap();
        if (track.value(QStringLiteral("type")).toString() != u"video") continue;
        const QString id = track.value(QStringLiteral("id")).toString();
        if (!realTrack(id)) continue;
        HlsDemuxerVideo v{id};
        if (const auto h = positive(track.value(QStringLiteral("demux-h")))) v.height = int(*h);
        v.bitrate = positive(track.value(QStringLiteral("hls-bitrate")));
        // Only a missing or non-positive "hls-bitrate" lets "demux-bitrate" in.
        if (!v.bitrate) v.bitrate = positive(track.value(QStringLiteral("demux-bitrate")));
        videos.append(v);
    }
    return videos;
}

// A tie keeps the earlier track, as only a smaller difference replaces it. For 1080, tracks of
// 1088 and 1040 differ by 8 and 40, so 1088 wins; for 720, a lone 1080 differs by 360, over
// kHeightSlack, and gives none.
std::optional<HlsDemuxerVideo> HlsQualitySwitch::closestHeight(const QList<HlsDemuxerVideo>& videos,
                                                               int height) {
    std::optional<HlsDemuxerVideo> best;
    int bestDiff = 0;
    for (const HlsDemuxerVideo& v : videos) {
        if (!v.height || *v.height < 1) continue;
        const int diff = std::abs(*v.height - height);
        if (!best || diff < bestDiff) {
            best = v;
            bestDiff = diff;
        }
    }
    if (!best || bestDiff > kHeightSlack) return std::nullopt;
    return best;
}

// Sets no limit on the difference, so a caller that needs a near match must check it itself. A
// returned track has a bitrate of at least 1.
std::optional<HlsDemuxerVideo> HlsQualitySwitch::closestBitrate(const QList<HlsDemuxerVideo>& videos,
                                                                std::optional<int64_t> bandwidth) {
    if (!bandwidth || *bandwidth <= 0) return std::nullopt;
    std::optional<HlsDemuxerVideo> best;
    int64_t bestDiff = 0;
    for (const HlsDemuxerVideo& v : videos) {
        if (!v.bitrate || *v.bitrate < 1) continue;
        const int64_t diff = std::llabs(*v.bitrate - *bandwidth);
        if (!best || diff < bestDiff) {
            best = v;
            bestDiff = diff;
        }
    }
    return best;
}

std::optional<HlsDemuxerVideo> HlsQualitySwitch::matchDemuxerTrack(const HlsVariant& variant,
                                                                   const QList<HlsDemuxerVideo>& videos,
                                                                   const QList<HlsVariant>& variants) {
    QList<HlsDemuxerVideo> candidates;
    for (const HlsDemuxerVideo& v : videos)
        if (realTrack(v.id)) candidates.append(v);
    // With fewer than two real tracks there is nothing to choose between.
    if (candidates.size() < 2) return std::nullopt;
    if (variant.height && *variant.height > 0) {
        QList<HlsDemuxerVideo> same;
        // Both sides are optionals: the variant's holds a value here, so a track of unknown height
        // never equals it.
        for (const HlsDemuxerVideo& v : candidates)
            if (v.height == variant.height) same.append(v);
        if (same.size() == 1) return same.first();
        if (same.size() > 1) {
            // Equal heights are told apart by bitrate; when the variant's bandwidth or all of
            // these tracks' rates are unknown, list order decides.
            if (const auto byRate = closestBitrate(same, variant.bandwidth)) return byRate;
            return same.first();
        }
        if (const auto near = closestHeight(candidates, *variant.height)) return near;
    }
    if (variant.bandwidth && *variant.bandwidth > 0) {
        QList<HlsDemuxerVideo> exact;
        for (const HlsDemuxerVideo& v : candidates)
            if (v.bitrate == variant.bandwidth) exact.append(v);
        // Several exact matches go on to closestBitrate, which returns the first of them with a
        // difference of 0.
        if (exact.size() == 1) return exact.first();
        if (const auto near = closestBitrate(candidates, variant.bandwidth)) {
            const int64_t diff = std::llabs(*near->bitrate - *variant.bandwidth);
            // The wider of the two limits governs. At 800000 a quarter is 200000, so 250000
            // applies and 1050000 still matches; at 5000000 a quarter is 1250000, so 6200000
            // matches too.
            if (diff <= 250000 || diff <= std::llround(double(*variant.bandwidth) / 4.0)) return near;
        }
    }
    // A track with neither height nor bitrate would sort last whatever it shows, shifting the
    // others' ranks, so one such track rules out ranking.
    const bool ranked = std::all_of(candidates.begin(), candidates.end(), [](const HlsDemuxerVideo& v) {
        return v.height.value_or(0) >= 1 || v.bitrate.value_or(0) >= 1;
    });
    if (variants.size() == candidates.size() && ranked) {
        // Pairing by index needs both lists in the same order. The tracks run from the greatest
        // height down, then from the greatest bitrate down, with unknown values as 0; a change to
        // the order of variantsByQuality must be mirrored in this comparison.
        const QList<HlsVariant> sorted = HlsMasterPlaylist{variants, {}, {}}.variantsByQuality();
        QList<HlsDemuxerVideo> tracks = candidates;
        std::stable_sort(tracks.begin(), tracks.end(),
                         [](const HlsDemuxerVideo& a, const HlsDemuxerVideo& b) {
                             if (a.height.value_or(0) != b.height.value_or(0))
                                 return a.height.value_or(0) > b.height.value_or(0);
                             return a.bitrate.value_or(0) > b.bitrate.value_or(0);
                         });
        for (qsizetype i = 0; i < sorted.size(); ++i)
            if (sorted.at(i).uri == variant.uri) return tracks.at(i);
    }
    return std::nullopt;
}

// A missing or empty address matches nothing, not even another empty one. Identical texts match
// before any parsing, so they need not be valid URLs.
bool HlsQualitySwitch::sameMasterUrl(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a || !b || a->isEmpty() || b->isEmpty()) return false;
    if (*a == *b) return true;
    const QUrl ua(*a);
    const QUrl ub(*b);
    if (!ua.isValid() || !ub.isValid()) return false;
    const QString scheme = ua.scheme().toLower();
    if (scheme != ub.scheme().toLower() || ua.host().compare(ub.host(), Qt::CaseInsensitive) != 0)
        return false;
    // Filling in the default makes an https address with ":443" equal to one without a port.
    if (ua.port(defaultPort(scheme)) != ub.port(defaultPort(scheme))) return false;
    // The paths are taken still encoded so that normPath decodes them exactly once: "%2541"
    // becomes "%41" and is not confused with "A".
    return normPath(ua.path(QUrl::FullyEncoded)) == normPath(ub.path(QUrl::FullyEncoded));
}

// Unknown values are left out, giving for example "vid=1 h=720 br=3000000, vid=2".
QString HlsQualitySwitch::describeDemuxer(const QList<HlsDemuxerVideo>& videos) {
    if (videos.isEmpty()) return QStringLiteral("(none)");
    QStringList parts;
    for (const HlsDemuxerVideo& v : videos) {
        QString part = u"vid=" + v.id;
        if (v.height.value_or(0) > 0) part += u" h=" + QString::number(*v.height);
        if (v.bitrate.value_or(0) > 0) part += u" br=" + QString::number(*v.bitrate);
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

QString HlsQualitySwitch::describeVariants(const QList<HlsVariant>& variants) {
    if (variants.isEmpty()) return QStringLiteral("(none)");
    QStringList parts;
    for (const HlsVariant& v : variants) {
        QString part = v.qualityLabel();
        if (v.bandwidth.value_or(0) > 0) part += u" br=" + QString::number(*v.bandwidth);
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace zelv
