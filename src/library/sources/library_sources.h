#pragma once

// The types of the library's source operations (library/sources/): the limits of a playlist
// download, the answer of a location probe, and the media-server clients the sessions go through.

#include "foundation/network/http_headers.h"
#include "models/iptv_source_type.h"
#include "models/media_kind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace zelv {

// What a playlist download waits for and holds; the defaults are the product's, tests pass small ones.
struct PlaylistDownloadLimits {
    std::chrono::milliseconds headTimeout{30000};  // to the response head
    std::chrono::milliseconds chunkSilence{45000}; // between two body chunks
    std::chrono::milliseconds bodyTimeout{180000}; // from the head, tested when a chunk arrives
    int64_t maxBytes = int64_t(64) * 1024 * 1024;  // more fails
    int64_t progressStep = int64_t(256) * 1024;    // bytes between two progress reports
};

// The first bytes of a remote location, as a probe reads them.
struct ProbeAnswer {
    QByteArray bytes{}; // at most 4096
    HttpHeaders headers{};
    int statusCode = 0;
    // The body bytes read, as decoded: beyond the 4096 kept for a body sent with a content
    // encoding, whose head is inflated to its end (or past the playlist cap).
    int64_t bodyBytesRead = 0;
};

// The named options of the adds.
struct SourceAddOptions {
    bool acceptXtreamPlaylistExport = false;
    bool epgEnabled = true;
    std::optional<QString> epgSourceId{};
    std::optional<QString> epgUrl{};
    bool vodEnabled = true;
};

struct MediaServerAddOptions {
    std::optional<QString> alternateServerUrl{};
    bool epgEnabled = true;
    std::optional<QString> epgSourceId{};
    std::optional<QString> epgUrl{};
    QStringList extraServerUrls{};
    std::optional<QString> plexAccountToken{};
    std::optional<QString> username{};
};

// The name and guide settings of a Plex source made from a server of the account.
struct PlexAccountSourceOptions {
    QString name{};
    std::optional<QString> epgUrl{};
    std::optional<QString> epgSourceId{};
    bool epgEnabled = true;
};

// An edit of a source. Named values absent keep the stored ones (password: blank keeps the stored one).
struct SourceEdit {
    bool acceptXtreamPlaylistExport = false;
    std::optional<QString> alternateServerUrl{};
    std::optional<bool> epgEnabled{};
    std::optional<QString> epgSourceId{};
    std::optional<QString> epgUrl{};
    std::optional<QStringList> extraServerUrls{};
    QString password{};
    std::optional<QString> playlistUrl{};
    std::optional<QString> plexAccountToken{};
    std::optional<QString> serverUrl{};
    std::optional<QString> username{};
    std::optional<bool> vodEnabled{};
};

// The kind of source an item's origin names; none for local files, URLs, torrents and downloads.
std::optional<IptvSourceType> sourceTypeOfOrigin(MediaOrigin origin);

} // namespace zelv
