// Trakt: the watchlist shelf, dropped shows and paused positions over its last-activity stamps.

#include "library/trackers/trackers_theme.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/startup/startup_theme.h"
#include "models/tracker_status_store.h"
#include "services/trackers/import/tracker_import_mapper.h"
#include "services/trackers/import/tracker_log.h"
#include "services/trackers/trakt/trakt_client.h"
#include "storage/stores/library_store.h"

namespace zelv {

namespace {

std::shared_ptr<TraktClient> traktClient(const LibraryProvider& lib) {
    // The cast gives null when no client is set or it is of another type. The two users differ on
    // that: the sync body throws, the status merge returns quietly.
    return std::dynamic_pointer_cast<TraktClient>(lib.clients().trakt);
}

} // namespace

// Called after each Trakt read and before its outcome is judged, so a renewed record is kept even
// when the read that brought it is then treated as failed.
QCoro::Task<> TrackersTheme::saveRefreshedTrakt(std::optional<TraktCredentials> refreshed) {
    if (!refreshed) co_return;
    // The record a refresh produced replaces the stored one at once: its refresh token is single-use.
    state().trakt = *refreshed;
    co_await m_lib.store().saveTrakt(*refreshed);
}

// Reads the last-activity stamps first and then fetches just the lists whose stamp moved, or all
// of them when forced. The new stamps are stored at the very end, so a throw on the way leaves the
// old ones and the next run asks for the same lists again. After an await the liveness token is
// tested before members are touched, because the library may be gone by then.
QCoro::Task<> TrackersTheme::traktBody(bool force) {
    const std::shared_ptr<TraktClient> client = traktClient(m_lib);
    if (!client) throw ZelvError(TrackerAccounts::syncMissingMessage(TrackerAccount::trakt));
    const LivenessToken alive = m_lib.livenessToken();
    const TraktActivitiesRead read = co_await client->getLastActivities(state().trakt);
    if (!alive) co_return;
    co_await saveRefreshedTrakt(read.refreshed);
    if (!alive) co_return;
    if (read.outcome == TrackerReadOutcome::refusedToken) {
        markRefused(TrackerAccount::trakt);
        throw ZelvError(QStringLiteral("Trakt refused the sign-in"));
    }
    // An unreadable answer says nothing moved or not: the run fails and asks again next time.
    if (read.outcome != TrackerReadOutcome::ok || !read.activities)
        throw ZelvError(u"Trakt last activities could not be read" +
                        (read.error.isEmpty() ? QString() : u": " + read.error));
    // This refers to the live state, which is overwritten further down; the three comparisons are
    // therefore finished before the next await.
    const std::optional<TraktLastActivities>& previous = state().traktLastActivities;
    const TraktLastActivities& next = *read.activities;
    const bool watchlist = force || !next.watchlistUnchanged(previous);
    const bool playback = force || !next.playbackUnchanged(previous);
    const bool dropped = force || !next.droppedUnchanged(previous);
    if (watchlist) {
        const TraktClient::Watchlist list = co_await client->getWatchlist(state().trakt);
        if (!alive) co_return;
        co_await saveRefreshedTrakt(list.shows.refreshed ? list.shows.refreshed : list.movies.refreshed);
        if (!alive) co_return;
        // The mark needs no return of its own: a refused token is also not ok, so the next test
        // throws and the old shelf stays in place.
        if (list.outcome() == TrackerReadOutcome::refusedToken) markRefused(TrackerAccount::trakt);
        if (list.outcome() != TrackerReadOutcome::ok)
            throw ZelvError(QStringLiteral("Trakt watchlist could not be read"));
        // Lets the event loop take a turn between the download and the index and matching work.
        co_await FrameScheduler::current().yieldLoop({.label = QStringLiteral("trakt-watchlist")});
        if (!alive) co_return;
        IndexPtr index = co_await ensureTrackerMatchIndex();
        if (!alive) co_return;
        setTrackerSyncPhase(TrackerSyncPhase::matching);
        QList<MediaItem> shelf = co_await resolveTraktWatchlistItemsAsync(list.rows(), index);
        if (!alive) co_return;
        // The shelf is replaced as a whole, and only once the list was read and matched; memory
        // comes first, then the store, then the listeners.
        state().traktWatchlist = shelf;
        co_await m_lib.store().saveTraktWatchlist(shelf);
        if (!alive) co_return;
        TrackerLog::shelf(QStringLiteral("trakt"), QStringLiteral("watchlist"), shelf.size());
        m_lib.notifyListeners();
    }
    if (playback || dropped) {
        setTrackerSyncPhase(TrackerSyncPhase::merging);
        // Asked for again because the watchlist branch, which also obtains the index, may have
        // been skipped in this run.
        IndexPtr index = co_await ensureTrackerMatchIndex();
        if (!alive) co_return;
        co_await mergeTraktInboundStatuses(dropped, index, playback);
        if (!alive) co_return;
    }
    state().traktLastActivities = next;
    co_await m_lib.store().saveTraktLastActivities(next);
    if (!alive) co_return;
    // The sync time is taken after the stamps are saved, so it marks a completed run and a failed
    // one leaves it as it was.
    const DateTime now = m_ctx.clock.now();
    state().traktLastSyncAt = now;
    co_await m_lib.store().saveTraktLastSyncAt(now);
}

// Reads all requested lists before changing anything: if the paused positions fail after the
// dropped shows were read, the throw discards both and the stored statuses stay untouched.
QCoro::Task<> TrackersTheme::mergeTraktInboundStatuses(bool dropped, IndexPtr index, bool playback) {
    const std::shared_ptr<TraktClient> client = traktClient(m_lib);
    if (!client || !signedIn(TrackerAccount::trakt)) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    QList<TraktIdHit> droppedRows;
    QList<TraktPlayback> playbacks;
    if (dropped) {
        const TraktRows<TraktIdHit> r = co_await client->getDroppedShows(state().trakt);
        if (!alive) co_return;
        co_await saveRefreshedTrakt(r.refreshed);
        if (!alive) co_return;
        if (r.outcome == TrackerReadOutcome::refusedToken) markRefused(TrackerAccount::trakt);
        if (!r.ok()) throw ZelvError(QStringLiteral("Trakt dropped shows could not be read"));
        droppedRows = r.rows;
    }
    if (playback) {
        const TraktRows<TraktPlayback> r = co_await client->getPlaybacks(state().trakt);
        if (!alive) co_return;
        co_await saveRefreshedTrakt(r.refreshed);
        if (!alive) co_return;
        if (r.outcome == TrackerReadOutcome::refusedToken) markRefused(TrackerAccount::trakt);
        if (!r.ok()) throw ZelvError(QStringLiteral("Trakt paused positions could not be read"));
        playbacks = r.rows;
    }
    if (droppedRows.isEmpty() && playbacks.isEmpty()) co_return;
    const QList<TrackerStatusEntry> entries = TrackerImportMapper::fromTraktInbound(droppedRows, playbacks);
    QList<TrackerStatusEntry> merged;
    if (dropped) {
        // A copy, since the stored entries added below belong to the status merge alone. With
        // dropped set and playback not, it holds the dropped shows just read plus the stored Trakt
        // entries in the watching state.
        QList<TrackerStatusEntry> incoming = entries;
        // Paused positions of earlier runs were not asked again: they stay.
        if (!playback)
            for (const TrackerStatusEntry& e : std::as_const(state().statuses))
                if (e.source() == u"trakt" && e.status() == TrackerStatusKind::watching) incoming.append(e);
        merged = mergeTrackerStatuses(state().statuses, incoming, QStringLiteral("trakt"));
    } else {
        merged = mergeTrackerStatuses(state().statuses, entries);
    }
    co_await saveStatuses(std::move(merged));
    if (!alive) co_return;
    m_lib.noteSyncableChange();
    // The statuses are already saved here, so a failure while applying progress is only logged.
    // The caller then goes on to store its stamps and the run counts as done.
    try {
        // Passes this run's entries and not the merged list, so positions kept from earlier runs
        // are not applied a second time.
        co_await applyTrackerProgressEntries(entries, index, QStringLiteral("trakt"), true, false);
    } catch (const std::exception& e) {
        logW(TrackerLog::kTag, u"trakt progress merge failed: " + errorText(e));
    }
}

} // namespace zelv
