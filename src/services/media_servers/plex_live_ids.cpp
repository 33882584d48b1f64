#include "services/media_servers/plex_live_ids.h"

#include <QUrl>

namespace zelv {

std::optional<PlexLiveServerItemId> PlexLiveIds::parseLiveServerItemId(const QString& id) {
    if (!id.startsWith(u"live:")) return std::nullopt;
    QString rest = id.mid(5);
    std::optional<DateTime> start;
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        bool ok = false;
        const qint64 ms = rest.mid(at + 1).toLongLong(&ok);
        if (!ok) return std::nullopt;
        start = DateTime::fromMillis(ms, true);
        rest.truncate(at);
    }
    const qsizetype colon = rest.indexOf(u':');
    if (colon <= 0 || colon == rest.size() - 1) return std::nullopt;
    const QString channel = QUrl::fromPercentEncoding(rest.mid(colon + 1).toUtf8());
    if (channel.trimmed().isEmpty()) return std::nullopt;
    return PlexLiveServerItemId{.channelId = channel, .dvrKey = rest.left(colon), .start = start};
}

std::optional<QString> PlexLiveIds::parseFastServerItemId(const QString& id) {
    if (!id.startsWith(u"fast:")) return std::nullopt;
    const QString channel = QUrl::fromPercentEncoding(id.mid(5).toUtf8()).trimmed();
    if (channel.isEmpty()) return std::nullopt;
    return channel;
}

bool PlexLiveIds::isFastProvider(const IptvSource& source) {
    if (source.serverUrl().value_or(QString()).trimmed().toLower().contains(kFastProviderHost)) return true;
    return source.username().value_or(QString()).trimmed() == u"plex-fast";
}

} // namespace zelv
