// The tracker runs and the steps every tracker's sync shares.

#include "library/trackers/trackers_theme.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_context.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/search/library_search.h"
#include "library/search/remote_search.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/trackers/tracker_list_shells.h"
#include "services/trackers/import/tracker_log.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

#include <QElapsedTimer>

namespace zelv {

// The switch has no default, so a value outside the enumerators falls through to an empty string.
QString toName(TrackerSyncPhase phase) {
    switch (phase) {
    case TrackerSyncPhase::fetching:
        return QStringLiteral("fetching");
    case TrackerSyncPhase::indexing:
        return QStringLiteral("indexing");
    case TrackerSyncPhase::matching:
        return QStringLiteral("matching");
    case TrackerSyncPhase::merging:
        return QStringLiteral("merging");
    }
    return {};
}

namespace {

// Where the history theme hands recorded positions: this theme while it lives.
class ThemeScrobbler final : public TrackerScrobbler {
public:
    // The token comes from the library provider, not from the theme. The raw pointer therefore
    // relies on the theme living at least as long as that token reads true, and the methods below
    // test the token before they touch it.
    ThemeScrobbler(TrackersTheme& theme, LivenessToken alive) : m_theme(&theme), m_alive(std::move(alive)) {}
    bool available() const override { return true; }
    // One recorded position goes to both scrobble paths; each of them decides for itself what to
    // do with the item and the forced flag.
    void scrobble(const MediaItem& item, bool forced) override {
        if (!m_alive) return;
        m_theme->maybeScrobble(item, forced);
        m_theme->maybeScrobbleSerializd(item, forced);
    }
    void restorePending(QList<JsonMap> simkl, QList<PendingSerializdScrobble> serializd) override {
        if (!m_alive) return;
        m_theme->restorePendingScrobbles(std::move(simkl));
        m_theme->restorePendingSerializd(std::move(serializd));
    }
    void flushPending() override {
        if (m_alive) m_theme->startFlush();
    }

private:
    TrackersTheme* m_theme;
    LivenessToken m_alive;
};

} // namespace

// The scrobbler gets *this while the theme is still being built. That works because its
// constructor just stores the address and calls nothing on it. The token is taken from the lib
// parameter, so the order of the members does not matter here.
TrackersTheme::TrackersTheme(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_scrobbler(std::make_shared<ThemeScrobbler>(*this, lib.livenessToken())) {}

TrackersTheme::~TrackersTheme() = default;

// Closes the theme while the object itself still exists. Coroutines that are already waiting look
// at m_disposed when they resume, and dropping the timer keeps a pending relink from firing.
void TrackersTheme::dispose() {
    m_disposed = true;
    m_relinkTimer.reset();
}

// The tracker lists live in the start-up theme's section state, not here. The reference is
// writable even from a const method, so an assignment through it changes the one shared copy.
LibraryTrackerState& TrackersTheme::state() const {
    return m_lib.startup().sectionState().trackers;
}

// Hands out a reference to a member, which stays valid across co_await as long as the theme lives;
// runBody relies on that. A value outside the enumerators falls back to the Simkl state, so there
// is a valid reference to return in every case.
TrackersTheme::RunState& TrackersTheme::run(TrackerAccount account) {
    switch (account) {
    case TrackerAccount::simkl:
        return m_simkl;
    case TrackerAccount::trakt:
        return m_trakt;
    case TrackerAccount::serializd:
        return m_serializd;
    case TrackerAccount::betaseries:
        return m_betaseries;
    }
    return m_simkl;
}

// Casting const away is sound because the other overload just picks a member and writes nothing.
const TrackersTheme::RunState& TrackersTheme::run(TrackerAccount account) const {
    return const_cast<TrackersTheme*>(this)->run(account);
}

bool TrackersTheme::signedIn(TrackerAccount account) const {
    return TrackerAccounts::isLinked(m_lib, account);
}

QString TrackersTheme::sourceWord(TrackerAccount account) const {
    switch (account) {
    case TrackerAccount::simkl:
        return QStringLiteral("simkl");
    case TrackerAccount::trakt:
        return QStringLiteral("trakt");
    case TrackerAccount::serializd:
        return QStringLiteral("serializd");
    case TrackerAccount::betaseries:
        return QStringLiteral("betaseries");
    }
    return {};
}

// The tag decides which queue entries replace each other. Each account has its own, so a sync of
// one account cannot push out another's, while two syncs of one account can; queueRun is built
// around that.
QString TrackersTheme::queueTag(TrackerAccount account) const {
    switch (account) {
    case TrackerAccount::simkl:
        return QStringLiteral("simkl-sync");
    case TrackerAccount::trakt:
        return QStringLiteral("trakt-watchlist-sync");
    case TrackerAccount::serializd:
        return QStringLiteral("serializd-sync");
    case TrackerAccount::betaseries:
        return QStringLiteral("betaseries-sync");
    }
    return {};
}

bool TrackersTheme::isSyncing(TrackerAccount account) const {
    return run(account).syncing;
}

// Empty means that no outcome has been recorded, which differs from false, a run that ended well.
// sync() treats empty as no failure.
std::optional<bool> TrackersTheme::lastRunFailed(TrackerAccount account) const {
    return run(account).lastFailed;
}

bool TrackersTheme::signInExpired(TrackerAccount account) const {
    return run(account).expired;
}

void TrackersTheme::clearSignInExpired(TrackerAccount account) {
    run(account).expired = false;
}

// The warning is logged just on the change from valid to expired, so repeated refusals stay quiet.
// Once set, the flag stops unforced syncs in gatesPass until clearSignInExpired is called.
void TrackersTheme::markRefused(TrackerAccount account) {
    RunState& r = run(account);
    if (!r.expired)
        logW(TrackerLog::kTag, sourceWord(account) + u" sign-in expired: the service refused the token");
    r.expired = true;
}

// ---- the run ----

bool TrackersTheme::gatesPass(const RunState& r, const QString& source, bool force) const {
    // A refused token waits for a new sign-in; only the user's own sync asks again.
    if (!force && r.expired) {
        TrackerLog::syncSkip(source, QStringLiteral("sign-in-expired"));
        return false;
    }
    if (!force && !m_lib.appForeground()) {
        TrackerLog::syncSkip(source, QStringLiteral("background"));
        return false;
    }
    // The interval counts from the start of the last run, and runBody stamps that before any work,
    // so a failed run holds back the next unforced one as well. An empty stamp passes, and so does
    // an age exactly equal to the limit, because the test is strictly less than.
    const std::optional<DateTime>& started = r.startedAt;
    if (!force && started && m_ctx.clock.now().micros() - started->micros() < kRateLimitSeconds * 1000000) {
        TrackerLog::syncSkip(source, QStringLiteral("rate-limit"));
        return false;
    }
    return true;
}

// Disposal and a missing sign-in refuse the run even when it is forced, and leave no skip line in
// the log. The remaining gates, in gatesPass, give way to force.
bool TrackersTheme::passesGates(TrackerAccount account, bool force) const {
    if (m_disposed || !signedIn(account)) return false;
    return gatesPass(run(account), sourceWord(account), force);
}

// The syncs start as separate tasks, so a slow or failing tracker does not hold up the others.
// They are unforced, which leaves the rate limit, foreground and expiry gates in charge of whether
// a resume leads to any request. A tracker's own error does not escape into the task scope, since
// runBody records it instead.
void TrackersTheme::refreshAfterResume() {
    if (m_disposed) return;
    if (signedIn(TrackerAccount::simkl)) m_lib.taskScope().start(syncSimklActivity(false));
    if (signedIn(TrackerAccount::trakt)) m_lib.taskScope().start(syncTraktWatchlist(false));
    if (signedIn(TrackerAccount::serializd)) m_lib.taskScope().start(syncSerializdActivity(false));
    if (signedIn(TrackerAccount::betaseries)) m_lib.taskScope().start(syncBetaseriesLists(false));
}

void TrackersTheme::openHydrateIdleWait(bool force) {
    // An asked-for run matches over the on-demand catalogue: a delayed hydrate waiting for idle
    // (it holds the queue the run waits on) goes ahead now instead of up to 45 s later.
    VodStore& vod = m_lib.vod().store();
    if (force && vod.vodHydrateIdleWaiting()) vod.openIdleGate();
}

// The result tells whether the gates let the run through, not whether it succeeded. False means it
// was refused before queueing; true is also returned when the body failed or when the entry was
// replaced on all three attempts.
QCoro::Task<bool> TrackersTheme::queueRun(TrackerAccount account, bool force) {
    if (!passesGates(account, force)) co_return false;
    const LivenessToken alive = m_lib.livenessToken();
    openHydrateIdleWait(force);
    // A newer entry of the same tag (the start-up's run) replaces this one before its turn:
    // queued again, it replaces that one in turn, so the run asked for is the one that runs.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // runBody raises this count as soon as it gets its turn, so an unchanged count after the
        // wait means the entry was replaced before it ran. With 5 before the wait, 6 afterwards
        // ends the loop, while 5 again queues the run once more, up to three times in total.
        const int before = run(account).bodies;
        co_await m_ctx.backgroundQueue.enqueue([this, account, force] { return runBody(account, force); },
                                               queueTag(account), BackgroundPriority::high, alive);
        // The token has to be tested first: if the library is gone, m_disposed and run() can no
        // longer be read.
        if (!alive || m_disposed || run(account).bodies != before) break;
    }
    co_return true;
}

// For callers that need to hear about a failure. runBody swallows the exception and stores its
// text, and this method turns the stored outcome back into a thrown ZelvError. The per-tracker
// wrappers below drop the outcome, so with them a failure shows just in the run state.
QCoro::Task<> TrackersTheme::sync(TrackerAccount account, bool force) {
    const LivenessToken alive = m_lib.livenessToken();
    const bool ran = co_await queueRun(account, force);
    if (!alive || !ran) co_return;
    if (run(account).lastFailed.value_or(false)) throw ZelvError(run(account).lastError);
}

QCoro::Task<> TrackersTheme::syncSimklActivity(bool force) {
    co_await queueRun(TrackerAccount::simkl, force);
}

QCoro::Task<> TrackersTheme::syncTraktWatchlist(bool force) {
    co_await queueRun(TrackerAccount::trakt, force);
}

QCoro::Task<> TrackersTheme::syncSerializdActivity(bool force) {
    co_await queueRun(TrackerAccount::serializd, force);
}

QCoro::Task<> TrackersTheme::syncBetaseriesLists(bool force) {
    co_await queueRun(TrackerAccount::betaseries, force);
}

// The signal goes out before the gates are asked, so it marks a job's turn and not that a sync
// really ran. Going through queueRun here would put a second entry with the same tag on the queue.
// All syncs in this method are unforced.
QCoro::Task<> TrackersTheme::runStartupJob(StartupTrackerJob job) {
    Q_EMIT startupJobStarted(job);
    // Already on the queue under its tag: the gates, then the body in place.
    switch (job) {
    case StartupTrackerJob::simklSync:
        if (passesGates(TrackerAccount::simkl, false)) co_await runBody(TrackerAccount::simkl, false);
        break;
    case StartupTrackerJob::traktWatchlistSync:
        if (passesGates(TrackerAccount::trakt, false)) co_await runBody(TrackerAccount::trakt, false);
        break;
    case StartupTrackerJob::simklRelink:
        co_await relinkSimklWatchingJob();
        break;
    case StartupTrackerJob::simklPlanRelink:
        co_await relinkSimklPlanJob();
        break;
    // Normal priority matters beyond the queue order: relinkTraktJob and relinkLetterboxdJob test
    // the idle gate just for low priority, so at start-up they go ahead without it. The two Simkl
    // relinks above test the gate in every case.
    case StartupTrackerJob::traktWatchlistRelink:
        co_await relinkTraktJob(BackgroundPriority::normal);
        break;
    case StartupTrackerJob::letterboxdWatchlistRelink:
        co_await relinkLetterboxdJob(BackgroundPriority::normal);
        break;
    case StartupTrackerJob::serializdSync:
        if (passesGates(TrackerAccount::serializd, false)) co_await runBody(TrackerAccount::serializd, false);
        break;
    case StartupTrackerJob::serializdRelink:
        co_await relinkSerializdJob();
        break;
    case StartupTrackerJob::betaseriesSync:
        if (passesGates(TrackerAccount::betaseries, false))
            co_await runBody(TrackerAccount::betaseries, false);
        break;
    case StartupTrackerJob::betaseriesRelink:
        co_await relinkBetaseriesJob();
        break;
    case StartupTrackerJob::plexWatchlistSync:
        if (plexGatesPass(false)) co_await plexBody(false);
        break;
    case StartupTrackerJob::plexWatchlistRelink:
        co_await relinkPlexJob(BackgroundPriority::normal);
        break;
    }
}

// Runs one sync on the queue's turn and records how it went. Exceptions from the tracker's own
// body end here as lastFailed and lastError, so whoever awaits this method sees a normal return
// and has to read the run state for the outcome.
QCoro::Task<> TrackersTheme::runBody(TrackerAccount account, bool force) {
    // Asked again although the gates already did, because the user may have signed out or the
    // theme may have been disposed while the entry waited in the queue.
    if (m_disposed || !signedIn(account)) co_return;
    const QString source = sourceWord(account);
    RunState& r = run(account);
    // Counted before the two early exits below, so that queueRun takes a skipped turn as a turn
    // and does not queue the run again.
    ++r.bodies;
    if (r.syncing) {
        TrackerLog::syncSkip(source, QStringLiteral("in-flight"));
        co_return;
    }
    // The app may have gone to the background since the gates were passed, so an unforced run
    // looks once more.
    if (!force && !m_lib.appForeground()) {
        TrackerLog::syncSkip(source, QStringLiteral("background"));
        co_return;
    }
    const LivenessToken alive = m_lib.livenessToken();
    // Nothing suspends between the test of this flag above and setting it here, so two runs of one
    // account cannot both get past that test.
    r.syncing = true;
    r.startedAt = m_ctx.clock.now();
    setTrackerSyncPhase(TrackerSyncPhase::fetching);
    const int64_t startedMicros = m_ctx.clock.monotonicMicros();
    // The Simkl run holds the library quiet from here until the body has ended, with an exception
    // or without. The matching leaveQuietSilently is further down, so a new early return between
    // the two would leave the library quiet.
    const bool quiet = account == TrackerAccount::simkl;
    if (quiet)
        m_lib.enterQuiet();
    else
        m_lib.notifyListeners();
    TrackerLog::syncStart(source, force);
    bool ok = true;
    std::optional<QString> detail;
    try {
        switch (account) {
        case TrackerAccount::simkl:
            co_await simklBody(force);
            break;
        case TrackerAccount::trakt:
            co_await traktBody(force);
            break;
        case TrackerAccount::serializd:
            co_await serializdBody(force);
            break;
        case TrackerAccount::betaseries:
            co_await betaseriesBody(force);
            break;
        }
    } catch (const std::exception& e) {
        ok = false;
        detail = errorText(e);
        // The two series trackers say so under their own tag as well.
        if (account == TrackerAccount::serializd || account == TrackerAccount::betaseries)
            logW(source, u"sync failed: " + *detail);
    }
    // The body may have waited a long time, and r points into the theme. Once the library is gone,
    // neither r nor a member can be touched, so this test comes before the first write.
    if (!alive) co_return;
    // The run state is settled in full before any notification below, so a listener that asks
    // isSyncing or lastRunFailed in response gets the finished run.
    r.syncing = false;
    r.lastFailed = !ok;
    r.lastError = detail.value_or(QString());
    ++r.finished;
    // Cleared without an announcement: the closing notification tells the screens.
    m_phase.reset();
    if (quiet) m_lib.leaveQuietSilently();
    // The monotonic clock counts microseconds and the log takes milliseconds: a difference of
    // 1,500,000 is logged as 1500.
    TrackerLog::syncEnd(source, (m_ctx.clock.monotonicMicros() - startedMicros) / 1000, ok, detail);
    if (account == TrackerAccount::trakt)
        m_lib.notifyListeners();
    else
        m_lib.notifyListenersAfterIdle();
    // Emitted by hand because the phase was reset directly and not through setTrackerSyncPhase,
    // which would have announced it.
    Q_EMIT trackerSyncPhaseChanged();
    // The outcome is not part of this test, so the links are scheduled after a failed Simkl run
    // too, as long as the app is in the foreground.
    if (account == TrackerAccount::simkl && m_lib.appForeground()) {
        scheduleSimklRemoteShellLink(false);
        scheduleSimklRemoteShellLink(true);
    }
}

// The phase is stored at once but announced when the loop is idle. All trackers share this single
// phase, so it describes the latest step of whichever run set it.
void TrackersTheme::setTrackerSyncPhase(std::optional<TrackerSyncPhase> phase) {
    if (phase == m_phase) return;
    m_phase = phase;
    const LivenessToken alive = m_lib.livenessToken();
    FrameScheduler::current().callAtIdle([this, alive, phase] {
        // Drops announcements that have been overtaken. If fetching is followed by indexing before
        // the loop is idle, the first callback finds indexing stored and returns, and just the
        // second one reaches the screens.
        if (!alive || m_disposed || m_phase != phase) return;
        ZelvLog::noteNotify();
        m_lib.notifyPierceQuiet();
        Q_EMIT trackerSyncPhaseChanged();
    });
}

// ---- the match index ----

TrackerMatchPools TrackersTheme::trackerMatchPools() const {
    // The on-demand cache is a hash, while the index wants a list, so the items are copied out, in
    // no particular order.
    QList<MediaItem> vod;
    const QHash<QString, MediaItem>& cache = m_lib.vod().store().vodStreamCache();
    vod.reserve(cache.size());
    for (const MediaItem& item : cache)
        vod.append(item);
    // QList shares its buffer until somebody writes to it, so taking the whole catalogue is cheap.
    // The pools are a snapshot: a later change to the library detaches its own list and leaves the
    // one being indexed as it was.
    return TrackerMatchPools{.catalog = std::make_shared<const QList<MediaItem>>(m_lib.catalog()),
                             .history = m_lib.history().historyList(),
                             .watchlist = m_lib.watchlistList(),
                             .vodItems = std::make_shared<const QList<MediaItem>>(std::move(vod))};
}

// Apart from the on-demand revision, just the list sizes go into the hash. A catalogue of 100
// items that loses one and gains another still counts 100, so the stamp stays the same. Code that
// needs a rebuild regardless has to reset m_matchIndex, as onRelinkTimer does.
int64_t TrackersTheme::trackerMatchStamp() const {
    size_t h = qHashMulti(0, m_lib.vod().vodRevision(), m_lib.catalog().size(),
                          m_lib.history().history().size(), m_lib.watchlist().size());
    return int64_t(h);
}

QCoro::Task<IndexPtr> TrackersTheme::ensureTrackerMatchIndex() {
    // Taken before the pools are collected and the build suspends. If a list grows meanwhile, the
    // finished index is filed under the old stamp and the next caller builds a new one.
    const int64_t stamp = trackerMatchStamp();
    if (m_matchIndex && m_matchIndexStamp == stamp) co_return IndexPtr(m_matchIndex);
    setTrackerSyncPhase(TrackerSyncPhase::indexing);
    const LivenessToken alive = m_lib.livenessToken();
    SimklMatchIndex built = co_await buildTrackerMatchIndex(trackerMatchPools(), m_ctx.timers);
    IndexPtr index = std::make_shared<const SimklMatchIndex>(std::move(built));
    // The caller still gets a usable index, because the shared pointer owns it; what must not
    // happen any more is writing it into the members.
    if (!alive) co_return index;
    m_matchIndex = index;
    m_matchIndexStamp = stamp;
    co_return index;
}

// Compares position by position, and just the id and the progress. Swapping two items counts as a
// change, while a new poster or title alone does not. A shell that got linked shows up here
// because linkShell returns an item with the matched title's id.
bool TrackersTheme::watchingShelfChanged(const QList<MediaItem>& before, const QList<MediaItem>& after) {
    // Two copies of a QList that nobody has written to share one buffer, so equal pointers and
    // sizes settle it without walking the items.
    if (before.constData() == after.constData() && before.size() == after.size()) return false;
    if (before.size() != after.size()) return true;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before[i].id() != after[i].id() || before[i].progress() != after[i].progress()) return true;
    return false;
}

