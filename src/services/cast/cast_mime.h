#pragma once

// What a stream address or file name says about the stream, decided from the text alone, so the
// cast service, the renderer metadata and the LAN proxy classify a URL the same way. Matching is
// on the lower-case text; host names are never resolved.

#include <QString>

namespace zelv {

// How likely a Google Cast receiver is to refuse the item's codecs.
enum class CastCodecRisk { none, video, audio };

// The text parses and its scheme is http or https.
bool isHttpCastableUrl(const QString& text);
// A host of this machine only (127.0.0.1, localhost, ::1, 0.0.0.0), or text that does not parse:
// either way a receiver cannot reach it.
bool looksLikeLoopbackUrl(const QString& text);
// The path (not the query) ends in .ts, .m2ts or .mts.
bool looksLikeMpegTsUrl(const QString& text);
// Not MPEG-TS, and ".m3u8" anywhere in the text.
bool looksLikeHlsUrl(const QString& text);
// The host is a literal of 10/8, 172.16/12 or 192.168/16.
bool isPrivateLanHttpUrl(const QString& text);
// The MIME type announced to a receiver for a URL or file name.
QString guessCastContentType(const QString& text);
// Audio-only items are never at risk; HEVC, AV1 and Dolby Vision are a video risk, TrueHD,
// Atmos and DTS-HD an audio one (video wins).
CastCodecRisk classifyCastCodecRisk(const QString& hint, const QString& url, const QString& contentType);
// A receiver's technical refusal as the user reads it; texts already written for the user pass.
QString friendlyCastReceiverError(const QString& text);

} // namespace zelv
