/*
 * Decides which playlist entries are kept and in what form. A non-empty base folder marks a local
 * playlist: its addresses go through LocalSourcePath to be resolved, and no entry is dropped.
 * Without one the playlist counts as downloaded, and isNetworkEntry alone decides. The list,
 * single-item and address-only forms apply the same split, and admitEntry then bounds the texts
 * and filters the logo.
 */
#include "ingest/m3u/m3u_playlist_io.h"

#include "base/log_hook.h"
#include "base/text.h"
#include "ingest/rules/outside_text.h"

#include <initializer_list>

namespace zelv {

namespace {

// Letter case folded in ASCII only, as lower-casing the whole text would fold these names.
bool equalsAsciiNoCase(QStringView s, QStringView lower) {
    if (s.size() != lower.size()) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t c = s[i].unicode();
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (c != lower[i].unicode()) return false;
    }
    return true;
}

} // namespace

bool M3uPlaylistIo::isNetworkEntry(const QString& playUrl) {
    // Most entries start with "http://" or "https://": answered before the general reading.
    // OR-ing 0x20 folds exactly the letters compared here.
    const QChar* u = playUrl.constData();
    const qsizetype n = playUrl.size();
    if (n >= 7 && (u[0].unicode() | 0x20) == u'h' && (u[1].unicode() | 0x20) == u't' &&
        (u[2].unicode() | 0x20) == u't' && (u[3].unicode() | 0x20) == u'p') {
        const qsizetype colon = (u[4].unicode() | 0x20) == u's' ? 5 : 4;
        if (n >= colon + 3 && u[colon] == u':' && u[colon + 1] == u'/' && u[colon + 2] == u'/') return true;
    }
    // Views only: this runs for every entry of a downloaded playlist.
    QStringView t(playUrl);
    while (!t.isEmpty() && text::isSpace(t.front().unicode()))
        t = t.mid(1);
    const qsizetype colon = t.indexOf(u':');
    // No colon, as in "movies/a.ts", or nothing before it, means there is no scheme to judge.
    if (colon <= 0) return false;
    const QStringView scheme = t.left(colon);
    // Must come before the "//" test, because "magnet:?xt=" has no slashes after its colon.
    if (equalsAsciiNoCase(scheme, u"magnet")) return true;
    if (!t.mid(colon + 1).startsWith(u"//")) return false;
    for (QStringView s :
         {u"http", u"https", u"rtmp", u"rtmps", u"rtsp", u"rtspt", u"rtp", u"udp", u"mms", u"mmsh"}) {
        if (equalsAsciiNoCase(scheme, s)) return true;
    }
    return false;
}

QList<MediaItem> M3uPlaylistIo::entriesForPlaylist(const QList<MediaItem>& items,
                                                   const std::optional<QString>& baseDir,
                                                   qsizetype* dropped) {
    // Set before the early return, so a local playlist reports 0.
    if (dropped) *dropped = 0;
    if (baseDir && !baseDir->isEmpty()) return LocalSourcePath::resolveEntryUrls(items, baseDir);
    QList<MediaItem> kept;
    kept.reserve(items.size());
    qsizetype skipped = 0;
    for (const MediaItem& item : items) {
        if (isNetworkEntry(item.playUrl()))
            kept.append(item);
        else
            ++skipped;
    }
    logSkipped(skipped);
    if (dropped) *dropped = skipped;
    // When nothing was dropped the input list itself is returned, which shares its storage instead
    // of keeping a second one.
    return skipped == 0 ? items : kept;
}

std::optional<MediaItem> M3uPlaylistIo::entryForPlaylist(MediaItem item,
                                                         const std::optional<QString>& baseDir) {
    if (baseDir && !baseDir->isEmpty()) {
        QString resolved = LocalSourcePath::resolveEntryUrl(item.playUrl(), *baseDir);
        if (resolved == item.playUrl()) return item;
        return item.copyWith({.playUrl = std::move(resolved)});
    }
    if (!isNetworkEntry(item.playUrl())) return std::nullopt;
    return item;
}

// playUrl is written only for a local playlist, so on false it is unchanged.
bool M3uPlaylistIo::keepEntryUrl(QString& playUrl, const std::optional<QString>& baseDir) {
    if (baseDir && !baseDir->isEmpty()) {
        QString resolved = LocalSourcePath::resolveEntryUrl(playUrl, *baseDir);
        if (resolved != playUrl) playUrl = std::move(resolved);
        return true;
    }
    return isNetworkEntry(playUrl);
}

bool M3uPlaylistIo::admitEntry(M3uEntry& entry, const std::optional<QString>& baseDir) {
    // Runs first because the title fallback below reads the address in its resolved form.
    if (!keepEntryUrl(entry.playUrl, baseDir)) return false;
    // The fallback needs both: boundText returning true and a title that is blank afterwards.
    if (outside::boundText(entry.title, outside::kMaxNameLength) && text::trim(entry.title).isEmpty())
        entry.title = M3uParser::titleFromUrl(entry.playUrl);
    outside::boundName(entry.group);
    outside::boundName(entry.channelName);
    outside::boundName(entry.tvgId);
    if (entry.thumbnailUrl) {
        const bool local = baseDir && !baseDir->isEmpty();
        entry.thumbnailUrl = outside::safeArtworkUrl(entry.thumbnailUrl, local);
    }
    return true;
}

void M3uPlaylistIo::logSkipped(qsizetype skipped) {
    if (skipped <= 0) return;
    logW(u"m3u",
         QStringLiteral("remote playlist: %1 entries skipped (not a network stream address)").arg(skipped));
}

} // namespace zelv
