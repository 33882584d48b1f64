#pragma once

// The shows of a BetaSeries member's four lists and their tracker status rows.

#include "base/date_time.h"
#include "models/tracker_status_entry.h"
#include "models/tracker_status_kind.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelv {

class JsonObject;
class JsonValue;

struct BetaseriesShowHit {
    int64_t id = 0;
    QString title{};
    TrackerStatusKind status = TrackerStatusKind::watching;
    std::optional<int64_t> year{};
    std::optional<QString> imdbId{};
    std::optional<int64_t> tvdbId{};
    std::optional<int64_t> tmdbId{};
    std::optional<QString> posterUrl{};
    std::optional<double> progress{};
    std::optional<int64_t> watchedEpisodes{};
    std::optional<int64_t> totalEpisodes{};
    std::optional<DateTime> lastSeenAt{};

    // None for a show without id and title; throws JsonFormatError for a member of another kind.
    static std::optional<BetaseriesShowHit> fromApiShow(const JsonObject& show, TrackerStatusKind status);
    static TrackerStatusKind statusFromApiFilter(const QString& text);
    TrackerStatusEntry toStatusEntry() const;
};

struct BetaseriesUserLists {
    QList<BetaseriesShowHit> current, notStarted, stopped, completed;
    QList<TrackerStatusEntry> toStatusEntries() const;
};

} // namespace zelv