// Covers the same things as watchingShelfChanged, namely length, order, id and progress, but
// condensed to one number that can be kept and compared later. An empty shelf gives 0.
int64_t TrackersTheme::simklWatchingShelfStamp() const {
    const QList<MediaItem>& shelf = state().simklWatching;
    if (shelf.isEmpty()) return 0;
    QList<size_t> hashes;
    hashes.reserve(shelf.size());
    for (const MediaItem& item : shelf)
        hashes.append(qHashMulti(0, item.id(), item.progress()));
    return int64_t(qHashMulti(0, shelf.size(), qHashRange(hashes.begin(), hashes.end())));
}

// ---- inbound progress ----

QCoro::Task<bool> TrackersTheme::applyTrackerProgressEntries(QList<TrackerStatusEntry> entries,
                                                             IndexPtr index, QString source,
                                                             bool noteSyncable, bool writeBehind) {
    QList<TrackerStatusEntry> kept;
    for (const TrackerStatusEntry& e : entries)
        if (TrackerProgressMerger::entryCarriesProgress(e)) kept.append(e);
    // The return value says whether the merge changed the library, so a batch without progress
    // ends here, before an index is built for it.
    if (kept.isEmpty()) co_return false;
    const LivenessToken alive = m_lib.livenessToken();
    if (!index) index = co_await ensureTrackerMatchIndex();
    if (!alive) co_return false;
    // The pools hold only the on-demand titles kept in memory; with the catalogue in its
    // database, an entry nothing matches looks for its title there.
    if (m_lib.vod().useVodDb()) {
        QList<MediaItem> found;
        int lookups = 0;
        for (const TrackerStatusEntry& e : std::as_const(kept)) {
            // Just the entries that the index cannot match use up this allowance; a matched one
            // moves on before the counter. Once it is spent, the remaining entries go to the
            // merger with whatever the index already holds.
            if (lookups >= kProgressFtsLookups) break;
            const std::optional<MatchKind> kind = TrackerProgressMerger::entryKind(e);
            const SimklIds ids{.simkl = e.simklId(),
                               .tmdb = e.tmdbId(),
                               .imdb = e.imdbId(),
                               .tvdb = e.tvdbId(),
                               .anilist = e.anilistId()};
            if (index->match(ids, e.title(), e.year(), kind)) continue;
            ++lookups;
            found += co_await vodFtsHitsForTrackerTitle(e.title(), kind == MatchKind::show);
            if (!alive) co_return false;
        }
        if (!found.isEmpty()) {
            // The index may be the cached one that other callers share, so the database hits go
            // into a copy. They serve this merge and do not stay in m_matchIndex.
            SimklMatchIndex widened(*index);
            widened.addAll(found);
            index = std::make_shared<const SimklMatchIndex>(std::move(widened));
        }
    }
    TrackerProgressMergeResult result;
    // Applied only over the lists it was computed from; a change in between computes it again.
    for (int attempt = 0;; ++attempt) {
        // Holding the list through the wait does two jobs: the merge works on a fixed version, and
        // the old list's address cannot be reused, so comparing the pointers afterwards really
        // tells whether the history was replaced.
        const HistoryList history = m_lib.history().historyList();
        const int64_t catalogStamp = m_lib.catalogStamp();
        const ItemList catalog = std::make_shared<const QList<MediaItem>>(m_lib.catalog());
        result =
            co_await TrackerProgressMerger::applyEntriesAsync(catalog, kept, history, index, &m_ctx.clock);
        if (!alive) co_return false;
        // The history is compared by pointer and the catalogue by its stamp. Attempts 0 to 2 are
        // thrown away if either has moved; attempt 3, the fourth computation, is taken as it is,
        // so a library that keeps changing cannot hold the merge here forever.
        if ((m_lib.history().historyList() == history && m_lib.catalogStamp() == catalogStamp) ||
            attempt >= 3)
            break;
    }
    TrackerLog::mergeResult(source, result, kept.size());
    if (!result.changed) co_return false;
    // The same pointer means that the history was not touched and the change lies in the catalogue
    // alone. The continue-watching cache then has to be dropped by hand, since setHistory is not
    // called.
    if (result.history && result.history.get() != m_lib.history().historyList().get())
        m_lib.history().setHistory(*result.history);
    else
        m_lib.history().dropContinueWatchingCache();
    if (result.catalog && result.catalog->constData() != m_lib.catalog().constData())
        m_lib.setCatalog(*result.catalog);
    if (writeBehind) {
        m_lib.schedulePersist(PersistTarget::history);
        m_lib.schedulePersist(PersistTarget::catalog);
    } else {
        // The two saves below write the complete lists, so a write that is still scheduled would
        // just repeat them.
        m_lib.cancelPendingPersist(PersistTarget::history);
        m_lib.cancelPendingPersist(PersistTarget::catalog);
        // The local shared pointer keeps the persistence object alive through both saves, even if
        // the library goes away during the first one.
        const std::shared_ptr<LibraryPersistence> persistence = m_lib.persistence();
        co_await persistence->saveHistory(m_lib.history().history());
        // Still true, because the merge was already applied in memory. The catalogue save and the
        // syncable note are skipped, as both need the library.
        if (!alive) co_return true;
        co_await persistence->saveCatalog(m_lib.catalog());
        if (!alive) co_return true;
    }
    if (noteSyncable) m_lib.noteSyncableChange();
    co_return true;
}

