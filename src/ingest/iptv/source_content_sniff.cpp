/*
 * Guesses what a downloaded source is from its text alone, then words the error when that is not
 * what the user was adding. sniffSourceContent runs its tests from the most distinctive to the
 * loosest, and the first match decides, so their order is part of the result. JSON is not parsed:
 * keys are searched for as text, which also works on input that is cut off or malformed.
 * SourceKindMismatchException carries the expected and detected kinds with the message.
 */
#include "ingest/iptv/source_content_sniff.h"

#include "base/text_scan.h"

#include <QList>

#include <initializer_list>

namespace zelv {

namespace {

// Unicode white space and byte-order marks skipped.
QStringView skipLeadingBlanks(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && text::isSpace(s[i].unicode()))
        ++i;
    return s.mid(i);
}

// "key" followed by optional white space and a colon, anywhere in the lower-cased text.
bool hasJsonKey(QStringView lower, QStringView key) {
    const QString quoted = u'"' + key.toString() + u'"';
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lower.indexOf(quoted, from);
        if (at < 0) return false;
        qsizetype i = at + quoted.size();
        while (i < lower.size() && text::isEcmaSpace(lower[i].unicode()))
            ++i;
        if (i < lower.size() && lower[i] == u':') return true;
        from = at + 1;
    }
}

bool hasAnyJsonKey(QStringView lower, std::initializer_list<QStringView> keys) {
    for (QStringView k : keys)
        if (hasJsonKey(lower, k)) return true;
    return false;
}

// One list key or one play address key is enough. The commoner words "capabilities" and "title"
// need a second key beside them.
bool looksLikeJsonCatalog(QStringView text) {
    const QString lower = text.toString().toLower();
    if (hasAnyJsonKey(lower, {u"items", u"entries", u"media"})) return true;
    if (hasJsonKey(lower, u"capabilities") && hasAnyJsonKey(lower, {u"version", u"name"})) return true;
    if (hasAnyJsonKey(lower, {u"playurl", u"streamurl"})) return true;
    if (hasJsonKey(lower, u"title") && hasAnyJsonKey(lower, {u"url", u"kind"})) return true;
    return false;
}

bool startsWithAny(QStringView s, std::initializer_list<QStringView> prefixes) {
    for (QStringView p : prefixes)
        if (s.startsWith(p)) return true;
    return false;
}

bool endsWithAny(QStringView s, std::initializer_list<QStringView> suffixes) {
    for (QStringView p : suffixes)
        if (s.endsWith(p)) return true;
    return false;
}

} // namespace

// Leading blanks are dropped first because several tests look at the first character. Blank input
// is unknown.
SourceContentKind sniffSourceContent(QStringView text) {
    const QStringView rest = skipLeadingBlanks(text);
    if (rest.isEmpty()) return SourceContentKind::unknown;
    const QString lower = rest.toString().toLower();

    if (lower.startsWith(u"<!doctype html") || lower.startsWith(u"<html")) return SourceContentKind::html;
    // JSON is told before the anywhere-in-text HTML test: a catalogue may quote HTML in a description.
    if (rest.startsWith(u'{') || rest.startsWith(u'[')) {
        // Asked before the catalogue test, so an account answer that also holds a key such as
        // "items" is still told as Xtream.
        if (looksLikeXtreamPlayerApiResponse(rest)) return SourceContentKind::xtreamCodes;
        if (looksLikeJsonCatalog(rest)) return SourceContentKind::jsonCatalog;
        // Text that opens like JSON stops here; its slashes and addresses never reach the playlist
        // tests.
        return SourceContentKind::unknown;
    }
    // Both tags are required because the page may start with anything, such as an XML declaration
    // or a comment.
    if (lower.contains(u"<html") && lower.contains(u"<body")) return SourceContentKind::html;
    // Markup with none of these tags is not settled here and goes on to the playlist tests.
    if (rest.startsWith(u'<')) {
        if (lower.contains(u"<tv") || lower.contains(u"<programme") || lower.contains(u"<channel"))
            return SourceContentKind::xmlEpg;
        if (lower.contains(u"<html") || lower.contains(u"<body")) return SourceContentKind::html;
    }
    // The upper-case header may stand anywhere, so text in front of it does no harm; in other
    // letter case it counts only at the start.
    if (rest.contains(u"#EXTM3U") || lower.startsWith(u"#extm3u")) {
        const QString upper = rest.toString().toUpper();
        // These tags belong to HLS. One of them makes the text a single stream, not a channel
        // list, though both share the same header.
        for (QStringView tag : {u"#EXT-X-STREAM-INF", u"#EXT-X-TARGETDURATION", u"#EXT-X-MEDIA-SEQUENCE",
                                u"#EXT-X-MAP", u"#EXT-X-KEY"}) {
            if (upper.contains(tag)) return SourceContentKind::hlsPlaylist;
        }
        return SourceContentKind::iptvM3u;
    }
    // Without a header, the lines themselves have to look like a list.
    return looksLikeBasicM3uPlaylist(rest) ? SourceContentKind::iptvM3u : SourceContentKind::unknown;
}

