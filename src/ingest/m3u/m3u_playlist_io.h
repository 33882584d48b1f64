#pragma once

// The M3U sync's view of playlist locations, and which entries a playlist may name.

#include "ingest/m3u/local_source_path.h"
#include "ingest/m3u/m3u_parser.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelv {

class M3uPlaylistIo {
public:
    M3uPlaylistIo() = delete;

    static std::optional<QString> tryLocalFilePath(const QString& location) {
        return LocalSourcePath::tryLocalFilePath(location);
    }
    static std::optional<QString> localBaseDir(const QString& location) {
        return LocalSourcePath::localBaseDir(location);
    }

    // A network stream address (http, https, rtmp, rtmps, rtsp, rtspt, rtp, udp, mms, mmsh)
    // or a magnet link: what a downloaded playlist may name.
    static bool isNetworkEntry(const QString& playUrl);

    // The entries as a sync keeps them. From a local playlist (a folder given) relative
    // entries resolve against its folder. A downloaded playlist must not point the player at
    // files on the device: only network entries stay, and the others are counted in the log.
    static QList<MediaItem> entriesForPlaylist(const QList<MediaItem>& items,
                                               const std::optional<QString>& baseDir,
                                               qsizetype* dropped = nullptr);
    // One entry as entriesForPlaylist keeps it; nullopt for one a downloaded playlist may not
    // name. For a caller that takes entries one by one, then logs the count with logSkipped.
    static std::optional<MediaItem> entryForPlaylist(MediaItem item, const std::optional<QString>& baseDir);
    // The same rule on an entry's address alone: resolved in place, false when it is dropped.
    static bool keepEntryUrl(QString& playUrl, const std::optional<QString>& baseDir);
    static void logSkipped(qsizetype skipped);
    // One parsed entry as the rows keep it: its address kept as keepEntryUrl keeps it (false:
    // dropped), its texts bounded and its logo kept only where it is safe to fetch (a file
    // logo only from a local playlist). A name left empty takes the title from the address.
    static bool admitEntry(M3uEntry& entry, const std::optional<QString>& baseDir);
};

} // namespace zelv
