#pragma once

// The shows of a Serializd account's five lists and their tracker status rows. Serializd names
// every show by its TMDB id.

#include "base/date_time.h"
#include "models/tracker_status_entry.h"
#include "models/tracker_status_kind.h"

#include <QList>
#include <QString>

#include <optional>
#include <string>

namespace zelv {

class JsonObject;

struct SerializdShowHit {
    int64_t showId = 0;
    QString title{};
    TrackerStatusKind status = TrackerStatusKind::watching;
    std::optional<QString> posterUrl{};
    std::optional<DateTime> dateAdded{};
    QList<int64_t> seasonIds{};

    // None for a show without id and name; throws JsonFormatError for a member of another kind.
    // A picture path beginning with "/" is put on `tmdbImageBase`.
    static std::optional<SerializdShowHit> fromMap(const JsonObject& o, TrackerStatusKind status,
                                                   const QString& tmdbImageBase);
    TrackerStatusEntry toStatusEntry() const;
    std::string toJson() const;
};

struct SerializdUserLists {
    QList<SerializdShowHit> currentlyWatching, watchlist, droppedShows, pausedShows, watched;
    std::optional<QString> username{};

    bool isEmpty() const;
    QList<TrackerStatusEntry> toStatusEntries() const;
};

} // namespace zelv
