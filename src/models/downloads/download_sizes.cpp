/*
 * Works from an address's text or an item's fields alone, with no request made, to pick a file
 * extension, spot HLS, estimate a size and check a task id. Addresses are trimmed and lower-cased
 * before matching.
 */
#include "models/downloads/download_sizes.h"

#include <QUrl>

#include <chrono>

namespace zelv {

QString guessDownloadExtension(const QString& address) {
    const QString lower = address.trimmed().toLower();
    // Tested over the whole address and before the extensions, so "/timeshift/5.mkv" still gives
    // ".ts".
    if (lower.contains(u"timeshift.php") || lower.contains(u"/timeshift/")) return QStringLiteral(".ts");
    const QUrl url(address.trimmed());
    // The path leaves out the query, so "a.mkv?t=1" is still seen to end in ".mkv".
    const QString path = url.isValid() ? url.path().toLower() : lower;
    for (const char16_t* ext : {u".mp4", u".mkv", u".webm", u".avi", u".mov", u".ts"})
        if (path.endsWith(QStringView(ext))) return QString::fromUtf16(ext);
    return QStringLiteral(".mp4");
}

bool looksLikeHlsAddress(const QString& address) {
    const QString lower = address.trimmed().toLower();
    const QUrl url(address.trimmed());
    const QString path = url.isValid() ? url.path().toLower() : lower;
    return path.endsWith(u".m3u8") || lower.contains(u".m3u8?") || lower.contains(u"/m3u8");
}

int64_t estimatedCatchupBytes(const MediaItem& item) {
    if (item.kind() != MediaKind::catchup || !item.duration()) return 0;
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(*item.duration()).count();
    // Part seconds are cut off: 90.7 s counts as 90 and gives 46080000 bytes. Under one second, or
    // a negative length, gives 0.
    return seconds >= 1 ? seconds * 512000 : 0;
}

// Without dots and slashes an id can't add a folder step or an extension to the file name made
// from it.
bool isSafeDownloadId(QStringView id) {
    if (id.isEmpty() || id.size() > 64) return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'_' || u == u'-';
        if (!ok) return false;
    }
    return true;
}

} // namespace zelv
