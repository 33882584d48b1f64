#pragma once

// The encoded item ids under which media-server live channels travel through the library and
// the player. Plex: "live:<DVR key>:<channel id as a URI component>", Jellyfin and Emby:
// "live:<channel id>"; each may end in "@<start in UTC milliseconds>" for a time-shift. The
// clients write them when they list channels; the library rewrites them with a wanted start.

#include "base/date_time.h"

#include <QString>

#include <optional>

namespace zelv {

struct PlexLiveItemId {
    QString channelId{};
    QString dvrKey{};
    std::optional<DateTime> start{}; // UTC
};

// The DVR key is written as is (a key holding ":" does not read back whole); the channel id is
// percent-encoded, so the only "@" is the one before the start.
QString plexLiveServerItemId(const QString& channelId, const QString& dvrKey,
                             std::optional<DateTime> startAt = std::nullopt);
// None for another form, a blank DVR key or channel id, or a start no time can hold.
std::optional<PlexLiveItemId> parsePlexLiveServerItemId(const QString& text);

struct JellyfinLiveItemId {
    QString channelId{};
    std::optional<DateTime> start{}; // UTC
};

// "live:" + the trimmed channel id, then "@" and the start when given.
QString jellyfinLiveServerItemId(const QString& channelId, std::optional<DateTime> startAt = std::nullopt);
// None for another form or an empty channel; a suffix that is no number leaves no start.
std::optional<JellyfinLiveItemId> parseJellyfinLiveServerItemId(const QString& text);

} // namespace zelv
