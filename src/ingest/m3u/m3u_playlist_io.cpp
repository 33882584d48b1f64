#include "ingest/m3u/m3u_playlist_io.h"

#include "base/log_hook.h"
#include "base/text.h"

#include <initializer_list>

namespace zelv {

bool M3uPlaylistIo::isNetworkEntry(const QString& playUrl) {
    const QString t = text::trim(playUrl);
    const qsizetype colon = t.indexOf(u':');
    if (colon <= 0) return false;
    const QString scheme = t.left(colon).toLower();
    if (scheme == u"magnet") return true;
    if (!QStringView(t).mid(colon + 1).startsWith(u"//")) return false;
    for (QStringView s :
         {u"http", u"https", u"rtmp", u"rtmps", u"rtsp", u"rtspt", u"rtp", u"udp", u"mms", u"mmsh"}) {
        if (scheme == s) return true;
    }
    return false;
}

QList<MediaItem> M3uPlaylistIo::entriesForPlaylist(const QList<MediaItem>& items,
                                                   const std::optional<QString>& baseDir,
                                                   qsizetype* dropped) {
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

void M3uPlaylistIo::logSkipped(qsizetype skipped) {
    if (skipped <= 0) return;
    logW(u"m3u",
         QStringLiteral("remote playlist: %1 entries skipped (not a network stream address)").arg(skipped));
}

} // namespace zelv
