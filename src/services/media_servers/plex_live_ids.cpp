/*
 * Writes and reads the text ids of live channels and recognises the free cloud provider from a
 * source's address or user name. Reading splits the id on its raw separators first and decodes the
 * channel afterwards, which undoes what writing did. Nothing is stored here; the provider test
 * depends on the installed PlexServiceSettings.
 */
#include "services/media_servers/plex_live_ids.h"

#include "services/media_servers/live_item_id_start_p.h"
#include "services/media_servers/plex_service_settings.h"

#include <QUrl>

namespace zelv {

QString PlexLiveIds::liveServerItemId(const QString& channelId, const QString& dvrKey,
                                      std::optional<DateTime> startAt) {
    // Colons and "@" inside the channel are encoded: DVR key 12 and channel "5.1:a" give
    // "live:12:5.1%3Aa", before any start suffix.
    const QString encoded =
        QString::fromLatin1(QUrl::toPercentEncoding(channelId, QByteArrayLiteral("!*'()")));
    return u"live:" + dvrKey + u':' + encoded + startSuffix(startAt);
}

std::optional<PlexLiveServerItemId> PlexLiveIds::parseLiveServerItemId(const QString& id) {
    if (!id.startsWith(u"live:")) return std::nullopt;
    QStringView rest = QStringView(id).mid(5);
    std::optional<DateTime> start;
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 1) {
        // "7:abc@1700000000000" gives that start and leaves "7:abc"; with "7:abc@x" the rest stays
        // whole.
        if (const std::optional<int64_t> ms = readEpochMillis(rest.mid(at + 1), Blanks::refused)) {
            if (!holdsTime(*ms)) return std::nullopt;
            start = DateTime::fromMillis(*ms, true);
            rest = rest.left(at);
        }
    }
    // The first colon ends the DVR key, and both sides must hold at least one character.
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 1 || colon >= rest.size() - 1) return std::nullopt;
    const QString dvrKey = rest.left(colon).trimmed().toString();
    // Decoded only after the split, so an encoded ":" or "@" is not taken for a separator.
    const QString channel = QUrl::fromPercentEncoding(rest.mid(colon + 1).toUtf8()).trimmed();
    if (dvrKey.isEmpty() || channel.isEmpty()) return std::nullopt;
    return PlexLiveServerItemId{.channelId = channel, .dvrKey = dvrKey, .start = start};
}

std::optional<QString> PlexLiveIds::parseFastServerItemId(const QString& id) {
    if (!id.startsWith(u"fast:")) return std::nullopt;
    const QString channel = QUrl::fromPercentEncoding(id.mid(5).toUtf8()).trimmed();
    if (channel.isEmpty()) return std::nullopt;
    return channel;
}

bool PlexLiveIds::isFastProvider(const IptvSource& source) {
    const PlexServiceSettings& settings = PlexServiceSettings::current();
    const QString server = source.serverUrl().value_or(QString()).trimmed().toLower();
    const QUrl url(server);
    const QString host = settings.cloudGuideBase.host().toLower();
    // The port is compared only when the configured guide address names one.
    if (!host.isEmpty() && url.isValid() && !url.host().isEmpty()) {
        // The host itself, not a text that holds it: "127.0.0.1:80" is inside "127.0.0.1:8080".
        if (url.host() == host &&
            (settings.cloudGuideBase.port() < 0 || url.port() == settings.cloudGuideBase.port()))
            return true;
    } else if (!host.isEmpty() && settings.cloudGuideBase.port() < 0 && server.contains(host)) {
        // An address typed without a scheme, such as "epg.provider.plex.tv", parses with no host,
        // so its text is searched instead. A configured port rules this out, since a text search
        // can't compare ports.
        return true;
    }
    return source.username().value_or(QString()).trimmed() == u"plex-fast";
}

} // namespace zelv
