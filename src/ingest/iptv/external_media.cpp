/*
 * Builds a MediaItem from an address handed in from outside, choosing its kind by scheme first
 * and, for local addresses, by extension. Magnet links are settled at once, since their name sits
 * in the query; the others take their name from the path. An address that does not parse has no
 * scheme here and so ends as a network link with a default name.
 */
#include "ingest/iptv/external_media.h"

#include "base/text.h"
#include "models/iptv/url_parts.h"

#include <QUrl>

#include <initializer_list>

namespace zelv {

QString displayTitleFromFileName(const QString& fileName) {
    const QString t = text::trim(fileName);
    if (t.isEmpty()) return t;
    // At most one extension is removed: "Film.mkv.torrent" gives "Film.mkv". A name that is only
    // an extension gives an empty text, which mediaItemFromExternalUri handles.
    for (QStringView ext :
         {u".mp4", u".mkv", u".avi", u".mov", u".webm", u".m4v",  u".ts",  u".m2ts", u".mpg", u".mpeg",
          u".wmv", u".flv", u".mp3", u".m4a", u".aac",  u".flac", u".ogg", u".opus", u".wav", u".torrent"}) {
        if (t.endsWith(ext, Qt::CaseInsensitive)) return t.left(t.size() - ext.size());
    }
    return t;
}

MediaItem mediaItemFromExternalUri(const QString& uri, const QString& itemId) {
    const QUrl parsed(uri, QUrl::TolerantMode);
    const QString scheme = parsed.isValid() ? parsed.scheme().toLower() : QString();

    if (scheme == u"magnet") {
        QString title;
        for (const auto& [k, v] : url_parts::queryItems(parsed)) {
            // No break here: when the key is repeated, the last value wins.
            if (k == u"dn") title = v;
        }
        // Names often arrive encoded twice; a stray "%" stays as it is.
        title = url_parts::decodeComponent(title, true);
        if (title.isEmpty()) title = QStringLiteral("Torrent");
        return MediaItem({.id = itemId,
                          .title = title,
                          .playUrl = uri,
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::torrent,
                          .subtitle = QStringLiteral("Opened magnet"),
                          .group = QStringLiteral("Torrents")});
    }

    QString name;
    if (parsed.isValid()) {
        const QStringList segments = url_parts::pathSegments(parsed);
        for (qsizetype i = segments.size() - 1; i >= 0; --i) {
            if (!segments[i].isEmpty()) {
                name = url_parts::decodeComponent(segments[i], false);
                break;
            }
        }
    }
    if (name.isEmpty()) name = QStringLiteral("Opened media");
    const QString shown = displayTitleFromFileName(name);
    // A file called just ".mp4" keeps that as its title instead of showing nothing.
    const QString title = shown.isEmpty() ? name : shown;
    const bool local = scheme == u"content" || scheme == u"file";

    // Tests the name, not the title, which has already lost its extension. A ".torrent" address on
    // a web server is not local and falls through to the network item.
    if (local && name.toLower().endsWith(u".torrent")) {
        // A file address becomes a plain path, while a content address has no path to give and
        // stays a URI.
        const QString playUrl = uri.startsWith(u"file:") ? parsed.toLocalFile() : uri;
        return MediaItem({.id = itemId,
                          .title = title,
                          .playUrl = playUrl,
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::torrent,
                          .subtitle = QStringLiteral("Opened torrent"),
                          .group = QStringLiteral("Torrents")});
    }
    if (local) {
        return MediaItem({.id = itemId,
                          .title = title,
                          .playUrl = uri,
                          .kind = MediaKind::local,
                          .origin = MediaOrigin::localFile,
                          .subtitle = QStringLiteral("Opened from device"),
                          .group = QStringLiteral("Local")});
    }
    return MediaItem({.id = itemId,
                      .title = title,
                      .playUrl = uri,
                      .kind = MediaKind::network,
                      .origin = MediaOrigin::url,
                      .subtitle = QStringLiteral("Opened link"),
                      .group = QStringLiteral("Network")});
}

} // namespace zelv