// The answer has to be an object, so an array never counts, and "user_info" alone is not enough.
bool looksLikeXtreamPlayerApiResponse(QStringView text) {
    const QStringView rest = skipLeadingBlanks(text);
    if (!rest.startsWith(u'{')) return false;
    const QString lower = rest.toString().toLower();
    return hasJsonKey(lower, u"user_info") && hasAnyJsonKey(lower, {u"server_info", u"auth", u"username"});
}

bool looksLikeBasicM3uPlaylist(QStringView text) {
    // A text list never holds a NUL: a film or stream (an MP4 begins with NUL bytes) whose bytes
    // happen to hold slashes is no list of addresses.
    if (text.contains(QChar(u'\0'))) return false;
    QString normalized = text.toString();
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Lone carriage returns end lines too; otherwise such a file would be read as one long line.
    normalized.replace(u'\r', u'\n');
    qsizetype kept = 0;
    qsizetype entries = 0;
    for (QStringView line : QStringView(normalized).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        ++kept;
        if (looksLikeM3uPlaylistEntry(line)) ++entries;
    }
    // At least half of the lines that are neither blank nor comments must be entries: 3 of 6 pass,
    // 2 of 5 fail (4 < 5). Doubling the count avoids the rounding of 5 / 2.
    return kept > 0 && entries >= 1 && 2 * entries >= kept;
}

// Judges one line by its form; nothing is opened or looked up. Blank lines and "#" lines are never
// entries.
bool looksLikeM3uPlaylistEntry(QStringView line) {
    const QStringView t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u'#')) return false;
    const QString lower = t.toString().toLower();
    if (startsWithAny(lower, {u"http://", u"https://", u"rtsp://", u"rtspt://", u"rtmp://", u"rtp://",
                              u"udp://", u"mms://", u"mmsh://", u"file://"}))
        return true;
    // An absolute path, or a Windows network path starting with two backslashes.
    if (t.startsWith(u'/') || t.startsWith(u"\\\\")) return true;
    // A drive path such as "C:\music" or "C:/music"; the size check guards the three characters
    // read.
    if (t.size() >= 3 && text::isAsciiLetter(t[0].unicode()) && t[1] == u':' &&
        (t[2] == u'\\' || t[2] == u'/'))
        return true;
    // Catches a bare file name such as "song.mp3", which has no separator for the last test to
    // find.
    if (endsWithAny(lower, {u".m3u8", u".mp4", u".mkv", u".ts", u".mp3", u".aac", u".flac", u".m4a", u".avi",
                            u".mov", u".webm", u".mpg", u".mpeg", u".wmv", u".flv"}))
        return true;
    // Any separator passes, for relative paths such as "music/song". Prose with "and/or" passes as
    // well, so one such line proves little and the caller weighs all lines together.
    return t.contains(u'/') || t.contains(u'\\');
}

