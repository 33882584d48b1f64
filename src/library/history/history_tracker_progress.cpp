// A loaded series meets its stored tracker status.

#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/startup/startup_theme.h"
#include "models/tracker_status_store.h"
#include "services/metadata/local_recommender.h"
#include "services/trackers/import/tracker_log.h"
#include "services/trackers/import/tracker_progress_merger.h"

namespace zelv {

namespace {

// A series in one of these states gets no episode marks from its tracker, whatever progress the
// entry carries. A status not listed here lets the merge go on.
bool skipsEpisodeProgress(TrackerStatusKind s) {
    return s == TrackerStatusKind::dropped || s == TrackerStatusKind::hold ||
           s == TrackerStatusKind::planToWatch || s == TrackerStatusKind::watchlist;
}

} // namespace

// Finds the marks under the same key that applyInboundTrackerEpisodeProgress files them with. A
// series that has not been merged yet gives false.
bool HistoryTheme::isTrackerWatchedEpisode(const MediaItem& series, const QString& episodeId) const {
    const auto it = m_trackerWatched.constFind(TrackerProgressMerger::seriesKey(series));
    return it != m_trackerWatched.cend() && it->ids.contains(episodeId);
}

bool HistoryTheme::isTrackerWatchedEntry(const MediaItem& entry) const {
    if (m_trackerWatched.isEmpty() || !entry.isEpisode()) return false;
    // Three ways to match, from exact to loose: the entry's id, its trimmed stream id, then the
    // pair of season and episode. The pair still finds an episode whose entry carries other ids,
    // but needs both numbers.
    const auto marked = [&entry](const TrackerMarks& m) {
        if (m.ids.contains(entry.id())) return true;
        if (const std::optional<QString>& stream = entry.streamId();
            stream && m.ids.contains(stream->trimmed()))
            return true;
        return entry.seasonNumber() && entry.episodeNumber() &&
               m.numbers.contains({*entry.seasonNumber(), *entry.episodeNumber()});
    };
    const QString seriesId = entry.seriesId().value_or(QString()).trimmed();
    // Once the series id finds marks, they alone decide, even when the answer is no. The scan
    // below is for entries with a blank or unknown series id, and there the first series that
    // claims the entry decides.
    if (const auto it = m_trackerWatched.constFind(seriesId);
        !seriesId.isEmpty() && it != m_trackerWatched.cend())
        return marked(*it);
    for (const TrackerMarks& m : m_trackerWatched)
        if (historyBelongsToSeries(entry, m.series)) return marked(m);
    return false;
}

// The limit is 2 percent, inclusive: a marked entry at 0.01 is stale, one at 0.30 stays because
// playback has really begun.
bool HistoryTheme::isStaleUpNext(const MediaItem& entry) const {
    return entry.progress() <= 0.02 && isTrackerWatchedEntry(entry);
}

QSet<QString> HistoryTheme::trackerFinishedKeys() const {
    QSet<QString> keys;
    // A series is finished when as many ids are marked as it has episodes: 10 of 10 counts, 9 of
    // 10 does not. Without the check for zero, a record with no episodes would pass as 0 of 0.
    for (const TrackerMarks& m : m_trackerWatched)
        if (m.episodes > 0 && m.ids.size() >= m.episodes)
            keys.insert(LocalRecommender::tasteIdentityKey(m.series));
    return keys;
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
    // The early returns all lie above this line. One added between here and leaveQuietSilently
    // would leave the library quiet.
    m_lib.enterQuiet();
    TrackerProgressMergeResult result;
    // Applied only over the lists it was computed from; a change in between computes it again.
    for (int attempt = 0;; ++attempt) {
        // Holding this pointer keeps the old list alive, so the comparison after the merge tells
        // by identity whether another list was installed. The stamp does the same for the
        // catalogue.
        const HistoryList history = m_history;
        const QList<MediaItem> catalogItems = m_lib.catalog();
        const int64_t catalogStamp = m_lib.catalogStamp();
        const ItemList catalog = std::make_shared<const QList<MediaItem>>(catalogItems);
        result =
            TrackerProgressMerger::applySeriesEpisodes(catalog, *entry, refs, history, series, m_ctx.clock);
        // Attempts run from 0 to 3, so the merge is computed four times at most, and the fourth
        // result is taken as it is.
        if ((m_history == history && m_lib.catalogStamp() == catalogStamp) || attempt >= 3) break;
    }
    TrackerLog::mergeResult(entry->source(), result, 1);
    // The count covers the loaded episodes, watched or not; trackerFinishedKeys compares the
    // marked ids with it.
    TrackerMarks marks{.series = series, .episodes = refs.size()};
    for (const QString& id : std::as_const(result.watchedEpisodeIds))
        marks.ids.insert(id);
    for (const TrackerEpisodeRef& ref : std::as_const(refs))
        if (marks.ids.contains(ref.id)) marks.numbers.insert({ref.season, ref.episode});
    const QString key = TrackerProgressMerger::seriesKey(series);
    bool marksChanged = false;
    if (const auto it = m_trackerWatched.constFind(key); it == m_trackerWatched.cend() || !(*it == marks)) {
        // Worked out before the insert, which may invalidate the iterator. A first record without
        // watched episodes is stored silently, as nothing on screen differs: 12 episodes with none
        // watched raise no revision. A record that was there before counts as a change even when
        // it becomes empty.
        const bool shows = it != m_trackerWatched.cend() || !marks.ids.isEmpty();
        m_trackerWatched.insert(key, std::move(marks));
        if (shows) {
            marksChanged = true;
            ++m_trackerMarksRevision;
            invalidateContinueWatching();
        }
    }
    if (result.changed) {
        // Compares pointers, not contents: a result that carries the very list now held leaves the
        // history alone and saves a write.
        if (result.history.get() != m_history.get()) {
            installHistory(*result.history);
            invalidateContinueWatching();
            m_lib.schedulePersist(PersistTarget::history);
        }
        // QList shares its data between copies until one is modified, so equal data pointers mean
        // the catalogue was not touched.
        if (result.catalog && result.catalog->constData() != m_lib.catalog().constData()) {
            m_lib.setCatalog(*result.catalog);
            m_lib.schedulePersist(PersistTarget::catalog);
        }
        ++m_historyRevision;
    }
    m_lib.leaveQuietSilently();
    // New marks change what the shelves and the series page show, even over an unchanged history.
    if ((result.changed || marksChanged) && !m_disposed) m_lib.notifyListenersAfterIdle();
    co_return;
}

} // namespace zelv
