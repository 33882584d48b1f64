#pragma once

// The encoded item ids of Plex live channels: "live:<DVR key>:<url-encoded channel id>" with an
// optional "@<start ms>", and "fast:<url-encoded channel id>" for the free cloud channels, and
// whether a source is the free cloud channel provider. Pure; the library reads them to pick the
// guide request of a channel.

#include "base/date_time.h"
#include "models/iptv_source.h"

#include <QString>

#include <optional>

namespace zelv {

struct PlexLiveServerItemId {
    QString channelId{};
    QString dvrKey{};
    std::optional<DateTime> start{}; // UTC
};

class PlexLiveIds {
public:
    // The host of Plex's cloud guide service, as a free cloud source's server address names it.
    static inline const QString kFastProviderHost = QStringLiteral("epg.provider.plex.tv");

    // None when malformed (no DVR key, no channel, a start that is no number).
    static std::optional<PlexLiveServerItemId> parseLiveServerItemId(const QString& id);
    // The decoded channel id of "fast:<id>"; none otherwise or when blank.
    static std::optional<QString> parseFastServerItemId(const QString& id);
    static bool isFastProvider(const IptvSource& source);
};

} // namespace zelv
