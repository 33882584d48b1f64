#pragma once

// What Discord shows, worked out from the playback state: the snapshot (details, state,
// watching or listening, start and end times, a poster when one can be shown safely), its
// localised texts, and the activity JSON sent for it. Pure functions, no connection.

#include "models/media_item.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelv {

// The Discord application and the addresses its presence may name (G27: build settings, the
// public image hosts as defaults).
struct DiscordServiceSettings {
    QString applicationId{};
    QString websiteUrl{};
    QString communityUrl{};
    QStringList artworkHosts{QStringLiteral("image.tmdb.org"),
                             QStringLiteral("themoviedb.org"),
                             QStringLiteral("www.themoviedb.org"),
                             QStringLiteral("simkl.in"),
                             QStringLiteral("simkl.net"),
                             QStringLiteral("wsrv.nl"),
                             QStringLiteral("artworks.thetvdb.com"),
                             QStringLiteral("thetvdb.com"),
                             QStringLiteral("www.thetvdb.com")};

    static DiscordServiceSettings buildDefaults();
    static const DiscordServiceSettings& current();
    static void install(DiscordServiceSettings settings);
    static void restoreDefaults();
};

enum class DiscordPresenceActivity { watching, listening };

struct DiscordPresenceSnapshot {
    QString details{};
    QString state{};
    DiscordPresenceActivity activity = DiscordPresenceActivity::watching;
    std::optional<int64_t> start{};
    std::optional<int64_t> end{};
    std::optional<QString> artUrl{};

    bool operator==(const DiscordPresenceSnapshot&) const = default;
    // Equal but for start and end times within 2 s.
    bool matchesWithinTolerance(const std::optional<DiscordPresenceSnapshot>& other) const;
};

class AppLocalizations;

// The texts, in one language of the catalogue (English when none matches).
struct DiscordPresenceCopy {
    const AppLocalizations* catalogue = nullptr;

    static DiscordPresenceCopy forLanguageCode(const QString& code);
};

struct DiscordPlaybackFacts {
    std::optional<MediaItem> item{};
    bool playing = false;
    int64_t positionMs = 0;
    int64_t durationMs = 0;
    // Seconds since the epoch when the item became current, and now.
    std::optional<int64_t> sessionStartedAt{};
    int64_t now = 0;
};

namespace discord_presence {

inline const QString kAppName = QStringLiteral("ZELV");

DiscordPresenceSnapshot browsing(const DiscordPresenceCopy& copy);
// Adult items are always private, whatever hideTitle says.
DiscordPresenceSnapshot fromPlayback(const DiscordPresenceCopy& copy, const DiscordPlaybackFacts& facts,
                                     bool hideTitle, const QStringList& artworkHosts);
// At most 128 UTF-16 code units, never ending in half a surrogate pair.
QString clamp(const QString& text);
bool isSafePublicImageUrl(const QString& url, const QStringList& hosts);
// The activity object for SET_ACTIVITY.
QByteArray activityJson(const DiscordPresenceSnapshot& snapshot, const DiscordServiceSettings& settings);

} // namespace discord_presence

} // namespace zelv