QCoro::Task<> TrackersTheme::saveStatuses(QList<TrackerStatusEntry> statuses) {
    // Copied into the state first and moved into the store last. The order matters, because the
    // parameter is empty after the move, and readers see the new statuses without waiting for the
    // disk.
    state().statuses = statuses;
    // Both caches read the statuses, and neither's input stamp sees them change.
    m_lib.history().dropContinueWatchingCache();
    m_lib.home().recommendations().clearRecommendationsCache();
    co_await m_lib.store().saveTrackerStatuses(std::move(statuses));
}

// ---- full-text linking ----

QCoro::Task<QList<MediaItem>> TrackersTheme::vodFtsHitsForTrackerTitle(QString title, bool series) {
    // A blank title would give the search nothing to look for, so it counts as no hits, just like
    // a library that does not keep its catalogue in the database.
    title = title.trimmed();
    if (title.isEmpty() || !m_lib.vod().useVodDb()) co_return QList<MediaItem>{};
    try {
        // The co_await has to stay inside the try: handing the task back unawaited would let its
        // exception surface in the caller. As it is, a failed search looks like an empty one and
        // the shell simply stays unlinked.
        co_return co_await m_ctx.vodDb.searchFts(
            VodSearchQuery{.query = title,
                           .excludeAdult = m_lib.vod().store().parentalExcludeAdult(),
                           .limit = kFtsHits,
                           .series = series});
    } catch (const std::exception& e) {
        logW(u"bg", u"tracker FTS lookup failed " + errorText(e));
        co_return QList<MediaItem>{};
    }
}

