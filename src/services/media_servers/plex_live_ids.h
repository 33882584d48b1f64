#pragma once

// The encoded item ids of Plex live channels: "live:<DVR key>:<url-encoded channel id>" with an
// optional "@<start ms>", and "fast:<url-encoded channel id>" for the free cloud channels, and
// whether a source is the free cloud channel provider. Pure; the library reads them to pick the
// guide request of a channel and rewrites them with a start for a time-shift.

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

    // The DVR key is written as is (a key holding ":" does not read back whole); the channel id
    // is percent-encoded, so the only "@" is the one before the start.
    static QString liveServerItemId(const QString& channelId, const QString& dvrKey,
                                    std::optional<DateTime> startAt = std::nullopt);
    // None when malformed (a blank DVR key or channel, a start no time can hold). A suffix after
    // the last "@" that is no number stays part of the channel id.
    static std::optional<PlexLiveServerItemId> parseLiveServerItemId(const QString& id);
    // The decoded channel id of "fast:<id>"; none otherwise or when blank.
    static std::optional<QString> parseFastServerItemId(const QString& id);
    static bool isFastProvider(const IptvSource& source);
};

} // namespace zelv
