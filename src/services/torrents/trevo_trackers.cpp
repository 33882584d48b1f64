/*
 * Downloads a public tracker list, filters it down to usable URLs and adds the missing ones to a
 * magnet link. fetchPublicTrackers takes the address from one process-wide settings object and
 * hands the body to parsePublicTrackers. The resulting list can then go to injectTrackers, which
 * works on text alone.
 */
#include "services/torrents/trevo_trackers.h"

#include <QUrl>

namespace zelv {

namespace {

TorrentServiceSettings& storage() {
    static TorrentServiceSettings settings;
    return settings;
}

} // namespace

// The reference is to the one static object, so a later install shows through it.
const TorrentServiceSettings& TorrentServiceSettings::current() {
    return storage();
}

void TorrentServiceSettings::install(TorrentServiceSettings settings) {
    storage() = std::move(settings);
}

void TorrentServiceSettings::restoreDefaults() {
    storage() = TorrentServiceSettings();
}

QStringList parsePublicTrackers(const QByteArray& body) {
    QStringList out;
    const QString text = QString::fromUtf8(body);
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // The cap counts accepted trackers, so blank or rejected lines do not use it up.
        if (out.size() >= trevo_trackers::kMaxLines) break;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.size() > trevo_trackers::kMaxLineLength) continue;
        const QUrl url(line, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty()) continue;
        if (scheme != QLatin1String("udp") && scheme != QLatin1String("http") &&
            scheme != QLatin1String("https"))
            continue;
        out.append(line);
    }
    return out;
}

QCoro::Task<QStringList> fetchPublicTrackers(HttpClientPtr client) {
    if (!client) co_return QStringList();
    try {
        HttpRequest request = HttpRequest::get(TorrentServiceSettings::current().publicTrackersUrl);
        request.context = request.context.withLabel(QStringLiteral("trackers"));
        request.totalTimeout = std::chrono::seconds(30);
        const HttpFullResponse response =
            co_await sendAndRead(client, request, trevo_trackers::kMaxListBytes);
        if (response.head.statusCode != 200) co_return QStringList();
        co_return parsePublicTrackers(response.body);
    } catch (...) {
        co_return QStringList();
    }
}

QString injectTrackers(const QString& magnet, const QStringList& trackers) {
    QString out = magnet;
    for (const QString& raw : trackers) {
        const QString tracker = raw.trimmed();
        if (tracker.isEmpty()) continue;
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(tracker, "!~*'()"));
        // The check runs on the growing result, so a tracker listed twice is added once.
        if (out.contains(encoded) || out.contains(tracker)) continue;
        out += QStringLiteral("&tr=") + encoded;
    }
    return out;
}

} // namespace zelv
