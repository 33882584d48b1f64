#pragma once

// Extra trackers for magnet links: a public list fetched on the torrents' proxy scope, and
// adding its entries to a magnet.

#include "foundation/network/http_client.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QUrl>

namespace zelv {

// The torrent service's outside addresses (tests install 127.0.0.1 ones).
struct TorrentServiceSettings {
    QUrl publicTrackersUrl = QUrl(
        QStringLiteral("https://raw.githubusercontent.com/ngosang/trackerslist/master/trackers_best.txt"));

    static const TorrentServiceSettings& current();
    static void install(TorrentServiceSettings settings);
    static void restoreDefaults();
};

namespace trevo_trackers {
inline constexpr int64_t kMaxListBytes = 1024 * 1024;
inline constexpr int kMaxLines = 200;
inline constexpr int kMaxLineLength = 2048;
} // namespace trevo_trackers

// The tracker lines of a list: trimmed, blanks dropped, only udp, http and https URLs with a
// host, at most 200 of at most 2 KiB, in the list's order.
QStringList parsePublicTrackers(const QByteArray& body);

// The list at the settings' address through client; empty on any failure, never throws.
QCoro::Task<QStringList> fetchPublicTrackers(HttpClientPtr client);

// The magnet with "&tr=" and each tracker not in it yet (raw or encoded).
QString injectTrackers(const QString& magnet, const QStringList& trackers);

} // namespace zelv
