#pragma once

// Rules that recognise audio-only content from an address's first bytes and response headers,
// and from the engine's tracks while it plays. Tags, group names and addresses are read by the
// rules of media_tags.h.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace zelv {

// Response header fields in the order received (names in any letter case).
using ResponseHeaderFields = QList<std::pair<QString, QString>>;

// The tags with "audio-only" appended unless they already say so.
QStringList withAudioOnlyTag(const QStringList& tags);

// Names lower-cased; a later field wins when two names differ only in letter case.
ResponseHeaderFields normalizeHeaders(const ResponseHeaderFields& headers);

// The trimmed "icy-name", when not empty.
std::optional<QString> icyNameFromHeaders(const ResponseHeaderFields& headers);

// "ID3", or an MPEG audio frame sync (0xFF then three high bits set) within the first 64 bytes.
bool bytesLookLikeMpegAudio(const QByteArray& bytes);

// A SHOUTcast or Icecast answer ("icy-" headers), or audio of no known full length.
bool looksLikeInfiniteAudioStream(const QByteArray& bytes, std::optional<int64_t> fullLength,
                                  const ResponseHeaderFields& headers);

// The whole body's length: Content-Range's total (none for "/*"), else (unless the status is 206)
// a positive Content-Length.
std::optional<int64_t> fullContentLength(const ResponseHeaderFields& headers, int status);

// What the engine shows of the playing file, for the audio-only decision.
struct EngineTrackFacts {
    struct Track {
        QString id; // "auto" and "no" are not tracks
        int width = 0;
        int height = 0;
    };
    bool hasPlayer = false;
    int videoWidth = 0;
    int videoHeight = 0;
    QList<Track> videoTracks{};
    QList<Track> audioTracks{};
};

// The engine plays sound with no picture: no video size, no video track with a size, and an
// audio track, or a live item whose video is still 0 by 0.
bool demuxerLooksAudioOnly(const EngineTrackFacts& engine, bool live);

} // namespace zelv