// Does not check that the kinds differ: a detected iptvM3u where m3uPlaylist was expected gets the
// general "does not look like" text, as unknown does. Call it only once a mismatch is established.
QString mismatchMessageFor(SourceContentKind detected, SourceContentExpectation expected) {
    using K = SourceContentKind;
    switch (expected) {
    case SourceContentExpectation::m3uPlaylist:
        switch (detected) {
        case K::jsonCatalog:
            return QStringLiteral("This URL looks like a JSON catalog, not an M3U playlist.");
        case K::hlsPlaylist:
            return QStringLiteral(
                "This looks like a single HLS stream. Use Add URL instead of an M3U source.");
        case K::xmlEpg:
            return QStringLiteral("This URL looks like an EPG (XMLTV), not an M3U playlist.");
        case K::html:
            return QStringLiteral("This URL returned a web page, not an M3U playlist.");
        case K::xtreamCodes:
            return QStringLiteral(
                "This looks like an Xtream Codes URL. Add it as Xtream for categories, VOD, and EPG.");
        default:
            return QStringLiteral("This URL does not look like an M3U playlist.");
        }
    case SourceContentExpectation::jsonCatalog:
        switch (detected) {
        case K::iptvM3u:
            return QStringLiteral("This URL looks like an M3U playlist, not a JSON catalog.");
        case K::hlsPlaylist:
            return QStringLiteral("This looks like a single HLS stream, not a JSON catalog.");
        case K::xmlEpg:
            return QStringLiteral("This URL looks like an EPG (XMLTV), not a JSON catalog.");
        case K::html:
            return QStringLiteral("This URL returned a web page, not a JSON catalog.");
        case K::xtreamCodes:
            return QStringLiteral("This looks like an Xtream Codes URL, not a JSON catalog.");
        default:
            return QStringLiteral("This URL does not look like a JSON catalog.");
        }
    case SourceContentExpectation::xmltvEpg:
        switch (detected) {
        case K::iptvM3u:
            return QStringLiteral("This URL looks like an M3U playlist, not an EPG / XMLTV guide.");
        case K::jsonCatalog:
            return QStringLiteral("This URL looks like a JSON catalog, not an EPG / XMLTV guide.");
        case K::hlsPlaylist:
            return QStringLiteral("This looks like a single HLS stream, not an EPG / XMLTV guide.");
        case K::html:
            return QStringLiteral("This URL returned a web page, not an EPG / XMLTV guide.");
        case K::xtreamCodes:
            return QStringLiteral("This looks like an Xtream Codes URL, not an EPG / XMLTV guide.");
        default:
            return QStringLiteral("This URL does not look like an EPG / XMLTV guide.");
        }
    }
    // Reached only when the expectation is none of the three handled above.
    return QString();
}

// Delegates to the constructor below with the standard message for this pair of kinds; use that
// one directly to supply another text.
SourceKindMismatchException::SourceKindMismatchException(SourceContentExpectation expected,
                                                         SourceContentKind detected, bool softSuggest)
    : SourceKindMismatchException(expected, detected, mismatchMessageFor(detected, expected), softSuggest) {}

SourceKindMismatchException::SourceKindMismatchException(SourceContentExpectation expected,
                                                         SourceContentKind detected, const QString& message,
                                                         bool softSuggest)
    : ZelvError(message), m_expected(expected), m_detected(detected), m_softSuggest(softSuggest) {}

// Needs all three: the thrower set the soft flag, a playlist was expected, and Xtream was found.
// The flag has no effect here for other pairs.
bool SourceKindMismatchException::allowsContinueAsM3u() const {
    return m_softSuggest && m_expected == SourceContentExpectation::m3uPlaylist &&
           m_detected == SourceContentKind::xtreamCodes;
}

} // namespace zelv