namespace {

SimklIds idsOf(const MediaItem& item) {
    return SimklIds{.simkl = item.simklId(),
                    .tmdb = item.tmdbId(),
                    .imdb = item.imdbId(),
                    .tvdb = item.tvdbId(),
                    .anilist = item.anilistId()};
}

// Tries the strict way first, an index built from the hits alone and asked for ids, title, year
// and kind. Failing that, it takes the first hit of a fitting kind in the order of the search,
// without looking at title or year again, so it depends on the hits coming from a search for this
// title.
std::optional<MediaItem> pickHit(const MediaItem& shell, const QList<MediaItem>& hits, bool filmTakesSeries) {
    const bool series = shell.kind() == MediaKind::series;
    const SimklMatchIndex index(hits);
    std::optional<MediaItem> m =
        index.match(idsOf(shell), shell.title(), shell.year(), series ? MatchKind::show : MatchKind::film);
    if (m) return m;
    for (const MediaItem& hit : hits) {
        if (hit.kind() == MediaKind::live || hit.isEpisode()) continue;
        const bool hitSeries = hit.kind() == MediaKind::series;
        // For a film shell with the hits live, episode, series, film, the first two are passed
        // over. The result is then the film, or the series if filmTakesSeries is set. A series
        // shell does not accept a film either way.
        if (hitSeries == series || (filmTakesSeries && !series)) return hit;
    }
    return std::nullopt;
}

template <typename T> T orElse(const std::optional<T>& a, const std::optional<T>& b) {
    return a ? *a : b.value_or(T());
}

} // namespace

