#pragma once

#include "base/date_time.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace zelv {

class JsonArray;
class JsonObject;
class JsonWriter;

// A watched episode not yet logged to Serializd; queued and retried later.
class PendingSerializdScrobble {
public:
    struct Fields {
        int64_t showId = 0; // TMDB id of the show
        int64_t seasonNumber = 0;
        int64_t episodeNumber = 0;
        QString title{};                    // of the episode item
        std::optional<int64_t> seasonId{};  // Serializd's season id, when resolved before the failure
        std::optional<DateTime> queuedAt{}; // local time
    };

    PendingSerializdScrobble() = default;
    explicit PendingSerializdScrobble(Fields f) : m_f(std::move(f)) {}

    int64_t showId() const { return m_f.showId; }
    int64_t seasonNumber() const { return m_f.seasonNumber; }
    int64_t episodeNumber() const { return m_f.episodeNumber; }
    const QString& title() const { return m_f.title; }
    const std::optional<int64_t>& seasonId() const { return m_f.seasonId; }
    const std::optional<DateTime>& queuedAt() const { return m_f.queuedAt; }

    // All six keys; "seasonId" and "queuedAt" null when absent, the time as held.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Numbers truncated; a member of the wrong type throws JsonFormatError.
    static PendingSerializdScrobble fromJson(const JsonObject& o);

    // The stored queue: elements that are not objects, or that fail to read, are skipped and logged.
    static QList<PendingSerializdScrobble> listFromJson(const JsonArray& a);
    static std::string listToJson(const QList<PendingSerializdScrobble>& queue);

private:
    Fields m_f;
};

} // namespace zelv
