// A loaded series meets its stored tracker status.

#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/startup/startup_theme.h"
#include "models/tracker_status_store.h"
#include "services/trackers/import/tracker_log.h"
#include "services/trackers/import/tracker_progress_merger.h"

namespace zelv {

namespace {

bool skipsEpisodeProgress(TrackerStatusKind s) {
    return s == TrackerStatusKind::dropped || s == TrackerStatusKind::hold ||
           s == TrackerStatusKind::planToWatch || s == TrackerStatusKind::watchlist;
}

} // namespace

bool HistoryTheme::isTrackerWatchedEpisode(const MediaItem& series, const QString& episodeId) const {
    const auto it = m_trackerWatched.constFind(TrackerProgressMerger::seriesKey(series));
    return it != m_trackerWatched.cend() && it->contains(episodeId);
}

QCoro::Task<> HistoryTheme::applyInboundTrackerEpisodeProgress(MediaItem series, SeriesInfo info) {
    // Statuses that could not be read stay out of memory: nothing is found, nothing is pruned.
    const QList<TrackerStatusEntry>& statuses = m_lib.startup().sectionState().trackers.statuses;
    if (statuses.isEmpty() || info.seasons().isEmpty() || m_disposed) co_return;
    const TrackerStatusStore store(statuses);
    const std::optional<TrackerStatusEntry> entry =
        store.lookup(TrackerLookup{.anilistId = series.anilistId(),
                                   .tmdbId = series.tmdbId(),
                                   .imdbId = series.imdbId(),
                                   .tvdbId = series.tvdbId(),
                                   .simklId = series.simklId(),
                                   .title = series.title(),
                                   .year = series.year(),
                                   .isSeries = true});
    if (!entry || skipsEpisodeProgress(entry->status())) co_return;
    QList<TrackerEpisodeRef> refs;
    for (const SeriesSeason& season : info.seasons())
        for (const SeriesEpisode& ep : season.episodes())
            refs.append(TrackerEpisodeRef{.id = ep.id(),
                                          .season = ep.seasonNumber(),
                                          .episode = ep.episodeNumber(),
                                          .title = ep.title(),
                                          .playUrl = ep.playUrl().value_or(QString())});
    if (refs.isEmpty()) co_return;
    m_lib.enterQuiet();
    TrackerProgressMergeResult result;
    // Applied only over the lists it was computed from; a change in between computes it again.
    for (int attempt = 0;; ++attempt) {
        const HistoryList history = m_history;
        const QList<MediaItem> catalogItems = m_lib.catalog();
        const int64_t catalogStamp = m_lib.catalogStamp();
        const ItemList catalog = std::make_shared<const QList<MediaItem>>(catalogItems);
        result =
            TrackerProgressMerger::applySeriesEpisodes(catalog, *entry, refs, history, series, m_ctx.clock);
        if ((m_history == history && m_lib.catalogStamp() == catalogStamp) || attempt >= 3) break;
    }
    TrackerLog::mergeResult(entry->source(), result, 1);
    m_trackerWatched.insert(TrackerProgressMerger::seriesKey(series),
                            QSet<QString>(result.watchedEpisodeIds.begin(), result.watchedEpisodeIds.end()));
    if (result.changed) {
        if (result.history.get() != m_history.get()) {
            installHistory(*result.history);
            invalidateContinueWatching();
            m_lib.schedulePersist(PersistTarget::history);
        }
        if (result.catalog && result.catalog->constData() != m_lib.catalog().constData()) {
            m_lib.setCatalog(*result.catalog);
            m_lib.schedulePersist(PersistTarget::catalog);
        }
        ++m_historyRevision;
    }
    m_lib.leaveQuietSilently();
    if (result.changed && !m_disposed) m_lib.notifyListenersAfterIdle();
    co_return;
}

} // namespace zelv