// The result is the matched item, with its identity, filled up from the shell. Ids and artwork
// prefer the match and fall back to the shell; the subtitle and the time last watched go the other
// way round, because the tracker's own value comes first there.
MediaItem TrackersTheme::linkShell(const MediaItem& shell, const MediaItem& match) {
    const QString plan = QStringLiteral("simkl-plantowatch");
    QStringList tags = match.tags();
    // Of the shell's tags just this one is carried over. Removing it before appending leaves it in
    // the list once, at the end, even if the match already had it.
    if (shell.tags().contains(plan)) {
        tags.removeAll(plan);
        tags.append(plan);
    }
    MediaItem::CopyWith c;
    if (shell.lastWatchedAt() || match.lastWatchedAt())
        c.lastWatchedAt = shell.lastWatchedAt() ? shell.lastWatchedAt() : match.lastWatchedAt();
    c.simklId = match.simklId() ? match.simklId() : shell.simklId();
    c.tmdbId = match.tmdbId() ? match.tmdbId() : shell.tmdbId();
    c.imdbId = match.imdbId() ? match.imdbId() : shell.imdbId();
    c.tvdbId = match.tvdbId() ? match.tvdbId() : shell.tvdbId();
    c.anilistId = match.anilistId() ? match.anilistId() : shell.anilistId();
    c.posterUrl = match.posterUrl() ? match.posterUrl() : shell.posterUrl();
    c.thumbnailUrl = match.thumbnailUrl() ? match.thumbnailUrl() : shell.thumbnailUrl();
    // The further position wins, so linking cannot set a title back: 0.2 on the shell and 0.6 on
    // the match give 0.6.
    c.progress = std::max(shell.progress(), match.progress());
    c.subtitle = shell.subtitle() ? shell.subtitle() : match.subtitle();
    c.tags = tags;
    return match.copyWith(c);
}

