#pragma once

// What the start-up and the reload after a profile sync fill besides the sections the other
// themes own: the smaller sections, the tracker jobs and the work restored at start-up.

#include "base/date_time.h"
#include "foundation/background/background_priority.h"
#include "foundation/files/json_map.h"
#include "models/betaseries_credentials.h"
#include "models/epg_reminder.h"
#include "models/library_collection.h"
#include "models/library_playlist.h"
#include "models/media_item.h"
#include "models/pending_serializd_scrobble.h"
#include "models/playback_preferences.h"
#include "models/serializd_credentials.h"
#include "models/simkl_credentials.h"
#include "models/tracker_status_entry.h"
#include "models/trakt_credentials.h"
#include "models/trakt_last_activities.h"
#include "storage/stores/download_settings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace zelv {

// The tracker accounts, their shelves and their sync marks, as stored.
struct LibraryTrackerState {
    SimklCredentials simkl{};
    TraktCredentials trakt{};
    SerializdCredentials serializd{};
    BetaseriesCredentials betaseries{};
    QList<MediaItem> simklWatching{}, simklPlanToWatch{}, traktWatchlist{}, plexWatchlist{},
        letterboxdWatchlist{}, serializdWatching{}, serializdWatchlist{}, betaseriesWatching{},
        betaseriesPlan{};
    QList<TrackerStatusEntry> statuses{};
    std::optional<DateTime> simklLastSyncAt{}, traktLastSyncAt{}, serializdLastSyncAt{},
        betaseriesLastSyncAt{}, letterboxdLastImportAt{};
    std::optional<JsonMap> simklActivities{};
    std::optional<QString> simklSyncDateFrom{};
    std::optional<TraktLastActivities> traktLastActivities{};
};

// The smaller sections of the profile that the start-up and the profile-sync reload fill.
struct LibrarySectionState {
    QMap<QString, DateTime> historyTombstones{}; // item id to deletion time
    bool torrentVpnTipSeen = false;
    QMap<QString, QString> preferredLiveQualities{}; // channel family key to channel id
    QMap<QString, QString> preferredVodVariants{};
    LiveScrubMode liveScrubMode = LiveScrubMode::timeline;
    LiveQualityMode liveQualityMode = LiveQualityMode::auto_;
    QList<LibraryCollection> collections{};
    QList<LibraryPlaylist> playlists{};
    DownloadSettings downloadSettings{};
    QList<EpgReminder> epgReminders{};
    QMap<QString, QStringList> knownEpisodeIds{}; // series id to episode ids
    LibraryTrackerState trackers{};
};

// The jobs started after the home reveal, each queued under its own tag and priority.
enum class StartupTrackerJob {
    simklSync,
    simklRelink,
    simklPlanRelink,
    traktWatchlistSync,
    traktWatchlistRelink,
    plexWatchlistSync,
    plexWatchlistRelink,
    letterboxdWatchlistRelink,
    serializdSync,
    serializdRelink,
    betaseriesSync,
    betaseriesRelink,
};

struct StartupTrackerJobSpec {
    StartupTrackerJob job;
    const char* tag;
    BackgroundPriority priority;
};

// In the order they are started.
inline constexpr std::array<StartupTrackerJobSpec, 12> kStartupTrackerJobs{{
    {StartupTrackerJob::simklSync, "simkl-sync", BackgroundPriority::high},
    {StartupTrackerJob::simklRelink, "simkl-relink", BackgroundPriority::low},
    {StartupTrackerJob::simklPlanRelink, "simkl-plan-relink", BackgroundPriority::low},
    {StartupTrackerJob::traktWatchlistSync, "trakt-watchlist-sync", BackgroundPriority::high},
    {StartupTrackerJob::traktWatchlistRelink, "trakt-watchlist-relink", BackgroundPriority::normal},
    {StartupTrackerJob::plexWatchlistSync, "plex-watchlist-sync", BackgroundPriority::high},
    {StartupTrackerJob::plexWatchlistRelink, "plex-watchlist-relink", BackgroundPriority::normal},
    {StartupTrackerJob::letterboxdWatchlistRelink, "letterboxd-watchlist-relink", BackgroundPriority::normal},
    {StartupTrackerJob::serializdSync, "serializd-sync", BackgroundPriority::high},
    {StartupTrackerJob::serializdRelink, "serializd-relink", BackgroundPriority::normal},
    {StartupTrackerJob::betaseriesSync, "betaseries-sync", BackgroundPriority::high},
    {StartupTrackerJob::betaseriesRelink, "betaseries-relink", BackgroundPriority::normal},
}};

// Work restored at start-up that the history theme flushes.
struct StartupPendingWork {
    // Keyed by the completed download task's id when there is one, else by the item's id.
    QMap<QString, MediaItem> removeAfterWatch{};
    QList<JsonMap> simklScrobbles{};
    QList<PendingSerializdScrobble> serializdScrobbles{};
};

} // namespace zelv
