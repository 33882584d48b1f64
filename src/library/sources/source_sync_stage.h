#pragma once

// The pieces of one source sync that its kind stages share: what a stage hands the apply step,
// and the state of the running sync the stages read and update.

#include "models/iptv_source.h"
#include "models/media_item.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

// What a kind stage hands the apply step.
struct SourceSyncStageResult {
    // Merged by the apply step (live channels to the live database, the rest to the catalogue);
    // empty for the kinds that write their own rows.
    QList<MediaItem> items{};
    // The on-demand count the stage established; -1: the apply step computes it.
    int64_t vodCount = -1;
    // The guide URL to record; none keeps the working copy's own.
    std::optional<QString> epgUrl{};
    // Time spent writing the live database (0 when the stage wrote none).
    int64_t liveDbMs = 0;
    // The media-server live fetch of this sync (none for other kinds). It travels with the
    // result so that two concurrent syncs never read each other's outcome.
    std::optional<bool> mediaServerLiveFetchOk{};
};

// One running sync. The stages update the working copy and the phase label in place.
struct SourceSyncRun {
    QString sourceId{};
    QString reason{QStringLiteral("unspecified")};
    bool blockUi = false;
    bool refreshVod = false;
    int idleGeneration = 0;                 // as of the start; an opportunistic sync gives up when it changed
    QString phase{QStringLiteral("start")}; // for failure logs and traces
    IptvSource working{IptvSource::Fields{}}; // the record the sync stores at the end
};

} // namespace zelv