// Gives nothing for an item that is not a shell, since it has no title left to find. The search is
// narrowed to the shell's own kind, and pickHit is told not to let a film take a series.
QCoro::Task<std::optional<MediaItem>> TrackersTheme::matchTrackerShellViaVodFts(MediaItem shell) {
    if (!zelv::isTrackerListShell(shell)) co_return std::nullopt;
    const QList<MediaItem> hits =
        co_await vodFtsHitsForTrackerTitle(shell.title(), shell.kind() == MediaKind::series);
    if (hits.isEmpty()) co_return std::nullopt;
    co_return pickHit(shell, hits, false);
}

// Keeps length and order, replacing shells one for one. If nothing was linked, the list that came
// in is returned with its buffer still shared, which lets callers recognise the unchanged case by
// comparing pointers.
QCoro::Task<QList<MediaItem>> TrackersTheme::relinkTrackerShellsViaVodFts(QList<MediaItem> items,
                                                                          ShellPredicate isShell) {
    if (!m_lib.vod().useVodDb() || items.isEmpty()) co_return items;
    const LivenessToken alive = m_lib.livenessToken();
    QList<MediaItem> out;
    out.reserve(items.size());
    bool linked = false;
    int examined = 0;
    for (const MediaItem& item : std::as_const(items)) {
        if (!isShell(item)) {
            out.append(item);
            continue;
        }
        std::optional<MediaItem> match = co_await matchTrackerShellViaVodFts(item);
        // The partly built list is dropped when the library is gone, so a caller does not get a
        // shelf that has been cut short.
        if (!alive) co_return items;
        // A hit can itself be a tracker shell. Linking to it would swap one placeholder for
        // another, so the original stays.
        if (match && !zelv::isTrackerListShell(*match)) {
            out.append(linkShell(item, *match));
            linked = true;
        } else {
            out.append(item);
        }
        // Just the shells that were looked up are counted, so the loop yields after the 4th, 8th,
        // 12th and so on. A long shelf would otherwise keep the event loop busy.
        if (++examined % 4 == 0)
            co_await FrameScheduler::current().yieldLoop({.label = QStringLiteral("tracker-fts")});
        if (!alive) co_return items;
    }
    co_return linked ? out : items;
}

// ---- taps ----

std::optional<MediaItem> TrackersTheme::resolveSimklWatchingTap(const MediaItem& item) const {
    // An item that is not a shell is already the real title and comes back as it is. The shells
    // that the next three tests do not claim fall through to the match by ids, title and year at
    // the end.
    if (!zelv::isTrackerListShell(item)) return item;
    if (isLetterboxdWatchlistShell(item)) return resolveLetterboxdWatchlistTap(item);
    if (isSerializdWatchingShell(item) || isSerializdWatchlistShell(item)) return resolveSerializdTap(item);
    if (isBetaseriesWatchingShell(item) || isBetaseriesPlanShell(item)) return resolveBetaseriesTap(item);
    QList<MediaItem> vod;
    for (const MediaItem& v : m_lib.vod().store().vodStreamCache())
        vod.append(v);
    return matchSimklIdsToLocal(idsOf(item), m_lib.catalog(), m_lib.history().history(), m_lib.watchlist(),
                                item.title(), item.year(), vod);
}

// Goes from cheap to costly: the lists in memory, then the database's full-text search, then the
// remote catalogues. Each step runs just when the one before found nothing usable. An empty result
// means that nothing was found or that the library went away during a wait.
QCoro::Task<std::optional<MediaItem>> TrackersTheme::resolveSimklWatchingTapAsync(MediaItem item) {
    if (std::optional<MediaItem> local = resolveSimklWatchingTap(item)) co_return local;
    if (!zelv::isTrackerListShell(item)) co_return item;
    const LivenessToken alive = m_lib.livenessToken();
    std::optional<MediaItem> fts = co_await matchTrackerShellViaVodFts(item);
    if (!alive) co_return std::nullopt;
    if (fts && !zelv::isTrackerListShell(*fts)) co_return fts;
    // The custom catalogues' own search; its hits join the on-demand cache, saved and announced.
    const QList<MediaItem> hits =
        co_await m_lib.search().remote().searchRemoteCatalogs(item.title(), kTapSearchHits, {});
    if (!alive || hits.isEmpty()) co_return std::nullopt;
    // Looser than the database step: here a film shell may also open a series hit, since no
    // further step follows.
    co_return pickHit(item, hits, true);
}

// ---- relinks ----

