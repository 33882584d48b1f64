// SIMKL: the sync over its activity stamps, and the scrobbles with their persistent queue.

#include "library/trackers/trackers_theme.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "ingest/metadata/simkl_match_index.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "library/search/library_search.h"
#include "library/search/remote_search.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/tracker_status_store.h"
#include "models/trackers/tracker_list_shells.h"
#include "services/trackers/import/tracker_import_mapper.h"
#include "services/trackers/import/tracker_log.h"
#include "services/trackers/simkl/simkl_client.h"
#include "storage/stores/library_store.h"

namespace zelv {

namespace {

// Null when no SIMKL client is set or it is of another type, so each caller tests the result:
// simklBody throws, the merge reports no change, sendSimkl queues and the flush does nothing.
std::shared_ptr<SimklClient> simklClient(const LibraryProvider& lib) {
    return std::dynamic_pointer_cast<SimklClient>(lib.clients().simkl);
}

// A list read that failed fails the run: its shelf and statuses stay as stored.
void requireOk(TrackerReadOutcome outcome, const QString& what, bool& refused) {
    if (outcome == TrackerReadOutcome::ok) return;
    // Set before the throw because the exception carries only a message. The caller's catch block
    // reads the flag to tell a refused token from any other failure.
    if (outcome == TrackerReadOutcome::refusedToken) refused = true;
    throw ZelvError(u"SIMKL " + what + u" could not be read");
}

// Missing and unreadable stamps both come back as nullopt, so a damaged record can't fail the
// sync. The run then compares as if nothing had been stored.
std::optional<SimklActivities> storedActivities(const std::optional<JsonMap>& stored) {
    if (!stored) return std::nullopt;
    try {
        return SimklActivities::fromJson(stored->object());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// One sync run: read the activity stamps, refetch only the parts whose stamps moved, match them
// against the library, store the shelves, merge statuses and progress, and store the new stamps
// last. With force, each part counts as changed. Failures are thrown to the caller.
QCoro::Task<> TrackersTheme::simklBody(bool force) {
    const std::shared_ptr<SimklClient> client = simklClient(m_lib);
    if (!client) throw ZelvError(TrackerAccounts::syncMissingMessage(TrackerAccount::simkl));
    // Tested after each co_await below. Once it reads false the coroutine leaves without touching
    // a member, since the owner may be gone by the time a request or a save returns.
    const LivenessToken alive = m_lib.livenessToken();
    // A copy, so the requests in this body use the same credentials even if the state changes
    // while one of them is suspended.
    const SimklCredentials credentials = state().simkl;
    bool refused = false;
    try {
        const SimklActivitiesRead read = co_await client->getActivities(credentials);
        if (!alive) co_return;
        requireOk(read.outcome, QStringLiteral("activities"), refused);
        const std::optional<SimklActivities> previous = storedActivities(state().simklActivities);
        const SimklActivities& next = read.activities;
        // Four independent questions to the stamps. For instance, if only the plan-to-watch stamp
        // moved, the plan list is read and the watching list, playbacks and status merge are left
        // alone.
        const bool watching = force || !next.watchingUnchanged(previous);
        const bool plan = force || !next.planToWatchUnchanged(previous);
        const bool playback = force || !next.playbackUnchanged(previous);
        const bool status = force || !next.statusBucketsUnchanged(previous);
        IndexPtr index;
        // The index is built only when a part changed. The merge further down runs on a subset of
        // these conditions, so it never receives the empty pointer.
        if (watching || plan || playback || status) {
            index = co_await ensureTrackerMatchIndex();
            if (!alive) co_return;
        }
        std::optional<QList<SimklLibraryItem>> fetchedWatching;
        if (watching) {
            const SimklItemsRead list = co_await client->getWatching(credentials);
            if (!alive) co_return;
            requireOk(list.outcome(), QStringLiteral("watching list"), refused);
            // Kept for mergeSimklInboundStatuses, which then needs no second request for the same
            // list. It stays nullopt when the list was not read, which is not the same as a list
            // read and found empty.
            fetchedWatching = list.items;
            co_await FrameScheduler::current().yieldLoop({.label = QStringLiteral("simkl-watching")});
            if (!alive) co_return;
            setTrackerSyncPhase(TrackerSyncPhase::matching);
            QList<MediaItem> shelf =
                co_await resolveSimklWatchingItemsAsync(list.items, trackerMatchPools(), index, m_ctx.timers);
            if (!alive) co_return;
            // Second pass: what the matching left as a watching shell gets another try through the
            // VOD text search before the shelf is compared and stored.
            shelf = co_await relinkTrackerShellsViaVodFts(shelf, isSimklWatchingShell);
            if (!alive) co_return;
            // Compared with the stored shelf, so an identical result causes neither a state change
            // nor a write. The plan shelf below is stored without such a test.
            const bool changed = watchingShelfChanged(state().simklWatching, shelf);
            if (changed) {
                state().simklWatching = shelf;
                co_await m_lib.store().saveSimklWatching(shelf);
                if (!alive) co_return;
            }
            TrackerLog::shelf(QStringLiteral("simkl"), QStringLiteral("watching"), shelf.size(), changed);
        }
        if (plan) {
            const SimklItemsRead list = co_await client->getPlanToWatch(credentials);
            if (!alive) co_return;
            requireOk(list.outcome(), QStringLiteral("plan-to-watch list"), refused);
            co_await FrameScheduler::current().yieldLoop({.label = QStringLiteral("simkl-plan")});
            if (!alive) co_return;
            setTrackerSyncPhase(TrackerSyncPhase::matching);
            QList<MediaItem> shelf = co_await resolveSimklPlanToWatchItemsAsync(
                list.items, trackerMatchPools(), index, m_ctx.timers);
            if (!alive) co_return;
            shelf = co_await relinkTrackerShellsViaVodFts(shelf, isSimklPlanShell);
            if (!alive) co_return;
            state().simklPlanToWatch = shelf;
            co_await m_lib.store().saveSimklPlanToWatch(shelf);
            if (!alive) co_return;
            TrackerLog::shelf(QStringLiteral("simkl"), QStringLiteral("plan"), shelf.size());
        }
        bool merged = false;
        // The plan flag is missing on purpose of the merge's inputs: it takes watching, dropped,
        // completed, hold and playbacks, so a change to the plan list alone has nothing to merge.
        if (status || playback || watching) {
            setTrackerSyncPhase(TrackerSyncPhase::merging);
            merged = co_await mergeSimklInboundStatuses(force, index, playback, status, fetchedWatching);
            if (!alive) co_return;
        }
        // Only after every read succeeded: a failed one leaves the stamps, so the next run asks again.
        state().simklActivities = JsonMap::parse(next.toJson());
        const std::optional<QString> from = next.dateFromStamp();
        // When the new stamps yield no date, the earlier one stays and is written back below.
        if (from) state().simklSyncDateFrom = from;
        const DateTime now = m_ctx.clock.now();
        state().simklLastSyncAt = now;
        co_await m_lib.store().saveSimklActivities(*state().simklActivities);
        if (!alive) co_return;
        co_await m_lib.store().saveSimklSyncDateFrom(state().simklSyncDateFrom);
        if (!alive) co_return;
        co_await m_lib.store().saveSimklLastSyncAt(now);
        if (!alive) co_return;
        // Reached only after the stamps are stored, and only if the merge reported a change. A run
        // that touched just the plan shelf doesn't announce one here.
        if (merged) m_lib.noteSyncableChange();
    } catch (...) {
        // The account is marked only for a refused token and only while the owner lives. The
        // rethrow still lets the caller see the run as failed.
        if (alive && refused) markRefused(TrackerAccount::simkl);
        throw;
    }
}

// Collects the lists the flags ask for, maps them to status entries, merges those into the stored
// statuses and then applies them as progress. A watching list already fetched by the caller is
// passed in. Returns whether anything was changed, and throws when a read fails.
QCoro::Task<bool> TrackersTheme::mergeSimklInboundStatuses(bool force, IndexPtr index, bool playback,
                                                           bool status,
                                                           std::optional<QList<SimklLibraryItem>> watching) {
    const std::shared_ptr<SimklClient> client = simklClient(m_lib);
    if (!client || !signedIn(TrackerAccount::simkl)) co_return false;
    const LivenessToken alive = m_lib.livenessToken();
    const SimklCredentials credentials = state().simkl;
    const bool statuses = status || force;
    bool refused = false;
    TrackerImportMapper::SimklLists lists;
    if (watching) lists.watching = *watching;
    try {
        // Only reached when the caller had no reason to read the watching list but a status stamp
        // moved: the status merge needs that list too, so it is fetched here.
        if (!watching && statuses) {
            const SimklItemsRead r = co_await client->getWatching(credentials);
            if (!alive) co_return false;
            requireOk(r.outcome(), QStringLiteral("watching list"), refused);
            lists.watching = r.items;
        }
        if (statuses) {
            const SimklItemsRead dropped = co_await client->getDropped(credentials);
            if (!alive) co_return false;
            requireOk(dropped.outcome(), QStringLiteral("dropped list"), refused);
            const SimklItemsRead completed = co_await client->getCompleted(credentials);
            if (!alive) co_return false;
            requireOk(completed.outcome(), QStringLiteral("completed list"), refused);
            const SimklItemsRead hold = co_await client->getHold(credentials);
            if (!alive) co_return false;
            requireOk(hold.outcome(), QStringLiteral("hold list"), refused);
            // Assigned only after the three reads succeeded. A failure in any of them throws
            // before the merge, so stored statuses are never merged with half a set.
            lists.dropped = dropped.items;
            lists.completed = completed.items;
            lists.hold = hold.items;
        }
        if (playback || force) {
            const TrackerRows<SimklPlayback> p = co_await client->getPlaybacks(credentials);
            if (!alive) co_return false;
            requireOk(p.outcome, QStringLiteral("playbacks"), refused);
            lists.playbacks = p.rows;
        }
    } catch (...) {
        if (alive && refused) markRefused(TrackerAccount::simkl);
        throw;
    }
    const QList<TrackerStatusEntry> entries = TrackerImportMapper::fromSimklStatusLists(lists);
    bool changed = false;
    // If only the watching stamp moved and no playbacks were read, the stored statuses stay as
    // they are and the entries serve just the progress step below.
    if (statuses || !lists.playbacks.isEmpty()) {
        // The source name goes along only when watching, dropped, completed and hold were all
        // read. With playbacks but no status lists the entries are a partial picture, and nullopt
        // is passed instead.
        QList<TrackerStatusEntry> merged =
            mergeTrackerStatuses(state().statuses, entries,
                                 statuses ? std::optional<QString>(QStringLiteral("simkl")) : std::nullopt);
        co_await saveStatuses(std::move(merged));
        if (!alive) co_return false;
        // Set without comparing old and new statuses: a merge that was stored counts as a change
        // even if it came out equal.
        changed = true;
    }
    // A failure here is logged and not thrown: the statuses are already saved, and simklBody
    // carries on to store the stamps.
    try {
        if (co_await applyTrackerProgressEntries(entries, index, QStringLiteral("simkl"), false, true))
            changed = true;
    } catch (const std::exception& e) {
        logW(TrackerLog::kTag, u"simkl progress merge failed: " + errorText(e));
    }
    co_return changed;
}

// ---- scrobbles ----

QString TrackersTheme::simklShowTitle(const MediaItem& item) {
    const QString subtitle = item.subtitle().value_or(QString()).trimmed();
    const qsizetype at = subtitle.indexOf(u" · ");
    if (at >= 0) {
        const QString show = subtitle.left(at).trimmed();
        if (!show.isEmpty()) return show;
    }
    return item.title();
}

// Identifies the show, not the episode, so episodes carrying the same id share one key. The first
// id present wins, from the SIMKL id down to the lower-cased title. The prefix keeps number spaces
// apart: TMDB 42 is "tmdb:42" and TVDB 42 is "tvdb:42". Zero or negative numbers count as absent.
QString TrackersTheme::simklShowScrobbleKey(const MediaItem& item) {
    const QString simkl = item.simklId().value_or(QString()).trimmed();
    if (!simkl.isEmpty()) return u"simkl:" + simkl;
    if (item.tmdbId().value_or(0) > 0) return u"tmdb:" + QString::number(*item.tmdbId());
    if (item.tvdbId().value_or(0) > 0) return u"tvdb:" + QString::number(*item.tvdbId());
    if (item.anilistId().value_or(0) > 0) return u"al:" + QString::number(*item.anilistId());
    const QString series = item.seriesId().value_or(QString()).trimmed();
    if (!series.isEmpty()) return u"series:" + series;
    return u"title:" + simklShowTitle(item).toLower();
}

// Any one sign is enough, because an episode may come without the series kind and carry only a
// number, a series id or a details id that starts with "tmdb-tv-".
bool TrackersTheme::simklIsShow(const MediaItem& item) {
    return item.kind() == MediaKind::series || item.seasonNumber() || item.episodeNumber() ||
           !item.seriesId().value_or(QString()).isEmpty() ||
           item.detailsId().value_or(QString()).startsWith(u"tmdb-tv-");
}

// Decides whether playback progress is worth a scrobble, makes sure the same one isn't sent twice,
// and starts the sending as a task without waiting for it. With force, a completion is sent again
// and a skip caused by the setting is logged.
void TrackersTheme::maybeScrobble(const MediaItem& item, bool force) {
    if (m_disposed) return;
    const bool authenticated = state().simkl.isAuthenticated();
    const bool enabled = m_lib.metadataSettings().simklScrobbleEnabled();
    const bool scrobblable = item.kind() != MediaKind::live && item.kind() != MediaKind::catchup;
    const double progress = item.progress();
    const TrackerMediaIds ids{.anilistId = item.anilistId(),
                              .tvdbId = item.tvdbId(),
                              .imdbId = item.imdbId(),
                              .simklId = item.simklId()};
    const QString mediaId = TrackerLog::mediaId(item.tmdbId(), ids);
    if (!authenticated || !enabled || !scrobblable) {
        // Only a forced call logs the skip; ordinary progress calls with scrobbling switched off
        // return silently.
        if (force && authenticated && !enabled && scrobblable)
            TrackerLog::scrobble(QStringLiteral("simkl"), QStringLiteral("skip"), item.title(),
                                 {.id = mediaId,
                                  .season = item.seasonNumber(),
                                  .episode = item.episodeNumber(),
                                  .progress = progress,
                                  .detail = QStringLiteral("reason=disabled")});
        return;
    }
    const bool show = simklIsShow(item);
    SimklWatchStatus status;
    // An episode at 0.4 is reported as watching, a film at 0.4 not at all, and either at 0.93 as
    // completed. Progress of 0 on a show sends nothing.
    if (progress >= 0.9)
        status = SimklWatchStatus::completed;
    else if (show && progress > 0)
        status = SimklWatchStatus::watching;
    else
        return;
    const bool completed = status == SimklWatchStatus::completed;
    // Completion is remembered per item, watching per show: finishing item "e5" gives
    // "e5:completed", while starting any episode of TMDB show 42 gives "tmdb:42:watching". So each
    // finished episode is reported, but the show is announced as watching once.
    const QString key =
        completed ? QString(item.id() + u":completed") : QString(simklShowScrobbleKey(item) + u":watching");
    // Force gets past the key for completions only. A watching scrobble that was already made
    // stays blocked.
    if (m_simklScrobbledKeys.contains(key) && !(force && completed)) return;
    SimklScrobbleEvent event{.title = show ? simklShowTitle(item) : item.title(),
                             .progress = progress,
                             .status = status,
                             .year = item.year(),
                             .simklId = item.simklId(),
                             .tmdbId = item.tmdbId(),
                             .imdbId = item.imdbId(),
                             .tvdbId = item.tvdbId(),
                             .isShow = show};
    // A watching event speaks for the whole show, so it carries no season or episode; only a
    // completion names them.
    if (completed) {
        event.seasonNumber = item.seasonNumber();
        event.episodeNumber = item.episodeNumber();
    }
    // Inserted before the task starts, so a further progress call that arrives during the request
    // is turned away. The key isn't taken back on failure, since sendSimkl then puts the event in
    // the queue.
    m_simklScrobbledKeys.insert(key);
    m_lib.taskScope().start(sendSimkl(item, mediaId, std::move(event), completed));
}

// Sends one scrobble, or queues it when sending isn't possible or fails. The parameters are taken
// by value because the coroutine outlives the call in maybeScrobble that started it.
QCoro::Task<> TrackersTheme::sendSimkl(MediaItem item, QString mediaId, SimklScrobbleEvent event,
                                       bool completed) {
    const LivenessToken alive = m_lib.livenessToken();
    const TrackerScrobbleParts parts{.id = mediaId,
                                     .season = completed ? item.seasonNumber() : std::nullopt,
                                     .episode = completed ? item.episodeNumber() : std::nullopt,
                                     .progress = event.progress};
    const std::shared_ptr<SimklClient> client = simklClient(m_lib);
    // A refused token queues until a new sign-in.
    const bool online = m_lib.downloads().hasNetworkConnectivity() && !run(TrackerAccount::simkl).expired;
    if (online && client) {
        try {
            co_await client->scrobble(state().simkl, event);
            if (!alive) co_return;
            TrackerScrobbleParts sent = parts;
            if (!completed) sent.detail = QStringLiteral("phase=watching");
            TrackerLog::scrobble(QStringLiteral("simkl"), QStringLiteral("success"), event.title, sent);
            co_return;
        } catch (const std::exception& e) {
            if (!alive) co_return;
            logW(TrackerLog::kTag, u"simkl scrobble failed: " + errorText(e));
            // The exception type tells a refused token from a network or server error. Either way
            // control leaves the handler and reaches the enqueue at the end.
            if (dynamic_cast<const TrackerTokenRefusedError*>(&e)) markRefused(TrackerAccount::simkl);
            TrackerScrobbleParts failed = parts;
            failed.detail = QStringLiteral("queued");
            TrackerLog::scrobble(QStringLiteral("simkl"), QStringLiteral("fail"), event.title, failed);
        }
    } else {
        // An expired token or a missing client lands here too and is logged with the same reason
        // as a lost connection.
        TrackerScrobbleParts queued = parts;
        queued.detail =
            completed ? QStringLiteral("reason=offline") : QStringLiteral("reason=offline phase=watching");
        TrackerLog::scrobble(QStringLiteral("simkl"), QStringLiteral("queued"), event.title, queued);
    }
    // Success has returned above, so only unsent events get here.
    co_await enqueuePendingSimklScrobble(item.id(), std::move(event));
}

// Puts the stored queue back in front of the current one and tries to send it. Each entry is
// parsed on its own, so an unreadable one costs only itself and not the rest.
void TrackersTheme::restorePendingScrobbles(QList<JsonMap> simkl) {
    const DateTime now = m_ctx.clock.now();
    QList<PendingSimklScrobble> restored;
    for (const JsonMap& m : simkl) {
        try {
            restored.append(PendingSimklScrobble::fromJson(m.object(), now));
        } catch (const std::exception& e) {
            logW(TrackerLog::kTag, u"simkl queued scrobble unreadable, skipped: " + errorText(e));
        }
    }
    // Entries queued before the restore stay after the restored ones.
    m_pendingSimkl = restored + m_pendingSimkl;
    startFlush();
}

// Writes the whole queue in its order. The list is built before the co_await, so changes made
// during the write don't reach it; whoever makes them has to save again.
QCoro::Task<> TrackersTheme::savePendingSimkl() {
    QList<JsonMap> out;
    out.reserve(m_pendingSimkl.size());
    for (const PendingSimklScrobble& p : std::as_const(m_pendingSimkl))
        out.append(JsonMap::parse(p.toJson()));
    co_await m_lib.store().savePendingSimklScrobbles(std::move(out));
}

// Keeps at most one entry per media id on this path: a newer event replaces the queued one in
// place, and a new id goes to the end. An empty id can't be matched later, so it is not queued.
QCoro::Task<> TrackersTheme::enqueuePendingSimklScrobble(QString mediaId, SimklScrobbleEvent event) {
    if (mediaId.isEmpty()) co_return;
    const DateTime now = m_ctx.clock.now();
    for (PendingSimklScrobble& p : m_pendingSimkl) {
        if (p.mediaId != mediaId) continue;
        // With 0.6 queued, a watching event at 0.4 is dropped and one at 0.7 replaces it. A
        // completion always replaces, even at 0.91 over a queued 0.95.
        if (event.progress < p.event.progress && event.status != SimklWatchStatus::completed) co_return;
        p.event = std::move(event);
        // The new time is more than information: the flush compares it to see that this entry is
        // no longer the one it sent.
        p.queuedAt = now;
        // The reference p must not be used after this point, as the queue may change while the
        // save is suspended.
        co_await savePendingSimkl();
        co_return;
    }
    // The oldest entries sit at the front and go first. The loop stops one below the limit, so the
    // append brings the queue to the limit at most.
    while (m_pendingSimkl.size() >= kScrobbleQueueLimit)
        m_pendingSimkl.removeFirst();
    m_pendingSimkl.append(
        PendingSimklScrobble{.mediaId = mediaId, .event = std::move(event), .queuedAt = now});
    co_await savePendingSimkl();
}

void TrackersTheme::startFlush() {
    if (m_disposed) return;
    m_lib.taskScope().start(flushPendingSimklScrobbles());
    m_lib.taskScope().start(flushPendingSerializdScrobbles());
}

// Sends the queued scrobbles in order, then removes those that went through and saves the rest. It
// does nothing while another flush runs, without a usable sign-in, with scrobbling disabled or
// offline.
QCoro::Task<> TrackersTheme::flushPendingSimklScrobbles() {
    const std::shared_ptr<SimklClient> client = simklClient(m_lib);
    if (m_simklFlushing || m_pendingSimkl.isEmpty() || !client || !state().simkl.isAuthenticated() ||
        !m_lib.metadataSettings().simklScrobbleEnabled() || run(TrackerAccount::simkl).expired ||
        !m_lib.downloads().hasNetworkConnectivity())
        co_return;
    const LivenessToken alive = m_lib.livenessToken();
    // There is no co_await between the test of this flag and setting it, so two flushes can't both
    // get past the guard. A second call returns at once and doesn't wait.
    m_simklFlushing = true;
    // A copy, because an enqueue may alter the queue while a request is suspended, which would
    // upset a loop over the member itself.
    const QList<PendingSimklScrobble> batch = m_pendingSimkl;
    QList<PendingSimklScrobble> sent;
    try {
        for (const PendingSimklScrobble& p : batch) {
            // Asked again for each entry: those passed over while offline stay queued, and later
            // ones still go out if the connection returns.
            if (!m_lib.downloads().hasNetworkConnectivity()) continue;
            try {
                co_await client->scrobble(state().simkl, p.event);
                if (!alive) co_return;
                sent.append(p);
            } catch (const std::exception& e) {
                if (!alive) co_return;
                logW(TrackerLog::kTag, u"simkl queued scrobble failed, kept: " + errorText(e));
                // The rest waits for a new sign-in.
                if (dynamic_cast<const TrackerTokenRefusedError*>(&e)) {
                    markRefused(TrackerAccount::simkl);
                    // Leaves the loop, not the method: entries sent before the refusal must still
                    // be removed below, or they would be sent again.
                    break;
                }
            }
        }
        // Exactly what was sent goes: entries queued or replaced meanwhile stay.
        QList<PendingSimklScrobble> kept;
        for (const PendingSimklScrobble& p : std::as_const(m_pendingSimkl)) {
            bool gone = false;
            // Id and time must both agree. If an entry queued at 100 is sent and replaced at 250
            // during the request, the id matches but the time doesn't, so the newer event stays.
            for (const PendingSimklScrobble& s : std::as_const(sent))
                gone = gone || (s.mediaId == p.mediaId && s.queuedAt.micros() == p.queuedAt.micros());
            if (!gone) kept.append(p);
        }
        m_pendingSimkl = kept;
        co_await savePendingSimkl();
        if (!alive) co_return;
        if (!sent.isEmpty() || !m_pendingSimkl.isEmpty())
            TrackerLog::scrobbleFlush(QStringLiteral("simkl"), m_pendingSimkl.size(), sent.size());
    } catch (...) {
        // Without the reset, a failed save would block each later flush.
        if (alive) m_simklFlushing = false;
        throw;
    }
    m_simklFlushing = false;
}

// ---- the remote shell link ----

bool TrackersTheme::hasSearchingCatalogSource() const {
    // A catalogue without a search of its own would answer from the titles the relinks already
    // matched, scanning the whole catalogue on the loop for every shell.
    for (const IptvSource& source : m_lib.sources().sources())
        if (RemoteSearch::isSearchableCatalog(source) && RemoteSearch::advertisesSearch(source)) return true;
    return false;
}

// Queues a background job that looks for the shelf's remaining shells in remote catalogues.
// Nothing is queued in the background state, without a searching source or when the shelf has no
// shells left.
void TrackersTheme::scheduleSimklRemoteShellLink(bool plan) {
    if (m_disposed || !m_lib.appForeground() || !hasSearchingCatalogSource()) return;
    const ShellPredicate isShell =
        plan ? ShellPredicate(isSimklPlanShell) : ShellPredicate(isSimklWatchingShell);
    QList<MediaItem> snapshot = plan ? state().simklPlanToWatch : state().simklWatching;
    if (std::none_of(snapshot.cbegin(), snapshot.cend(), isShell)) return;
    const LivenessToken alive = m_lib.livenessToken();
    m_lib.taskScope().start(m_ctx.backgroundQueue.enqueue(
        [this, snapshot = std::move(snapshot), plan] { return simklRemoteShellLinkJob(snapshot, plan); },
        plan ? QStringLiteral("simkl-plan-brelk-link") : QStringLiteral("simkl-brelk-link"),
        BackgroundPriority::normal, alive));
}

QCoro::Task<> TrackersTheme::simklRemoteShellLinkJob(QList<MediaItem> snapshot, bool plan) {
    // Asked again because the job may run well after it was queued, and the app may have left the
    // foreground by then.
    if (m_disposed || !m_lib.appForeground()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    // Paired with leaveQuietSilently below, which is reached after success and after a caught
    // failure alike. Listeners are told once, after the quiet phase, and only if a changed shelf
    // was saved.
    m_lib.enterQuiet();
    bool notify = false;
    try {
        const QList<MediaItem> result = co_await linkSimklShellsViaRemoteSearch(snapshot, plan);
        if (!alive) co_return;
        if (m_lib.appForeground() && watchingShelfChanged(snapshot, result)) {
            if (plan) {
                state().simklPlanToWatch = result;
                co_await m_lib.store().saveSimklPlanToWatch(result);
            } else {
                state().simklWatching = result;
                co_await m_lib.store().saveSimklWatching(result);
            }
            if (!alive) co_return;
            notify = true;
        }
    } catch (const std::exception& e) {
        if (!alive) co_return;
        logW(u"bg", u"simkl remote shell link failed: " + errorText(e));
    }
    m_lib.leaveQuietSilently();
    if (notify && !m_disposed) m_lib.notifyListenersAfterIdle();
}

// Searches for each shell by title and links it to the best hit. The result has the length and
// order of the input: whatever can't be linked is passed on unchanged.
QCoro::Task<QList<MediaItem>> TrackersTheme::linkSimklShellsViaRemoteSearch(QList<MediaItem> shelf,
                                                                            bool plan) {
    if (!m_lib.appForeground() || !hasSearchingCatalogSource()) co_return shelf;
    const ShellPredicate isShell =
        plan ? ShellPredicate(isSimklPlanShell) : ShellPredicate(isSimklWatchingShell);
    // The shells as SIMKL items by title: a shell missing an id or year takes it from the one
    // of the same title (the later one wins).
    QHash<QString, MediaItem> byTitle;
    for (const MediaItem& item : std::as_const(shelf))
        if (isShell(item)) byTitle.insert(item.title().trimmed().toLower(), item);
    const LivenessToken alive = m_lib.livenessToken();
    QList<MediaItem> out;
    out.reserve(shelf.size());
    int searches = 0;
    bool hadHits = false;
    for (qsizetype i = 0; i < shelf.size(); ++i) {
        const MediaItem& item = shelf.at(i);
        // Leaving the foreground ends the searching but not the result: the rest is copied over,
        // so links already found are kept and no item is lost.
        if (!m_lib.appForeground()) {
            for (; i < shelf.size(); ++i)
                out.append(shelf.at(i));
            break;
        }
        // Once the search budget is used up, further shells pass through like ordinary items.
        if (!isShell(item) || searches >= kRemoteLinkSearches) {
            out.append(item);
            continue;
        }
        try {
            co_await FrameScheduler::current().yieldLoop({.label = QStringLiteral("simkl-remote-link")});
            if (!alive) co_return shelf;
            // Counted before the search, so a search that fails uses up budget as well.
            ++searches;
            RemoteSearch::CatalogSearchOptions options;
            // The single searches neither persist, notify nor touch the VOD cache; the cache touch
            // and the persist happen once after the loop.
            options.persist = false;
            options.notify = false;
            options.touchVod = false;
            const QList<MediaItem> hits =
                co_await m_lib.search().remote().searchRemoteCatalogs(item.title(), kRemoteLinkHits, options);
            if (!alive) co_return shelf;
            if (hits.isEmpty()) {
                out.append(item);
                continue;
            }
            hadHits = true;
            const MediaItem& same = byTitle.value(item.title().trimmed().toLower(), item);
            // The shell's own value wins and the other only fills a gap: with no TMDB id here and
            // 42 on the shell of the same title, 42 is used.
            const auto either = [](const auto& a, const auto& b) { return a ? a : b; };
            const SimklIds ids{.simkl = either(item.simklId(), same.simklId()),
                               .tmdb = either(item.tmdbId(), same.tmdbId()),
                               .imdb = either(item.imdbId(), same.imdbId()),
                               .tvdb = either(item.tvdbId(), same.tvdbId()),
                               .anilist = either(item.anilistId(), same.anilistId())};
            const bool series = item.kind() == MediaKind::series;
            const SimklMatchIndex index(hits);
            std::optional<MediaItem> match =
                index.match(ids, item.title(), item.year() ? item.year() : same.year(),
                            series ? MatchKind::show : MatchKind::film);
            // Without a match by id, title and year, the first suitable hit in search order is
            // taken. A series shell accepts only a series; other shells accept the first hit that
            // is neither live nor an episode.
            if (!match) {
                for (const MediaItem& hit : hits) {
                    if (hit.kind() == MediaKind::live || hit.isEpisode()) continue;
                    if (!series || hit.kind() == MediaKind::series) {
                        match = hit;
                        break;
                    }
                }
            }
            // The index may return a single episode, which the fallback's filter never saw. A
            // shelf entry stands for a whole title, so such a match is refused and the shell
            // stays.
            const bool episodic = match && match->kind() != MediaKind::series &&
                                  (match->seasonNumber() || match->episodeNumber() ||
                                   !match->seriesId().value_or(QString()).trimmed().isEmpty());
            if (!match || episodic) {
                out.append(item);
                continue;
            }
            MediaItem linked = linkShell(item, *match);
            const QString planTag = QStringLiteral("simkl-plantowatch");
            // The tags come from the match, not the shell. For the plan shelf the tag is removed
            // and then appended, so it is present exactly once even if the match already had it.
            QStringList tags = match->tags();
            if (plan) {
                tags.removeAll(planTag);
                tags.append(planTag);
            }
            MediaItem::CopyWith c;
            c.tags = tags;
            out.append(linked.copyWith(c));
        } catch (const std::exception& e) {
            if (!alive) co_return shelf;
            logW(u"bg", u"simkl remote link of one shell failed: " + errorText(e));
            out.append(item);
        }
    }
    // Depends on hits, not on links: the cache is touched and the catalogue persist scheduled even
    // if no shell could be linked.
    if (hadHits && !m_disposed) {
        m_lib.vod().store().touchVodCache();
        m_lib.schedulePersist(PersistTarget::catalog);
    }
    co_return out;
}

} // namespace zelv
