/*
 * Decides whether content is sound without picture, before playback from headers and first bytes,
 * and during playback from what the engine reports. The header rules first bring the field names
 * to lower case through normalizeHeaders, because the look-up compares names exactly. The
 * functions keep no state, so each answer depends on its arguments alone.
 */
#include "models/playback/audio_stream.h"

#include "models/playback/media_tags.h"

namespace zelv {

namespace {

// Expects fields that went through normalizeHeaders and a name in lower case; "Content-Type" would
// not be found.
std::optional<QString> fieldValue(const ResponseHeaderFields& normalized, QStringView lowerName) {
    for (const auto& [name, value] : normalized)
        if (name == lowerName) return value;
    return std::nullopt;
}

bool isRealTrack(const EngineTrackFacts::Track& track) {
    return track.id != u"auto" && track.id != u"no";
}

} // namespace

QStringList withAudioOnlyTag(const QStringList& tags) {
    if (mediaTagsIndicateAudioOnly(tags)) return tags;
    QStringList out = tags;
    out.append(QStringLiteral("audio-only"));
    return out;
}

ResponseHeaderFields normalizeHeaders(const ResponseHeaderFields& headers) {
    ResponseHeaderFields out;
    out.reserve(headers.size());
    for (const auto& [name, value] : headers) {
        const QString lower = name.toLower();
        bool replaced = false;
        // A repeated name overwrites the value but keeps the first position: "ICY-Name: a"
        // followed by "icy-name: b" leaves one field, "icy-name" with b.
        for (auto& field : out) {
            if (field.first == lower) {
                field.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) out.append({lower, value});
    }
    return out;
}

std::optional<QString> icyNameFromHeaders(const ResponseHeaderFields& headers) {
    const std::optional<QString> name = fieldValue(normalizeHeaders(headers), u"icy-name");
    if (!name) return std::nullopt;
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

bool bytesLookLikeMpegAudio(const QByteArray& bytes) {
    if (bytes.isEmpty()) return false;
    if (bytes.startsWith("ID3")) return true;
    // Each step also reads the byte after i, so the loop stops one short of the end. From 64 bytes
    // on, the last pair tested is bytes 62 and 63; a single byte gives a limit of 0 and no test.
    const qsizetype limit = bytes.size() < 64 ? bytes.size() - 1 : 63;
    for (qsizetype i = 0; i < limit; ++i)
        if (uchar(bytes[i]) == 0xFF && (uchar(bytes[i + 1]) & 0xE0) == 0xE0) return true;
    return false;
}

bool looksLikeInfiniteAudioStream(const QByteArray& bytes, std::optional<int64_t> fullLength,
                                  const ResponseHeaderFields& headers) {
    const ResponseHeaderFields normalized = normalizeHeaders(headers);
    // One "icy-" field settles it, whatever the length or content type says.
    for (const auto& field : normalized)
        if (field.first.startsWith(u"icy-")) return true;
    const QString contentType = fieldValue(normalized, u"content-type").value_or(QString());
    // Cuts parameters such as "; charset=utf-8". Without a semicolon indexOf gives -1, and
    // left(-1) returns the whole text.
    const QString type = contentType.left(contentType.indexOf(u';')).trimmed();
    const bool audio = type.startsWith(u"audio/") || bytesLookLikeMpegAudio(bytes);
    // A length of 0 or less counts as unknown.
    return audio && (!fullLength || *fullLength <= 0);
}

std::optional<int64_t> fullContentLength(const ResponseHeaderFields& headers, int status) {
    const ResponseHeaderFields normalized = normalizeHeaders(headers);
    // The range total comes first because it describes the whole body: "bytes 0-99/5000" gives
    // 5000 even when Content-Length says 100.
    if (const std::optional<QString> range = fieldValue(normalized, u"content-range")) {
        const QString r = range->trimmed();
        const qsizetype slash = r.lastIndexOf(u'/');
        if (slash >= 0) {
            const QStringView total = QStringView(r).mid(slash + 1);
            bool digits = !total.isEmpty();
            // Accepts plain digits only, so a sign or a space rules the total out before the
            // conversion. A number too large for 64 bits fails the conversion instead.
            for (QChar c : total)
                digits = digits && c >= u'0' && c <= u'9';
            if (digits) {
                bool ok = false;
                const int64_t n = total.toLongLong(&ok);
                if (ok && n > 0) return n;
            }
        }
        if (r.contains(u"/*")) return std::nullopt;
    }
    // With status 206, Content-Length counts just the part that was sent.
    if (status == 206) return std::nullopt;
    if (const std::optional<QString> length = fieldValue(normalized, u"content-length")) {
        bool ok = false;
        const int64_t n = length->trimmed().toLongLong(&ok);
        if (ok && n > 0) return n;
    }
    return std::nullopt;
}

bool demuxerLooksAudioOnly(const EngineTrackFacts& engine, bool live) {
    if (!engine.hasPlayer) return false;
    // A known picture size outweighs the track lists, so it is tested first.
    if (engine.videoWidth >= 1 && engine.videoHeight >= 1) return false;
    for (const auto& track : engine.videoTracks)
        if (isRealTrack(track) && track.width >= 1 && track.height > 0) return false;
    for (const auto& track : engine.audioTracks)
        if (isRealTrack(track)) return true;
    // Reached when no real audio track is listed. A live item with a 0 by 0 video then counts as
    // audio-only; an item that is not live does not.
    return live && engine.videoWidth == 0 && engine.videoHeight == 0;
}

} // namespace zelv