bool TrackersTheme::hasUnmatchedTrackerShells() const {
    // An item that is still a shell is one that has not been linked, because linking replaces it
    // with the matched title. The shelves looked at here are the ones that onRelinkTimer queues
    // relinks for, so the two have to be changed together.
    const LibraryTrackerState& t = state();
    for (const MediaItem& i : t.simklWatching)
        if (isSimklWatchingShell(i)) return true;
    for (const MediaItem& i : t.simklPlanToWatch)
        if (isSimklPlanShell(i)) return true;
    for (const QList<MediaItem>* shelf : {&t.traktWatchlist, &t.plexWatchlist, &t.letterboxdWatchlist})
        for (const MediaItem& i : *shelf)
            if (zelv::isTrackerListShell(i)) return true;
    return false;
}

bool TrackersTheme::relinkTimerPending() const {
    return m_relinkTimer && m_relinkTimer->isActive();
}

// One timer serves all calls, and the reason is read when it fires, so the log names the latest
// one. The callback captures this without a token and depends on dispose() dropping the timer.
void TrackersTheme::scheduleTrackerRelinkOnCatalogGrowth(const QString& reason) {
    if (m_disposed || !hasUnmatchedTrackerShells()) return;
    m_relinkReason = reason;
    if (!m_relinkTimer) m_relinkTimer = m_ctx.timers.newTimer([this] { onRelinkTimer(m_relinkReason); });
    m_relinkTimer->start(kGrowthRelinkDelay, false);
}

void TrackersTheme::onRelinkTimer(QString reason) {
    // Asked again because a sync or another relink may have linked the last shell during the
    // delay.
    if (m_disposed || !hasUnmatchedTrackerShells()) return;
    logI(u"bg", u"tracker-relink after catalog growth reason=" + reason + u" queue=" +
                    QString::number(m_ctx.backgroundQueue.pendingCount()));
    // The stamp mostly sees list sizes, so growth is not taken as a guarantee of a new stamp.
    // Dropping the index makes the first relink build a fresh one, which the later ones reuse
    // while the stamp holds.
    m_matchIndex.reset();
    m_lib.taskScope().start(relinkSimklWatching());
    m_lib.taskScope().start(relinkSimklPlanToWatch());
    m_lib.taskScope().start(relinkTraktWatchlist(BackgroundPriority::low));
    m_lib.taskScope().start(relinkLetterboxdWatchlist(BackgroundPriority::low));
    m_lib.taskScope().start(relinkPlexWatchlist(BackgroundPriority::low));
}

// Unlike the growth timer, this keeps a cached index whose stamp still fits and does not look for
// shells first. An empty shelf ends its relink before anything is queued.
void TrackersTheme::relinkAfterCatalogLoad() {
    if (m_disposed) return;
    m_lib.taskScope().start(relinkSimklWatching());
    m_lib.taskScope().start(relinkSimklPlanToWatch());
    m_lib.taskScope().start(relinkTraktWatchlist(BackgroundPriority::low));
    m_lib.taskScope().start(relinkPlexWatchlist(BackgroundPriority::low));
    m_lib.taskScope().start(relinkLetterboxdWatchlist(BackgroundPriority::low));
}

// Every one of these conditions has to hold. A relink job that finds the gate closed ends without
// queueing itself again, so its shells stay unlinked until something else asks for a relink.
bool TrackersTheme::idleGateOpen() const {
    return m_lib.appForeground() && m_lib.desktopShellActive() && !m_lib.shellThawing() &&
           !m_lib.playbackActive() && !m_ctx.backgroundQueue.shouldDeferIdleWork();
}

QCoro::Task<> TrackersTheme::relinkSimklWatching() {
    if (state().simklWatching.isEmpty()) {
        logI(u"bg", QStringLiteral("simkl-relink skip empty priority=low"));
        co_return;
    }
    logI(u"bg", u"simkl-relink queued priority=low n=" + QString::number(state().simklWatching.size()) +
                    u" queue=" + QString::number(m_ctx.backgroundQueue.pendingCount()));
    // The job takes no copy of the shelf along. It reads the state when its turn comes, so a sync
    // that finishes while it waits in the queue is taken into account.
    const LivenessToken alive = m_lib.livenessToken();
    co_await m_ctx.backgroundQueue.enqueue([this] { return relinkSimklWatchingJob(); },
                                           QStringLiteral("simkl-relink"), BackgroundPriority::low, alive);
}

