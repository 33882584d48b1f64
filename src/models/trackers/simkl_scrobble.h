#pragma once

// A watch event reported to SIMKL's history, the history document built from it, and the queued
// form kept under "pending_simkl_scrobbles" until a send succeeds.

#include "base/date_time.h"
#include "models/trackers/simkl_records.h"

#include <QList>
#include <QString>

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

struct SimklScrobbleEvent {
    QString title{};
    double progress = 0.0; // for the queue's replacement rule only
    SimklWatchStatus status = SimklWatchStatus::watching;
    std::optional<int64_t> year{};
    std::optional<QString> simklId{};
    std::optional<int64_t> tmdbId{};
    std::optional<QString> imdbId{};
    std::optional<int64_t> tvdbId{};
    std::optional<int64_t> seasonNumber{};
    std::optional<int64_t> episodeNumber{};
    bool isShow = false;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // An unknown or missing status reads as watching; throws JsonFormatError for a member of
    // another kind.
    static SimklScrobbleEvent fromJson(const JsonObject& o);
    // {"movies":[…]} or {"shows":[…]}: an episode goes as "watching", with its season and episode
    // only when completed.
    std::string toHistoryPayload() const;
};

struct PendingSimklScrobble {
    QString mediaId{};
    SimklScrobbleEvent event{};
    DateTime queuedAt{};

    std::string toJson() const;
    // A missing or unreadable "queuedAt" reads as `now`.
    static PendingSimklScrobble fromJson(const JsonObject& o, DateTime now);
    // The stored queue, oldest first; a text that is no array of objects is an empty queue.
    static QList<PendingSimklScrobble> queueFromJson(const std::string& text, DateTime now);
    // Empty for an empty queue: the key is removed then, never stored as [].
    static std::string queueToJson(const QList<PendingSimklScrobble>& queue);
};

} // namespace zelv
