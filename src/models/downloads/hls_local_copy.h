#pragma once

// An HLS stream kept as a folder of its own: the names of its segment files, its media
// playlists with every tag kept and each address pointing at the file beside it, a bare WebVTT
// file wrapped in a playlist, the renditions picked and the local master that names them. Pure.

#include "models/downloads/hls_segment_list.h"
#include "models/external_audio.h"
#include "models/external_subtitle.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace zelv {

namespace hls_local {

// Where each part of the copy lives inside the task's folder.
inline const QString kMasterFile = QStringLiteral("master.m3u8");
inline const QString kPlaylistFile = QStringLiteral("playlist.m3u8");
inline const QString kSegmentsFolder = QStringLiteral("segments");
inline const QString kVideoPlaylist = QStringLiteral("video/playlist.m3u8");
inline const QString kAudioPlaylist = QStringLiteral("audio/playlist.m3u8");
inline const QString kSubtitlePlaylist = QStringLiteral("subs/playlist.m3u8");

// "00007_seg-7.ts" for position 7 of ".../seg-7.ts": the position padded to five digits and the
// last path component as written, anything but letters, digits, "_", "." and "-" made "_"; a
// component without a dot gives "00007.ts".
QString segmentFileName(const QUrl& uri, int position);

// The map line with its first URI attribute set to path; a line without one becomes
// #EXT-X-MAP:URI="path".
QString rewriteMapUri(const QString& line, const QString& path);

// The playlist as it was written, each entry's address (a segment's line, a map's URI) replaced
// by "segments/" and its name in names (one per entry, in order); ends with #EXT-X-ENDLIST.
QString localMediaPlaylist(const HlsSegmentList& list, const QStringList& names);

// A one-segment playlist for a subtitle rendition that is a bare WebVTT file named fileName,
// lasting the stream's seconds.
QString wrappedSubtitlePlaylist(const QString& fileName, double seconds);

// Backslashes doubled, then double quotes escaped with a backslash.
QString escapeAttribute(const QString& value);

// The first default rendition with an address, else the first with one.
std::optional<ExternalAudio> pickDefaultAudio(const QList<ExternalAudio>& renditions);
// The same among the renditions that are not forced.
std::optional<ExternalSubtitle> pickDefaultSubtitle(const QList<ExternalSubtitle>& renditions);

struct LocalVariant {
    std::optional<int64_t> bandwidth{};
    std::optional<QString> codecs{};
    std::optional<int> width{};
    std::optional<int> height{};
};

// The local master of a variant whose audio is in its own segments: the audio line, the subtitle
// line when subtitlePath is not empty, and the variant "video/playlist.m3u8".
QString buildLocalDemuxedMaster(const std::optional<QString>& audioLabel,
                                const std::optional<QString>& audioLanguage, const LocalVariant& variant,
                                const std::optional<QString>& subtitleLabel,
                                const std::optional<QString>& subtitleLanguage, const QString& subtitlePath);
// The local master of a muxed variant with subtitles.
QString buildLocalMuxedMasterWithSubs(const LocalVariant& variant,
                                      const std::optional<QString>& subtitleLabel,
                                      const std::optional<QString>& subtitleLanguage,
                                      const QString& subtitlePath);

} // namespace hls_local

} // namespace zelv
