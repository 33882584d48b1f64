// Serializd: the two shelves, the statuses of all five lists and the relink of both shelves.

#include "library/trackers/trackers_theme.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/network/network_errors.h"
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
#include "services/trackers/import/tracker_log.h"
#include "services/trackers/serializd/serializd_client.h"
#include "storage/stores/library_store.h"

namespace zelv {

namespace {

// Syncs the Serializd lists into two shelves and statuses, and sends watched episodes to the
// account's log. serializdBody reads, matches, saves and merges, then starts a relink and a flush
// of waiting episodes. On the sending side, maybeScrobbleSerializd filters playback reports and
// starts sendSerializd, which puts an episode it could not log into m_pendingSerializd. That queue
// holds an episode once and is saved after changes; flushPendingSerializdScrobbles sends it later
// and removes what got through. Both sides share the credentials in state() and the account's run
// state, whose expired mark stops sending.
std::shared_ptr<SerializdClient> serializdClient(const LibraryProvider& lib) {
    return std::dynamic_pointer_cast<SerializdClient>(lib.clients().serializd);
}

} // namespace

// Gives the match pools with more on-demand titles added, so one shelf can link to what another
// just resolved. The pool list is shared and const, so it is copied first: 2000 titles and 3 extra
// give a new list of 2003, while other holders keep theirs. A pool without a list counts as empty.
TrackerMatchPools TrackersTheme::poolsWith(const QList<MediaItem>& extra) const {
    TrackerMatchPools pools = trackerMatchPools();
    if (extra.isEmpty()) return pools;
    QList<MediaItem> vod = pools.vodItems ? *pools.vodItems : QList<MediaItem>();
    vod.append(extra);
    pools.vodItems = std::make_shared<const QList<MediaItem>>(std::move(vod));
    return pools;
}

// Throws when the client is missing or the lists cannot be read, before any shelf is touched. The
// watching shelf is resolved first because its result widens the pools for the watchlist.
QCoro::Task<> TrackersTheme::serializdBody(bool force) {
    Q_UNUSED(force);
    const std::shared_ptr<SerializdClient> client = serializdClient(m_lib);
    if (!client) throw ZelvError(TrackerAccounts::syncMissingMessage(TrackerAccount::serializd));
    const LivenessToken alive = m_lib.livenessToken();
    const SerializdListsRead read = co_await client->getUserLists(state().serializd);
    if (!alive) co_return;
    // Comes before the general failure test, since only a refused sign-in marks the account.
    if (read.outcome == TrackerReadOutcome::refusedToken) {
        markRefused(TrackerAccount::serializd);
        throw ZelvError(QStringLiteral("Serializd refused the sign-in"));
    }
    if (read.outcome != TrackerReadOutcome::ok)
        throw ZelvError(u"Serializd lists could not be read" +
                        (read.error.isEmpty() ? QString() : u": " + read.error));
    // The service's user name is taken over, so the card shows the one the account has now.
    const QString name = read.lists.username.value_or(QString()).trimmed();
    // A missing or blank name never overwrites the stored one, and an unchanged one costs no save.
    // The name is trimmed first: "user1 " against a stored "user1" changes nothing.
    if (!name.isEmpty() && name != state().serializd.username().value_or(QString())) {
        const SerializdCredentials renamed = state().serializd.copyWith({.username = name});
        state().serializd = renamed;
        co_await m_lib.store().saveSerializd(renamed);
        if (!alive) co_return;
    }
    co_await FrameScheduler::current().yieldLoop({.label = QStringLiteral("serializd-lists")});
    if (!alive) co_return;
    setTrackerSyncPhase(TrackerSyncPhase::matching);
    const QList<MediaItem> watching = co_await resolveSerializdWatchingItemsAsync(
        read.lists.currentlyWatching, trackerMatchPools(), m_ctx.timers);
    if (!alive) co_return;
    // A watchlist entry may stand for a show the watching shelf just linked.
    const QList<MediaItem> watchlist =
        co_await resolveSerializdWatchlistItemsAsync(read.lists.watchlist, poolsWith(watching), m_ctx.timers);
    if (!alive) co_return;
    // Set together with no wait between, so other code on the loop never sees one new and one old
    // shelf. The saves, which do wait, come after.
    state().serializdWatching = watching;
    state().serializdWatchlist = watchlist;
    co_await m_lib.store().saveSerializdWatching(watching);
    if (!alive) co_return;
    co_await m_lib.store().saveSerializdWatchlist(watchlist);
    if (!alive) co_return;
    TrackerLog::shelf(QStringLiteral("serializd"), QStringLiteral("watching"), watching.size());
    TrackerLog::shelf(QStringLiteral("serializd"), QStringLiteral("watchlist"), watchlist.size());

    setTrackerSyncPhase(TrackerSyncPhase::merging);
    const QList<TrackerStatusEntry> entries = read.lists.toStatusEntries();
    co_await saveStatuses(mergeTrackerStatuses(state().statuses, entries, QStringLiteral("serializd")));
    if (!alive) co_return;
    IndexPtr index = co_await ensureTrackerMatchIndex();
    if (!alive) co_return;
    {
        // Quiet only while progress is applied; the scope must end before the listeners are told
        // below.
        LibraryCore::QuietScope quiet(m_lib);
        co_await applyTrackerProgressEntries(entries, index, QStringLiteral("serializd"), true, true);
        if (!alive) co_return;
    }
    const DateTime now = m_ctx.clock.now();
    // The time is set only when all the steps before it went through, so an interrupted sync does
    // not pass for a finished one.
    state().serializdLastSyncAt = now;
    co_await m_lib.store().saveSerializdLastSyncAt(now);
    if (!alive) co_return;
    m_lib.home().recommendations().clearRecommendationsCache();
    m_lib.notifyListenersAfterIdle();
    m_lib.taskScope().start(relinkSerializdShelves());
    // The sign-in has just worked, which makes this a good moment for episodes that are still
    // waiting. Neither task is awaited, so the sync's end depends on neither.
    m_lib.taskScope().start(flushPendingSerializdScrobbles());
}

QCoro::Task<> TrackersTheme::relinkSerializdShelves() {
    const LivenessToken alive = m_lib.livenessToken();
    co_await m_ctx.backgroundQueue.enqueue([this] { return relinkSerializdJob(); },
                                           QStringLiteral("serializd-relink"), BackgroundPriority::normal,
                                           alive);
}

// The matching runs here without a wait, so the shelf cannot change between snapshot and
// comparison, and the liveness check is needed only after the saves. If the matching becomes
// awaited, a check has to follow it too.
QCoro::Task<> TrackersTheme::relinkSerializdJob() {
    const LivenessToken alive = m_lib.livenessToken();
    if (m_disposed) co_return;
    if (!state().serializdWatching.isEmpty()) {
        const ItemList before = std::make_shared<const QList<MediaItem>>(state().serializdWatching);
        const ItemList relinked = relinkSerializdShelf(before, trackerMatchPools(), isSerializdWatchingShell,
                                                       shelf_tags::serializdWatching);
        // Getting the same list object back means no entry was relinked; a new list is saved only
        // if it differs from the shelf.
        if (relinked != before && watchingShelfChanged(state().serializdWatching, *relinked)) {
            state().serializdWatching = *relinked;
            co_await m_lib.store().saveSerializdWatching(*relinked);
            if (!alive || m_disposed) co_return;
            m_lib.notifyListeners();
        }
    }
    if (!state().serializdWatchlist.isEmpty()) {
        const ItemList before = std::make_shared<const QList<MediaItem>>(state().serializdWatchlist);
        // Uses the watching shelf as the step above left it, so a show linked there can serve a
        // watchlist entry in the same job.
        const ItemList relinked =
            relinkSerializdShelf(before, poolsWith(state().serializdWatching), isSerializdWatchlistShell,
                                 shelf_tags::serializdWatchlist);
        if (relinked != before && watchingShelfChanged(state().serializdWatchlist, *relinked)) {
            state().serializdWatchlist = *relinked;
            co_await m_lib.store().saveSerializdWatchlist(*relinked);
            if (!alive || m_disposed) co_return;
            m_lib.notifyListeners();
        }
    }
}

// Only the TMDB id, the title and the year are there to match by. Items that are no Serializd
// shell come back unchanged, and for a shell the result may be empty.
std::optional<MediaItem> TrackersTheme::resolveSerializdTap(const MediaItem& item) const {
    if (!isSerializdWatchingShell(item) && !isSerializdWatchlistShell(item)) return item;
    QList<MediaItem> vod;
    for (const MediaItem& v : m_lib.vod().store().vodStreamCache())
        vod.append(v);
    return matchSimklIdsToLocal({.tmdb = item.tmdbId()}, m_lib.catalog(), m_lib.history().history(),
                                m_lib.watchlist(), item.title(), item.year(), vod);
}

// ---- episode logs ----

void TrackersTheme::maybeScrobbleSerializd(const MediaItem& item, bool force) {
    if (m_disposed) return;
    const bool signedIn = state().serializd.isAuthenticated();
    const bool enabled = m_lib.metadataSettings().serializdScrobbleEnabled();
    const bool scrobblable = item.kind() != MediaKind::live && item.kind() != MediaKind::catchup;
    const QString id = TrackerLog::mediaId(item.tmdbId());
    if (!signedIn || !enabled || !scrobblable) {
        // Skips are normally silent. One is logged only for a forced report from a signed-in
        // account with the setting off, so ordinary playback reports do not fill the log.
        if (force && signedIn && !enabled && scrobblable)
            TrackerLog::scrobble(QStringLiteral("serializd"), QStringLiteral("skip"), item.title(),
                                 {.id = id,
                                  .season = item.seasonNumber(),
                                  .episode = item.episodeNumber(),
                                  .detail = QStringLiteral("reason=disabled")});
        return;
    }
    // Holds for forced reports too: at a progress of 0.85 nothing is sent, at 0.95 the episode
    // goes on.
    if (item.progress() < 0.9) return;
    // A missing number becomes 0, so the single test below catches absent, zero and negative
    // values alike. An episode of season 0 is therefore left out as well.
    const int64_t show = item.tmdbId().value_or(0);
    const int64_t season = item.seasonNumber().value_or(0);
    const int64_t episode = item.episodeNumber().value_or(0);
    // Films and episodes without their numbers are never sent.
    if (show < 1 || season < 1 || episode < 1) {
        TrackerLog::scrobble(QStringLiteral("serializd"), QStringLiteral("skip"), item.title(),
                             {.detail = QStringLiteral("reason=no-ids")});
        return;
    }
    // The separators keep different episodes apart: show 5, season 1, episode 12 gives "5:1:12",
    // and season 11, episode 2 gives "5:11:2". Without them both would read "5112".
    const QString key =
        QString::number(show) + u':' + QString::number(season) + u':' + QString::number(episode);
    const DateTime now = m_ctx.clock.now();
    // Playback may report the same episode many times near its end. Only the last key is
    // remembered, so an episode goes out again at once if another came between, and force passes
    // in any case. The window is in seconds and the clock in microseconds, hence the factor: 60
    // seconds would be 60000000.
    if (!force && key == m_lastSerializdKey && m_lastSerializdAt &&
        now.micros() - m_lastSerializdAt->micros() < kSerializdRepeatSeconds * 1000000)
        return;
    // Taken before any answer: a failed attempt holds repeats back as well.
    m_lastSerializdKey = key;
    m_lastSerializdAt = now;
    m_lib.taskScope().start(sendSerializd(item.title(), show, season, episode));
}

// Sends one episode and queues it whenever it was not logged; only a library that went away ends
// the task with neither. The arguments are taken by value because the task is started and left to
// run, after the caller's item may be gone.
QCoro::Task<> TrackersTheme::sendSerializd(QString title, int64_t showId, int64_t season, int64_t episode) {
    const LivenessToken alive = m_lib.livenessToken();
    const TrackerScrobbleParts parts{
        .id = u"tmdb:" + QString::number(showId), .season = season, .episode = episode};
    // Captures by reference, which holds because the frame of this coroutine owns everything
    // captured and each call is awaited before it ends. The queue time is taken at the call and
    // later tells this entry from a newer one for the same episode.
    const auto queue = [&](std::optional<int64_t> seasonId) {
        return queueSerializdScrobble(PendingSerializdScrobble({.showId = showId,
                                                                .seasonNumber = season,
                                                                .episodeNumber = episode,
                                                                .title = title,
                                                                .seasonId = seasonId,
                                                                .queuedAt = m_ctx.clock.now()}));
    };
    const std::shared_ptr<SerializdClient> client = serializdClient(m_lib);
    // Stays empty unless the season id became known, in which case a later flush can skip looking
    // it up.
    std::optional<int64_t> queueWith;
    // A catch block may not contain co_await, so a failure is only noted there and the queuing
    // happens after the try block.
    bool failed = false;
    // A refused token waits for a new sign-in: the episode is kept, not sent.
    if (run(TrackerAccount::serializd).expired) {
        TrackerScrobbleParts p = parts;
        p.detail = QStringLiteral("reason=sign-in-expired");
        TrackerLog::scrobble(QStringLiteral("serializd"), QStringLiteral("queued"), title, p);
        co_await queue(std::nullopt);
        co_return;
    }
    try {
        // Thrown inside the try block on purpose of the flow below: a missing client ends in the
        // queue like any other failure.
        if (!client) throw ZelvError(TrackerAccounts::syncMissingMessage(TrackerAccount::serializd));
        const std::optional<int64_t> seasonId = co_await client->resolveSeasonId(showId, season);
        if (!alive) co_return;
        // No answer for the season is not an error; the episode is queued without the id and the
        // flush asks for it again.
        if (!seasonId) {
            TrackerScrobbleParts p = parts;
            p.detail = QStringLiteral("reason=no-season-id");
            TrackerLog::scrobble(QStringLiteral("serializd"), QStringLiteral("queued"), title, p);
            co_await queue(std::nullopt);
            co_return;
        }
        const TrackerReadOutcome logged =
            co_await client->logEpisodesOutcome(state().serializd, showId, *seasonId, {episode});
        if (!alive) co_return;
        if (logged == TrackerReadOutcome::ok) {
            TrackerLog::scrobble(QStringLiteral("serializd"), QStringLiteral("success"), title, parts);
            co_return;
        }
        if (logged == TrackerReadOutcome::refusedToken) markRefused(TrackerAccount::serializd);
        // Refused: the season id is known and kept with the entry.
        queueWith = seasonId;
        failed = true;
    } catch (const std::exception& e) {
        // The exception may have arrived after a wait, so the library can be gone here as well.
        if (!alive) co_return;
        logW(TrackerLog::kTag, u"serializd episode log failed: " + errorText(e));
        failed = true;
    }
    if (!failed) co_return;
    TrackerScrobbleParts p = parts;
    p.detail = QStringLiteral("queued");
    TrackerLog::scrobble(QStringLiteral("serializd"), QStringLiteral("fail"), title, p);
    co_await queue(queueWith);
}

namespace {

// Show, season and episode decide; title, season id and queue time do not. This is the test that
// keeps the queue to one entry per episode.
bool sameEpisode(const PendingSerializdScrobble& a, const PendingSerializdScrobble& b) {
    return a.showId() == b.showId() && a.seasonNumber() == b.seasonNumber() &&
           a.episodeNumber() == b.episodeNumber();
}

// Stricter than sameEpisode: the queue time must agree too, or be missing in both. An episode
// queued at 10:00 and replaced at 10:05 is the same episode but not the same entry, so sending the
// first does not remove the second.
bool sameEntry(const PendingSerializdScrobble& a, const PendingSerializdScrobble& b) {
    return sameEpisode(a, b) && a.queuedAt().has_value() == b.queuedAt().has_value() &&
           (!a.queuedAt() || a.queuedAt()->micros() == b.queuedAt()->micros());
}

} // namespace

// Joins the stored queue with what was queued before it was loaded; for an episode in both, the
// entry in memory wins. Restored A, B and in memory a newer B and C give A, newer B, C. Anything
// that can be sent is then tried right away.
void TrackersTheme::restorePendingSerializd(QList<PendingSerializdScrobble> queue) {
    // Entries queued before the restore stay after the restored ones, each episode once.
    for (const PendingSerializdScrobble& p : std::as_const(m_pendingSerializd)) {
        queue.removeIf([&](const PendingSerializdScrobble& q) { return sameEpisode(p, q); });
        queue.append(p);
    }
    m_pendingSerializd = queue;
    m_lib.taskScope().start(flushPendingSerializdScrobbles());
}

// Puts an episode into the queue and saves the whole queue. An entry for the same episode is
// replaced where it stands, so it keeps its place.
QCoro::Task<> TrackersTheme::queueSerializdScrobble(PendingSerializdScrobble entry) {
    bool replaced = false;
    for (PendingSerializdScrobble& p : m_pendingSerializd) {
        if (!sameEpisode(p, entry)) continue;
        p = entry;
        replaced = true;
        break;
    }
    if (!replaced) {
        m_pendingSerializd.append(std::move(entry));
        // Only an added entry can push the queue over its limit, and the oldest go first. With a
        // limit of 3, A, B, C and a new D leave B, C, D.
        while (m_pendingSerializd.size() > kScrobbleQueueLimit)
            m_pendingSerializd.removeFirst();
    }
    co_await m_lib.store().savePendingSerializdScrobbles(m_pendingSerializd);
}

// Does nothing while another flush runs, the setting is off, the account is signed out or its
// sign-in has expired; the queue simply waits for the next call. No suspension lies between the
// test and setting the flag, so two flushes cannot overlap.
QCoro::Task<> TrackersTheme::flushPendingSerializdScrobbles() {
    const std::shared_ptr<SerializdClient> client = serializdClient(m_lib);
    if (m_disposed || m_serializdFlushing || m_pendingSerializd.isEmpty() || !client ||
        !state().serializd.isAuthenticated() || !m_lib.metadataSettings().serializdScrobbleEnabled() ||
        run(TrackerAccount::serializd).expired)
        co_return;
    const LivenessToken alive = m_lib.livenessToken();
    m_serializdFlushing = true;
    // Works on a copy, because entries may be added or replaced during the waits, which would
    // upset a loop over the member itself.
    const QList<PendingSerializdScrobble> batch = m_pendingSerializd;
    QList<PendingSerializdScrobble> sent;
    int stayed = 0;
    bool refused = false;
    try {
        for (const PendingSerializdScrobble& p : batch) {
            // Stays false when the season id is not found or a call throws, so the entry counts as
            // kept.
            bool ok = false;
            try {
                std::optional<int64_t> seasonId = p.seasonId();
                // An id found here is used for this attempt only and is not written back to the
                // queued entry.
                if (!seasonId) seasonId = co_await client->resolveSeasonId(p.showId(), p.seasonNumber());
                if (!alive) co_return;
                if (seasonId) {
                    const TrackerReadOutcome outcome = co_await client->logEpisodesOutcome(
                        state().serializd, p.showId(), *seasonId, {p.episodeNumber()});
                    if (!alive) co_return;
                    ok = outcome == TrackerReadOutcome::ok;
                    // The rest stays queued until the account is signed in again.
                    if (outcome == TrackerReadOutcome::refusedToken) {
                        markRefused(TrackerAccount::serializd);
                        refused = true;
                    }
                }
                if (!alive) co_return;
            } catch (const std::exception& e) {
                if (!alive) co_return;
                // Caught for each entry, so one failed episode does not stop the ones after it.
                logW(TrackerLog::kTag, u"serializd queued episode log failed, kept: " + errorText(e));
            }
            if (ok)
                sent.append(p);
            else
                ++stayed;
            // Entries after a refusal are not tried and not counted as stayed. Five entries with
            // the third refused and the first two sent give 2 sent and 1 stayed, with three left
            // in the queue.
            if (refused) break;
        }
        // Exactly what was sent goes: entries queued or replaced meanwhile stay.
        m_pendingSerializd.removeIf([&](const PendingSerializdScrobble& p) {
            for (const PendingSerializdScrobble& s : std::as_const(sent))
                if (sameEntry(s, p)) return true;
            return false;
        });
        co_await m_lib.store().savePendingSerializdScrobbles(m_pendingSerializd);
        if (!alive) co_return;
        if (!sent.isEmpty() || stayed > 0)
            TrackerLog::scrobbleFlush(QStringLiteral("serializd"), stayed, sent.size());
    } catch (...) {
        // Without this reset an exception, such as one from the save, would leave the flag set and
        // block later flushes. The member is touched only while the library lives, and the
        // exception still goes on to the caller.
        if (alive) m_serializdFlushing = false;
        throw;
    }
    m_serializdFlushing = false;
}

} // namespace zelv
