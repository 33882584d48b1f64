#pragma once

// What an item is opened with: the address the engine can open (an offline copy, the source's
// credentials or fresh link, the media server's stream, a torrent's local stream) and the headers
// for it, screened for DRM first. Every address and header set also passes the one check before
// the engine loads it.

#include "ingest/playback/playback_address.h"
#include "library/playback/engine/file_tracks.h"
#include "library/playback/engine/player_engine.h"
#include "models/header_map.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;

// The item to play (a torrent with a generic title is renamed after the torrent) and its address.
// An HLS master's renditions open with the file.
struct PreparedPlayable {
    MediaItem item;
    QString playUrl{};
    FileTracks renditions{};

    // The engine's request for it (mediaRequestFor).
    MediaRequest request(std::optional<std::chrono::milliseconds> start) const;
};

class PlaybackPlayable final : public QObject {
    Q_OBJECT

public:
    static inline const QString kMissingServerItemId = QStringLiteral(
        "Could not resolve media server stream URL (missing server item id \u2014 re-sync the source)");
    static inline const QString kNoServerStream = QStringLiteral("Could not resolve media server stream URL");
    static inline const QString kTorrentsUnsupported =
        QStringLiteral("Torrents are not supported on this device.");

    // Without a library: only plain addresses, no offline copies, sources or torrents.
    explicit PlaybackPlayable(PlaybackProvider& playback);

    // Fails with UnsupportedDrmException for a DRM hint or a protected DASH manifest, or with
    // the resolution's failure.
    QCoro::Task<PreparedPlayable> preparePlayable(MediaItem item);
    QCoro::Task<PreparedPlayable> playableUrlFor(MediaItem item);

    // The headers the session sends with an address (see headersForPlayUrl of the rules), as the
    // engine takes them.
    static HeaderMap headersForPlayUrl(const QString& address, const HeaderMap& headers);
    static QList<QPair<QString, QString>> requestHeadersFor(const QString& address, const HeaderMap& headers);
    // The engine's request for an address: the user agent as the engine's own (so one is sent),
    // the other headers as header fields.
    static MediaRequest mediaRequestFor(const QString& address, const HeaderMap& headers,
                                        std::optional<std::chrono::milliseconds> start = std::nullopt);

    // The one check before the engine loads a file, an extra audio track or a subtitle.
    PlaybackAddressPolicy& addressPolicy() { return m_policy; }
    std::optional<QString> refusalFor(const QString& address, const HeaderMap& headers) const;
    std::optional<QString> refusalFor(const MediaRequest& request) const;

private:
    QCoro::Task<PreparedPlayable> resolveTorrent(MediaItem item);
    void setResolvingTorrent(bool resolving);

    PlaybackProvider& m_playback;
    PlaybackAddressPolicy m_policy;
};

// The text shown for a failure of an open or an engine error: the DRM message for DRM failures,
// else the text itself, redacted.
QString shownPlayerError(const QString& failure);

// A torrent item's title that says nothing of the torrent: "Torrent", "Torrent …" or a magnet link.
bool isGenericTorrentTitle(const QString& title);

} // namespace zelv
