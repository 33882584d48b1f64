#pragma once

// The follow-ons of a source sync that belong to other themes (guide, live index, on-demand
// fetch and warm-up, trackers, downloads). The sync calls what is set and skips what is not, so
// a library without those themes still syncs; their owners fill these in when they are wired.

#include "base/zelv_error.h"
#include "models/iptv_source.h"
#include "storage/live/live_channel_db_rows.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace zelv {

// A write of a sync for a source that was removed meanwhile: nothing of it stays written, and
// the sync ends without storing its record.
class SourceRemovedDuringSync : public ZelvError {
public:
    SourceRemovedDuringSync() : ZelvError(QStringLiteral("Source not found")) {}
};

// What one sync measured, for its log lines and trace.
struct SourceSyncTimings {
    int64_t fetchMs = 0;
    int64_t liveDbMs = 0;
    int64_t saveMs = 0;
    bool catalogTouched = false;
};

struct SourceSyncHooks {
    // Guide: whether the source feeds the merged guide (unset: its own rule with its guide URL),
    // the feed URLs already loaded, whether programmes were applied, the merged feed URLs, and
    // the reload of one source's guide (started, not awaited).
    std::function<bool(const IptvSource&)> contributesMergedXmltv{};
    std::function<QSet<QString>()> epgWarmFeedUrls{};
    std::function<bool()> epgHasAppliedPrograms{};
    std::function<QStringList()> collectMergedEpgUrls{};
    std::function<void(const QString& sourceId, const QString& reason)> scheduleEpgReloadForSource{};

    // Live: the guide display names and preferred qualities the live writers take, and the
    // in-memory index rebuild after a sync while the live database is off.
    std::function<LiveEpgDisplayNames()> epgDisplayNames{};
    std::function<LivePreferredQualities()> preferredLiveQualities{};
    std::function<void(std::chrono::milliseconds delay)> ensureLiveIndex{};

    // On demand: the forced fetch after a manual sync, the idle warm-up, the group-index abort
    // flag and the index work after a plan was applied.
    std::function<QCoro::Task<>(IptvSource)> prefetchXtreamOnDemand{};
    std::function<QCoro::Task<>(IptvSource)> prefetchStalkerOnDemand{};
    std::function<void(const QString& reason)> scheduleIdleVodWarm{};
    std::function<void()> clearVodGroupIndexAbort{};
    std::function<void(const QString& sourceId)> onVodPlanApplied{};

    // Trackers and downloads.
    std::function<void(const QString& reason)> scheduleTrackerRelinkOnCatalogGrowth{};
    std::function<void(const QString& sourceId)> refreshWatchlistSeriesDownloads{};
};

} // namespace zelv
