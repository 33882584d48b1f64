#pragma once

// The encoded item id of a Jellyfin or Emby live channel: "live:<channel id>", with "@<start in
// UTC milliseconds>" for a time-shift. The clients write it when they list channels; the library
// rewrites it with a wanted start.

#include "base/date_time.h"

#include <QString>

#include <optional>

namespace zelv {

struct JellyfinLiveServerItemId {
    QString channelId{};
    std::optional<DateTime> start{}; // UTC
};

class JellyfinLiveIds {
public:
    // "live:" + the trimmed channel id, then "@" and the start when given.
    static QString liveServerItemId(const QString& channelId, std::optional<DateTime> startAt = std::nullopt);
    // None for another form or an empty channel; a suffix that is no number leaves the channel
    // before the "@" and no start.
    static std::optional<JellyfinLiveServerItemId> parseLiveServerItemId(const QString& id);
};

} // namespace zelv
