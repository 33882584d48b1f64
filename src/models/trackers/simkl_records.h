#pragma once

// The records the SIMKL client reads from SIMKL's documents: id sets, sync-list entries, paused
// positions, activity stamps and related titles, with their JSON forms. Members of another JSON
// kind than the one read throw JsonFormatError (the list reads skip such an entry).

#include "base/date_time.h"
#include "models/metadata/simkl_ids.h"

#include <QList>
#include <QString>

#include <optional>
#include <string>
#include <utility>

namespace zelv {

class JsonObject;
class JsonValue;
class JsonWriter;

namespace simkl {

SimklIds idsFromJson(const std::optional<JsonObject>& o);
void writeIds(JsonWriter& w, const SimklIds& ids);
std::string idsToJson(const SimklIds& ids);
// A number in decimal or a text, trimmed; empty gives none.
std::optional<QString> idString(const JsonValue& v);
bool hasKeyId(const SimklIds& ids); // a SIMKL, TMDB or IMDb id

// A poster value as an address: as it is for http(s), else imageBase + "/posters/" + v + "_m.jpg".
std::optional<QString> posterUrl(const std::optional<QString>& value, const QString& imageBase);
// "S01E08", "s1 e10", "2x05": (season, episode).
std::optional<std::pair<int, int>> parseNextToWatch(const std::optional<QString>& label);

} // namespace simkl

enum class SimklWatchStatus { watching, completed, plantowatch, hold, dropped };
QString toName(SimklWatchStatus status);
std::optional<SimklWatchStatus> simklWatchStatusFromName(const QString& name);

struct SimklLibraryItem {
    QString title{};
    bool isShow = false;
    SimklIds ids{};
    std::optional<int64_t> year{};
    std::optional<QString> posterUrl{};
    std::optional<int64_t> watchedEpisodes{};
    std::optional<int64_t> totalEpisodes{};
    std::optional<QString> nextToWatch{};
    std::optional<DateTime> lastWatchedAt{};
    std::optional<QString> status{};

    static SimklLibraryItem fromSyncEntry(const JsonObject& entry, const QString& itemKey,
                                          const QString& imageBase);
    bool isWatchingStatus() const;
    std::optional<int64_t> displayWatchedEpisodes() const;
    std::optional<double> episodeProgress() const;
    std::optional<QString> progressSubtitle() const;
    std::string toJson() const;
};

struct SimklPlayback {
    double progress = 0.0;
    bool isShow = false;
    SimklIds ids{};
    QString title{};
    std::optional<int64_t> year{};
    std::optional<QString> posterUrl{};
    std::optional<int64_t> seasonNumber{};
    std::optional<int64_t> episodeNumber{};
    std::optional<DateTime> pausedAt{};

    static SimklPlayback fromApiEntry(const JsonObject& entry, const QString& imageBase);
    std::string toJson() const;
};

struct SimklActivities {
    std::optional<QString> tvWatching, animeWatching, moviesWatching;
    std::optional<QString> tvPlanToWatch, animePlanToWatch, moviesPlanToWatch;
    std::optional<QString> tvDropped, animeDropped, moviesDropped;
    std::optional<QString> tvCompleted, animeCompleted, moviesCompleted;
    std::optional<QString> tvHold, animeHold;
    std::optional<QString> playback;
    std::string raw = "{}"; // the whole document as received

    // The document is an object value.
    static SimklActivities fromApi(const JsonValue& document);
    // The cache form; throws JsonFormatError for a member of another kind.
    static SimklActivities fromJson(const JsonObject& o);
    std::string toJson() const;

    bool watchingUnchanged(const std::optional<SimklActivities>& previous) const;
    bool planToWatchUnchanged(const std::optional<SimklActivities>& previous) const;
    bool statusBucketsUnchanged(const std::optional<SimklActivities>& previous) const;
    bool playbackUnchanged(const std::optional<SimklActivities>& previous) const;
    // The newest non-empty stamp (text order).
    std::optional<QString> dateFromStamp() const;
};

struct SimklRecHit {
    QString title{};
    SimklIds ids{};
    std::optional<int64_t> year{};
    std::optional<QString> type{};

    static QList<SimklRecHit> listFromDetail(const JsonObject& detail);
};

} // namespace zelv
