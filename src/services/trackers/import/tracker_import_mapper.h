#pragma once

// The Trakt and SIMKL rows as tracker statuses: one uniform entry per title with the user's
// status and how far they got. Pure; fetches and stores nothing.

#include "models/tracker_status_entry.h"
#include "models/tracker_status_kind.h"
#include "models/trackers/simkl_records.h"
#include "models/trackers/trakt_id_hit.h"
#include "models/trakt_playback.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelv {

class TrackerImportMapper {
public:
    static QList<TrackerStatusEntry> fromTraktInbound(const QList<TraktIdHit>& dropped,
                                                      const QList<TraktPlayback>& playbacks);
    static std::optional<TrackerStatusEntry> fromTraktDropped(const TraktIdHit& row);
    static std::optional<TrackerStatusEntry> fromTraktPlayback(const TraktPlayback& row);

    struct SimklLists {
        QList<SimklLibraryItem> watching{};
        QList<SimklLibraryItem> dropped{};
        QList<SimklLibraryItem> completed{};
        QList<SimklLibraryItem> hold{};
        QList<SimklPlayback> playbacks{};
    };
    static QList<TrackerStatusEntry> fromSimklStatusLists(const SimklLists& lists);
    static std::optional<TrackerStatusEntry> fromSimklPlayback(const SimklPlayback& row);
    static std::optional<TrackerStatusEntry> fromSimklLibraryItem(const SimklLibraryItem& row);

    static std::optional<TrackerStatusKind> statusFromSimkl(const std::optional<QString>& text);
};

} // namespace zelv