QCoro::Task<> TrackersTheme::relinkSimklPlanToWatch() {
    if (state().simklPlanToWatch.isEmpty()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    co_await m_ctx.backgroundQueue.enqueue([this] { return relinkSimklPlanJob(); },
                                           QStringLiteral("simkl-plan-relink"), BackgroundPriority::low,
                                           alive);
}

// The priority is used twice: it places the entry in the queue, and it travels into the job, which
// tests the idle gate just for low.
QCoro::Task<> TrackersTheme::relinkTraktWatchlist(BackgroundPriority priority) {
    if (state().traktWatchlist.isEmpty()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    co_await m_ctx.backgroundQueue.enqueue([this, priority] { return relinkTraktJob(priority); },
                                           QStringLiteral("trakt-watchlist-relink"), priority, alive);
}

QCoro::Task<> TrackersTheme::relinkLetterboxdWatchlist(BackgroundPriority priority) {
    if (state().letterboxdWatchlist.isEmpty()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    co_await m_ctx.backgroundQueue.enqueue([this, priority] { return relinkLetterboxdJob(priority); },
                                           QStringLiteral("letterboxd-watchlist-relink"), priority, alive);
}

QCoro::Task<> TrackersTheme::relinkLetterboxdJob(BackgroundPriority priority) {
    const LivenessToken alive = m_lib.livenessToken();
    if (m_disposed || state().letterboxdWatchlist.isEmpty()) co_return;
    if (priority == BackgroundPriority::low && !idleGateOpen()) co_return;
    const QList<MediaItem> before = state().letterboxdWatchlist;
    LibraryCore::QuietScope quiet(m_lib);
    IndexPtr index = co_await ensureTrackerMatchIndex();
    if (!alive) co_return;
    ItemList relinked =
        co_await relinkLetterboxdWatchlistItemsAsync(std::make_shared<const QList<MediaItem>>(before), index);
    if (!alive) co_return;
    if (watchingShelfChanged(state().letterboxdWatchlist, *relinked)) {
        state().letterboxdWatchlist = *relinked;
        co_await m_lib.store().saveLetterboxdWatchlist(*relinked);
        if (!alive) co_return;
    }
    // Reached whether or not the shelf changed, so listeners are told at the end of every relink
    // that ran through.
    if (!m_disposed) m_lib.notifyListenersAfterIdle();
}

QCoro::Task<> TrackersTheme::relinkSimklWatchingJob() {
    const LivenessToken alive = m_lib.livenessToken();
    if (m_disposed || state().simklWatching.isEmpty()) co_return;
    if (!idleGateOpen()) {
        // The idle gate without the queue's share in it. The two values in the log line tell
        // whether the app's state or the busy queue held the relink back.
        const bool allow = m_lib.appForeground() && m_lib.desktopShellActive() && !m_lib.shellThawing() &&
                           !m_lib.playbackActive();
        logI(u"bg", u"simkl-relink deferred priority=low allowIdle=" +
                        (allow ? QStringLiteral("true") : QStringLiteral("false")) + u" shouldDefer=" +
                        (m_ctx.backgroundQueue.shouldDeferIdleWork() ? QStringLiteral("true")
                                                                     : QStringLiteral("false")));
        co_return;
    }
    const QList<MediaItem> before = state().simklWatching;
    logI(u"bg", u"simkl-relink start priority=low n=" + QString::number(before.size()) + u" queue=" +
                    QString::number(m_ctx.backgroundQueue.pendingCount()));
    QElapsedTimer t;
    t.start();
    LibraryCore::QuietScope quiet(m_lib);
    IndexPtr index = co_await ensureTrackerMatchIndex();
    if (!alive) co_return;
    ItemList relinked =
        co_await relinkSimklWatchingItemsAsync(std::make_shared<const QList<MediaItem>>(before), index);
    if (!alive) co_return;
    // A second pass for the shells that the index could not link. It searches the database, which
    // also holds titles that are not in memory. The Trakt and Letterboxd relinks do without this
    // pass.
    QList<MediaItem> result = co_await relinkTrackerShellsViaVodFts(*relinked, isSimklWatchingShell);
    if (!alive) co_return;
    // Read before the save, so the logged time covers the index build and both passes but not the
    // disk.
    const QString ms = QString::number(t.elapsed());
    // The same buffer means that both passes handed back the very list they were given, so the
    // comparison item by item can be left out.
    if (result.constData() == before.constData() && result.size() == before.size()) {
        logI(u"bg", u"simkl-relink done unchanged in " + ms + u"ms");
    } else if (watchingShelfChanged(state().simklWatching, result)) {
        state().simklWatching = result;
        co_await m_lib.store().saveSimklWatching(result);
        if (!alive) co_return;
        logI(u"bg", u"simkl-relink done updated in " + ms + u"ms n=" + QString::number(result.size()));
    } else {
        logI(u"bg", u"simkl-relink done no-shelf-change in " + ms + u"ms");
    }
    if (!m_disposed) m_lib.notifyListenersAfterIdle();
}

// The same two passes as the watching relink, with the plan shelf's own test for shells. A closed
// idle gate ends it without a log line.
QCoro::Task<> TrackersTheme::relinkSimklPlanJob() {
    const LivenessToken alive = m_lib.livenessToken();
    if (m_disposed || state().simklPlanToWatch.isEmpty() || !idleGateOpen()) co_return;
    const QList<MediaItem> before = state().simklPlanToWatch;
    LibraryCore::QuietScope quiet(m_lib);
    IndexPtr index = co_await ensureTrackerMatchIndex();
    if (!alive) co_return;
    ItemList relinked =
        co_await relinkSimklPlanItemsAsync(std::make_shared<const QList<MediaItem>>(before), index);
    if (!alive) co_return;
    QList<MediaItem> result = co_await relinkTrackerShellsViaVodFts(*relinked, isSimklPlanShell);
    if (!alive) co_return;
    if (watchingShelfChanged(state().simklPlanToWatch, result)) {
        state().simklPlanToWatch = result;
        co_await m_lib.store().saveSimklPlanToWatch(result);
        if (!alive) co_return;
    }
    if (!m_disposed) m_lib.notifyListenersAfterIdle();
}

QCoro::Task<> TrackersTheme::relinkTraktJob(BackgroundPriority priority) {
    const LivenessToken alive = m_lib.livenessToken();
    if (m_disposed || state().traktWatchlist.isEmpty()) co_return;
    // A low-priority relink is background tidying and gives way when the app is busy; the start-up
    // passes normal and goes on regardless.
    if (priority == BackgroundPriority::low && !idleGateOpen()) co_return;
    const QList<MediaItem> before = state().traktWatchlist;
    LibraryCore::QuietScope quiet(m_lib);
    IndexPtr index = co_await ensureTrackerMatchIndex();
    if (!alive) co_return;
    ItemList relinked =
        co_await relinkTraktWatchlistItemsAsync(std::make_shared<const QList<MediaItem>>(before), index);
    if (!alive) co_return;
    if (watchingShelfChanged(state().traktWatchlist, *relinked)) {
        // The shelf in memory is replaced before the save suspends, so anything that runs during
        // the write already sees the linked titles.
        state().traktWatchlist = *relinked;
        co_await m_lib.store().saveTraktWatchlist(*relinked);
        if (!alive) co_return;
    }
    if (!m_disposed) m_lib.notifyListenersAfterIdle();
}

} // namespace zelv
