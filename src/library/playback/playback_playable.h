#pragma once

// What an item is opened with: the address the engine can open (an offline copy, the source's
// credentials or fresh link, the media server's stream, a torrent's local stream) and the headers
// for it, screened for DRM first. Every address and header set also passes the one check before
// the engine loads it.

#include "ingest/playback/playback_address.h"
#include "models/header_map.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace zelv {

class LibraryProvider;
struct MediaRequest;

// The item to play (a torrent with a generic title is renamed after the torrent) and its address.
struct PreparedPlayable {
    MediaItem item;
    QString playUrl{};
};

class PlaybackPlayable final : public QObject {
    Q_OBJECT

public:
    static inline const QString kMissingServerItemId = QStringLiteral(
        "Could not resolve media server stream URL (missing server item id \u2014 re-sync the source)");
    static inline const QString kNoServerStream = QStringLiteral("Could not resolve media server stream URL");
    static inline const QString kTorrentsUnsupported =
        QStringLiteral("Torrents are not supported on this device.");

    // No library: only plain addresses, no offline copies, sources or torrents.
    explicit PlaybackPlayable(LibraryProvider* library);

    // Fails with UnsupportedDrmException for a DRM hint or a protected DASH manifest, or with
    // the resolution's failure.
    QCoro::Task<PreparedPlayable> preparePlayable(MediaItem item);
    QCoro::Task<PreparedPlayable> playableUrlFor(MediaItem item);

    // The headers the session sends with an address (see headersForPlayUrl of the rules).
    static HeaderMap headersForPlayUrl(const QString& address, const HeaderMap& headers);

    // True while a torrent becomes a stream.
    bool resolvingTorrent() const { return m_resolvingTorrent; }
    void clearResolvingTorrent();

    // The one check before the engine loads a file, an extra audio track or a subtitle.
    PlaybackAddressPolicy& addressPolicy() { return m_policy; }
    std::optional<QString> refusalFor(const QString& address, const HeaderMap& headers) const;
    std::optional<QString> refusalFor(const MediaRequest& request) const;

Q_SIGNALS:
    void resolvingTorrentChanged(bool resolving);

private:
    QCoro::Task<PreparedPlayable> resolveTorrent(MediaItem item);
    void setResolvingTorrent(bool resolving);

    LibraryProvider* m_library;
    PlaybackAddressPolicy m_policy;
    bool m_resolvingTorrent = false;
};

// A torrent item's title that says nothing of the torrent: "Torrent", "Torrent …" or a magnet link.
bool isGenericTorrentTitle(const QString& title);

} // namespace zelv
