#pragma once

// HLS master playlists: their variants and alternative renditions, the plan the session opens
// them with, and the merge of renditions into an item's own external tracks. Pure; the one
// download of a master is the ingest layer's (hls_playback_plan).

#include "models/external_audio.h"
#include "models/external_subtitle.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zelv {

struct HlsVariant {
    QUrl uri;
    std::optional<int64_t> bandwidth{};
    // Set together or not at all.
    std::optional<int> width{};
    std::optional<int> height{};
    std::optional<QString> codecs{};
    // The rendition groups the variant names (AUDIO=, SUBTITLES=).
    std::optional<QString> audioGroup{};
    std::optional<QString> subtitlesGroup{};

    // "4K", "1440p", "1080p", "720p", "<height>p", else by bandwidth ("850 kbps", "2.5 Mbps",
    // "12 Mbps"), else "Variant".
    QString qualityLabel() const;
};

struct HlsMasterPlaylist {
    QList<HlsVariant> variants;
    QList<ExternalAudio> audioRenditions;
    QList<ExternalSubtitle> subtitleRenditions;
    // The GROUP-ID of each rendition, in the order of the lists above.
    QStringList audioRenditionGroups;
    QStringList subtitleRenditionGroups;

    // The renditions of the variant's own groups (none when it names no group).
    QList<ExternalAudio> audioRenditionsOf(const HlsVariant& variant) const;
    QList<ExternalSubtitle> subtitleRenditionsOf(const HlsVariant& variant) const;
    // Largest picture first, then the higher bandwidth.
    QList<HlsVariant> variantsByQuality() const;
    std::optional<HlsVariant> bestVariant() const;
    bool hasDemuxedAudio() const;
};

struct HlsPlaybackPlan {
    QString masterUrl;
    // The address asked for, when it differs from the one that answered.
    std::optional<QString> requestedUrl{};
    // The master itself with `abr`, else the best variant's playlist.
    QString openUrl;
    QList<HlsVariant> variants;
    QList<ExternalAudio> audioTracks;
    QList<ExternalSubtitle> subtitles;
    bool demuxedAudio = false;
    bool abr = true;
};

class HlsMaster {
public:
    // A playlist address (".m3u8", "m3u8?", "/m3u8"), or a path holding "/play/".
    static bool shouldProbeHls(const QString& address);
    static bool looksLikeMaster(const QString& text);
    // None for a text that is not a master or holds no variant. Entries that do not resolve to
    // http(s) are dropped.
    static std::optional<HlsMasterPlaylist> parseMasterPlaylist(const QString& text, const QUrl& base);
    static std::optional<HlsPlaybackPlan> planFromMaster(const HlsMasterPlaylist& master,
                                                         const QString& masterUrl,
                                                         const std::optional<QString>& requestedUrl);
    // The item's tracks, then the renditions whose address is new.
    static QList<ExternalAudio> mergeAudioTracks(const QList<ExternalAudio>& existing,
                                                 const QList<ExternalAudio>& renditions);
    static QList<ExternalSubtitle> mergeSubtitleTracks(const QList<ExternalSubtitle>& existing,
                                                       const QList<ExternalSubtitle>& renditions);

    static QHash<QString, QString> parseAttrs(const QString& text);
    static std::optional<std::pair<int, int>> parseResolution(const std::optional<QString>& text);
    static std::optional<QString> subtitleFormatHint(const QString& address);
};

} // namespace zelv
