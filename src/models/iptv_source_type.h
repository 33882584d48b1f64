#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

// The kind of a configured source. Stored by name; the order is the order of the values list.
enum class IptvSourceType { m3u, xtream, stalker, custom, jellyfin, emby, plex, xmltv };

QString toName(IptvSourceType v);
// Exact match of a value name (letter case included); nullopt otherwise.
std::optional<IptvSourceType> iptvSourceTypeFromName(QStringView name);
// "IptvSourceType.xtream"
QString toDiagnosticString(IptvSourceType v);

// A guide URL or a guide source may be attached to a source of this kind.
bool canAttachEpg(IptvSourceType v);
// A source of this kind can carry live channels.
bool supportsLive(IptvSourceType v);
// A source of this kind is served by a media-server client.
bool isMediaServer(IptvSourceType v);

} // namespace zelv
