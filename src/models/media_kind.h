#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

namespace zelv {

// What an item is. Stored by name; the order is the order of the values list.
enum class MediaKind { local, network, live, vod, series, catchup };

// Where an item comes from. Stored by name.
enum class MediaOrigin {
    localFile,
    url,
    iptvM3u,
    iptvXtream,
    iptvStalker,
    customCatalog,
    torrent,
    jellyfin,
    emby,
    plex,
    download
};

QString toName(MediaKind v);
QString toName(MediaOrigin v);
// The same names as UTF-8, for writers that stream JSON.
std::string_view toNameUtf8(MediaKind v);
std::string_view toNameUtf8(MediaOrigin v);
// Exact match of a value name (letter case included); nullopt otherwise.
std::optional<MediaKind> mediaKindFromName(QStringView name);
std::optional<MediaOrigin> mediaOriginFromName(QStringView name);
// "MediaKind.live"
QString toDiagnosticString(MediaKind v);
QString toDiagnosticString(MediaOrigin v);

} // namespace zelv
