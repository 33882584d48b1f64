// BetaSeries: the shows being watched and not started as shelves, the statuses of all four member
// lists, and the relink of both shelves. Nothing goes back to BetaSeries.

#include "library/trackers/trackers_theme.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/background/background_action_queue.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/tracker_status_store.h"
#include "models/trackers/tracker_list_shells.h"
#include "services/trackers/betaseries/betaseries_client.h"
#include "services/trackers/import/tracker_log.h"
#include "storage/stores/library_store.h"

namespace zelv {

namespace {

// Turns one read of the BetaSeries lists into stored shelves, merged statuses and applied
// progress. betaseriesBody resolves the watching list first and hands the result to the plan
// list's matching, then saves, merges and stamps the time. It ends by starting a relink, which
// goes through the background queue and repeats the matching on the stored shelves in the same
// order. The shelves live in state(), shared by the sync, the relink job and the tap lookup. Code
// that resumes after a wait checks the liveness token before it touches members again.
std::shared_ptr<BetaseriesClient> betaseriesClient(const LibraryProvider& lib) {
    return std::dynamic_pointer_cast<BetaseriesClient>(lib.clients().betaseries);
}

} // namespace

// Failures leave as a ZelvError for the caller, while a library that went away ends the run
// quietly. Nothing is written before the lists have been read with outcome ok.
QCoro::Task<> TrackersTheme::betaseriesBody(bool force) {
    Q_UNUSED(force);
    const std::shared_ptr<BetaseriesClient> client = betaseriesClient(m_lib);
    if (!client) throw ZelvError(TrackerAccounts::syncMissingMessage(TrackerAccount::betaseries));
    const LivenessToken alive = m_lib.livenessToken();
    const BetaseriesListsRead read = co_await client->getUserLists(state().betaseries);
    if (!alive) co_return;
    // One list that failed fails the run: the shelves and statuses stay as stored.
    const TrackerReadOutcome outcome = read.outcome();
    // Tested before the general failure because only this outcome also marks the account as
    // refused; the test below would throw without that mark.
    if (outcome == TrackerReadOutcome::refusedToken) {
        markRefused(TrackerAccount::betaseries);
        throw ZelvError(QStringLiteral("BetaSeries refused the sign-in"));
    }
    if (outcome != TrackerReadOutcome::ok)
        throw ZelvError(u"BetaSeries lists could not be read" +
                        (read.error.isEmpty() ? QString() : u": " + read.error));
    // Gives the loop a turn between the read and the matching. The library may go away in that
    // turn, hence the check after it.
    co_await FrameScheduler::current().yieldLoop({.label = QStringLiteral("betaseries-lists")});
    if (!alive) co_return;
    setTrackerSyncPhase(TrackerSyncPhase::matching);
    const QList<MediaItem> watching =
        co_await resolveBetaseriesWatchingItemsAsync(read.lists.current, trackerMatchPools());
    if (!alive) co_return;
    // A show not started may be one the watching shelf just linked.
    const QList<MediaItem> plan =
        co_await resolveBetaseriesPlanItemsAsync(read.lists.notStarted, poolsWith(watching));
    if (!alive) co_return;
    // Both shelves change with no suspension between them, so no other code on the loop sees the
    // new watching shelf beside the old plan.
    state().betaseriesWatching = watching;
    state().betaseriesPlan = plan;
    co_await m_lib.store().saveBetaseriesWatching(watching);
    if (!alive) co_return;
    co_await m_lib.store().saveBetaseriesPlan(plan);
    if (!alive) co_return;
    TrackerLog::shelf(QStringLiteral("betaseries"), QStringLiteral("watching"), watching.size());
    TrackerLog::shelf(QStringLiteral("betaseries"), QStringLiteral("plan"), plan.size());

    setTrackerSyncPhase(TrackerSyncPhase::merging);
    const QList<TrackerStatusEntry> entries = read.lists.toStatusEntries();
    co_await saveStatuses(mergeTrackerStatuses(state().statuses, entries, QStringLiteral("betaseries")));
    if (!alive) co_return;
    IndexPtr index = co_await ensureTrackerMatchIndex();
    if (!alive) co_return;
    {
        // The braces end the quiet scope before the time is stamped and the listeners are told
        // below.
        LibraryCore::QuietScope quiet(m_lib);
        co_await applyTrackerProgressEntries(entries, index, QStringLiteral("betaseries"), true, true);
        if (!alive) co_return;
    }
    const DateTime now = m_ctx.clock.now();
    // Stamped only after shelves, statuses and progress are through: a run that throws or stops
    // earlier keeps the previous time.
    state().betaseriesLastSyncAt = now;
    co_await m_lib.store().saveBetaseriesLastSyncAt(now);
    if (!alive) co_return;
    m_lib.home().recommendations().clearRecommendationsCache();
    m_lib.notifyListenersAfterIdle();
    // Started on the task scope and not awaited, so the sync ends without waiting for the relink's
    // turn in the queue.
    m_lib.taskScope().start(relinkBetaseriesShelves());
}

QCoro::Task<> TrackersTheme::relinkBetaseriesShelves() {
    const LivenessToken alive = m_lib.livenessToken();
    co_await m_ctx.backgroundQueue.enqueue([this] { return relinkBetaseriesJob(); },
                                           QStringLiteral("betaseries-relink"), BackgroundPriority::normal,
                                           alive);
}

// Matches the stored shelves again without reading BetaSeries. Each shelf is saved and announced
// on its own, and an empty one is passed over, so an empty watching shelf does not keep the plan
// from being relinked.
QCoro::Task<> TrackersTheme::relinkBetaseriesJob() {
    const LivenessToken alive = m_lib.livenessToken();
    if (m_disposed) co_return;
    if (!state().betaseriesWatching.isEmpty()) {
        const ItemList before = std::make_shared<const QList<MediaItem>>(state().betaseriesWatching);
        const ItemList relinked = co_await relinkBetaseriesWatchingItemsAsync(before, trackerMatchPools());
        if (!alive || m_disposed) co_return;
        // The first test compares pointers: getting the same list object back means nothing was
        // relinked. The second compares with the shelf as it is now, not with the snapshot,
        // because a sync may have replaced it during the wait.
        if (relinked != before && watchingShelfChanged(state().betaseriesWatching, *relinked)) {
            state().betaseriesWatching = *relinked;
            co_await m_lib.store().saveBetaseriesWatching(*relinked);
            if (!alive || m_disposed) co_return;
            m_lib.notifyListeners();
        }
    }
    if (!state().betaseriesPlan.isEmpty()) {
        const ItemList before = std::make_shared<const QList<MediaItem>>(state().betaseriesPlan);
        // Runs after the watching part so that its pools hold the links just made there, the same
        // order as in betaseriesBody.
        const ItemList relinked =
            co_await relinkBetaseriesPlanItemsAsync(before, poolsWith(state().betaseriesWatching));
        if (!alive || m_disposed) co_return;
        if (relinked != before && watchingShelfChanged(state().betaseriesPlan, *relinked)) {
            state().betaseriesPlan = *relinked;
            co_await m_lib.store().saveBetaseriesPlan(*relinked);
            if (!alive || m_disposed) co_return;
            m_lib.notifyListeners();
        }
    }
}

// Finds the local title for a tapped shelf entry at the moment of the tap. An item that is no
// BetaSeries shell comes back unchanged; for a shell the result may be empty, which the caller
// must handle.
std::optional<MediaItem> TrackersTheme::resolveBetaseriesTap(const MediaItem& item) const {
    if (!isBetaseriesWatchingShell(item) && !isBetaseriesPlanShell(item)) return item;
    QList<MediaItem> vod;
    for (const MediaItem& v : m_lib.vod().store().vodStreamCache())
        vod.append(v);
    return matchSimklIdsToLocal({.tmdb = item.tmdbId(), .imdb = item.imdbId(), .tvdb = item.tvdbId()},
                                m_lib.catalog(), m_lib.history().history(), m_lib.watchlist(), item.title(),
                                item.year(), vod);
}

} // namespace zelv
