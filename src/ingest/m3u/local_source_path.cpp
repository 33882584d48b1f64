/*
 * Sorts locations by their text alone: a leading scheme decides first, and path shape or file
 * extension counts only when there is none. The folder taken from a local playlist's location is
 * what its relative entries are later joined to, while entries that are already absolute pass
 * through with only their outer spaces trimmed.
 */
#include "ingest/m3u/local_source_path.h"

#include "base/text.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <initializer_list>

namespace zelv {

namespace {

// The URI scheme the text starts with (letter, then letters, digits, "+", "-", "."; then
// ":"), lower-cased; empty without one.
QString schemeOf(const QString& t) {
    if (t.isEmpty() || !text::isAsciiLetter(t[0].unicode())) return QString();
    for (qsizetype i = 1; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c == u':') return t.left(i).toLower();
        if (!text::isAsciiAlnum(c) && c != u'+' && c != u'-' && c != u'.') return QString();
    }
    return QString();
}

bool looksLikeAbsolutePath(const QString& t) {
    if (t.startsWith(u'/') || t.startsWith(u"\\\\")) return true;
    return t.size() >= 2 && text::isAsciiLetter(t[0].unicode()) && t[1] == u':';
}

bool isDriveScheme(const QString& scheme, const QString& t) {
    return scheme.size() == 1 && t.size() >= 2 && t[1] == u':';
}

} // namespace

std::optional<QString> LocalSourcePath::tryLocalFilePath(const QString& location) {
    const QString t = text::trim(location);
    if (t.isEmpty()) return std::nullopt;
    const QString scheme = schemeOf(t);
    if (!scheme.isEmpty()) {
        if (scheme == u"http" || scheme == u"https" || scheme == u"asset") return std::nullopt;
        if (scheme == u"file") {
            const QUrl url(t, QUrl::TolerantMode);
            const QString path = url.isValid() ? url.toLocalFile() : QString();
            if (path.isEmpty()) return std::nullopt;
            return path;
        }
        // "C:\tv\a.m3u" parses as scheme "c", so a one-letter scheme is taken as a drive.
        // "example.com:8080/a.m3u" has scheme "example.com" and is refused despite its extension.
        if (isDriveScheme(scheme, t)) return t;
        return std::nullopt;
    }
    if (looksLikeAbsolutePath(t)) return t;
    const QString lower = t.toLower();
    for (QStringView ext : {u".m3u", u".m3u8", u".json", u".xml", u".xml.gz", u".gz"}) {
        if (lower.endsWith(ext)) return t;
    }
    return std::nullopt;
}

bool LocalSourcePath::isRemoteUrl(const QString& text) {
    const QString scheme = schemeOf(text::trim(text));
    return scheme == u"http" || scheme == u"https";
}

std::optional<QString> LocalSourcePath::localBaseDir(const QString& location) {
    const std::optional<QString> path = tryLocalFilePath(location);
    if (!path) return std::nullopt;
    // A bare "list.m3u" gives ".", not an empty string, so its entries are still resolved.
    return QFileInfo(*path).path();
}

// Does not trim: a leading space hides the scheme or slash, so callers trim first, as
// resolveEntryUrl does.
bool LocalSourcePath::isAbsolutePlayUrl(const QString& text) {
    if (looksLikeAbsolutePath(text)) return true;
    const QString scheme = schemeOf(text);
    if (scheme.isEmpty()) return false;
    for (QStringView known : {u"http", u"https", u"rtsp", u"rtspt", u"rtmp", u"rtp", u"udp", u"mms", u"mmsh",
                              u"file", u"magnet", u"content"}) {
        if (scheme == known) return true;
    }
    return isDriveScheme(scheme, text);
}

QString LocalSourcePath::resolveEntryUrl(const QString& playUrl, const QString& baseDir) {
    const QString t = text::trim(playUrl);
    if (t.isEmpty() || isAbsolutePlayUrl(t)) return t;
    // With folder "/media/lists", "../tv/a.ts" becomes "/media/tv/a.ts".
    return QDir::cleanPath(QDir(baseDir).filePath(t));
}

QList<MediaItem> LocalSourcePath::resolveEntryUrls(const QList<MediaItem>& items,
                                                   const std::optional<QString>& baseDir) {
    // An empty folder must stop here, because QDir takes an empty path as the working directory.
    if (!baseDir || baseDir->isEmpty() || items.isEmpty()) return items;
    QList<MediaItem> out;
    out.reserve(items.size());
    for (const MediaItem& item : items) {
        const QString resolved = resolveEntryUrl(item.playUrl(), *baseDir);
        // Only items whose URL changed are rebuilt; trimming alone counts as a change.
        out.append(resolved == item.playUrl() ? item : item.copyWith({.playUrl = resolved}));
    }
    return out;
}

} // namespace zelv
