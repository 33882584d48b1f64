/*
 * Serves the recommended row from a cache and improves it in the background. The getter compares a
 * hash of its inputs with that of the cached list, rebuilds from a pool of local titles when they
 * differ, and in either case starts the check for a remote run. A finished run stores its boosts
 * and, when their keys changed, clears the cache and notifies listeners, so that the next getter
 * call ranks again with them. Coroutines take a liveness token before they wait and touch members
 * afterwards only while it holds.
 */
#include "library/home/recommendations.h"

#include "base/log_hook.h"
#include "foundation/async/task_scope.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/history/tracker_accounts.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/search/library_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_theme.h"
#include "services/metadata/for_you_remote_enricher.h"
#include "services/metadata/local_recommender.h"

#include <QElapsedTimer>
#include <QSet>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("shelf");

QString firstId(const QList<MediaItem>& items) {
    return items.isEmpty() ? QString() : items.first().id();
}

// A series itself never counts, whatever numbers it carries; anything else does once it has a
// season, an episode or a non-blank series id.
bool isEpisodeLike(const MediaItem& m) {
    return m.kind() != MediaKind::series &&
           (m.seasonNumber() || m.episodeNumber() || (m.seriesId() && !m.seriesId()->trimmed().isEmpty()));
}

} // namespace

Recommendations::Recommendations(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

Recommendations::~Recommendations() = default;

// Emptying m_cache is what forces the rebuild, as the getter tests it before the hash. It also
// ends the life of the list that earlier getter calls returned by reference.
void Recommendations::clearRecommendationsCache() {
    m_cache.reset();
    m_hash = -1;
}

// Built to be cheap enough for each getter call: lists enter by length, history and My List also
// by their first id, and sources and tracker marks by revision. A change that moves none of these
// needs clearRecommendationsCache to show.
size_t Recommendations::inputHash() const {
    const QList<MediaItem>& history = m_lib.history().history();
    const QList<MediaItem>& watchlist = m_lib.watchlist();
    size_t boostKeys = 0;
    int n = 0;
    // At most eight boost keys are mixed in, and no boost values; runRemote compares the full key
    // set itself and clears the cache.
    for (auto it = m_remoteBoosts.cbegin(); it != m_remoteBoosts.cend() && n < 8; ++it, ++n)
        boostKeys = qHashMulti(boostKeys, it.key());
    return qHashMulti(0, history.size(), firstId(history), watchlist.size(), firstId(watchlist),
                      m_lib.localMedia().size(), m_lib.vod().vodCacheCount(), m_lib.catalog().size(),
                      m_lib.sources().sourcesRevision(),
                      m_lib.startup().sectionState().preferredVodVariants.size(), m_remoteBoosts.size(),
                      boostKeys, m_lib.history().trackerMarksRevision());
}

// Gathers candidates in order of preference: My List, local media, film previews, series previews,
// then history. The order matters for the local pool, where the first title with a given dedupe
// key wins, so a My List entry beats the same title from a preview.
QList<MediaItem> Recommendations::pool(int previews, bool forRemote) {
    QList<MediaItem> raw = m_lib.watchlist();
    raw.append(m_lib.localMedia());
    VodGroupIndex& groups = m_lib.vod().groups();
    raw.append(groups.vodPreview(previews, false));
    raw.append(groups.vodPreview(previews, true));
    HomeShelves& shelves = m_lib.home().shelves();
    const QList<MediaItem>& history = m_lib.history().history();
    // The limit counts entries looked at, not entries taken: if 10 of the first 40 are
    // library-backed, 10 are added and the 41st is not examined.
    for (qsizetype i = 0; i < history.size() && i < kHistoryCandidates; ++i)
        if (shelves.isLibraryBackedShelfItem(history[i])) raw.append(history[i]);
    // The remote pool is wider and returned raw, so it can hold duplicates, episodes and titles of
    // hidden sources; the filters below apply to the local pool alone.
    if (forRemote) {
        raw.append(m_lib.startup().sectionState().trackers.simklWatching);
        int n = 0;
        const QHash<QString, MediaItem>& cache = m_lib.vod().vodStreamCache();
        for (auto it = cache.cbegin(); it != cache.cend() && n < kRemoteCacheItems; ++it, ++n)
            raw.append(*it);
        return raw;
    }
    SearchCollapse& collapse = m_lib.search().collapse();
    VodFamilies& families = m_lib.vod().families();
    SourcesTheme& sources = m_lib.sources();
    QList<MediaItem> out;
    QSet<QString> seen;
    for (const MediaItem& m : std::as_const(raw)) {
        if (m.kind() == MediaKind::live || m.kind() == MediaKind::catchup || isEpisodeLike(m)) continue;
        if (!sources.isListedVodSourceVisible(m.sourceId())) continue;
        const QString key = collapse.searchDedupeKey(m);
        if (seen.contains(key)) continue;
        seen.insert(key);
        // The key was taken from the title as listed; a film is swapped for its resolved variant
        // only after it has passed as new.
        out.append(m.kind() == MediaKind::vod ? families.resolveVodVariant(m) : m);
    }
    return out;
}

// The returned reference points into m_cache, so it must not be kept past a rebuild or a clear.
const QList<MediaItem>& Recommendations::recommendations() {
    const int64_t hash = int64_t(inputHash());
    if (m_cache && hash == m_hash) {
        // Asked on a cache hit too, because the app coming to the foreground or the home reveal
        // settling can allow a run without changing the input hash.
        m_ctx.scope.start(ensureRemoteRecommendations());
        return *m_cache;
    }
    QElapsedTimer timer;
    timer.start();
    const QList<MediaItem> candidates = pool(kPreviewCount, false);
    m_cache = m_lib.recommender().recommend(candidates, m_lib.history().history(), m_remoteBoosts,
                                            m_lib.watchlist(), m_ctx.clock.now(),
                                            m_lib.history().trackerFinishedKeys());
    m_hash = hash;
    ++m_builds;
    ZelvLog::slow(kTag,
                  u"recommendations in " + QString::number(timer.elapsed()) + u"ms n=" +
                      QString::number(m_cache->size()) + u" remote=" + QString::number(m_remoteBoosts.size()),
                  timer.elapsed(), 16);
    m_ctx.scope.start(ensureRemoteRecommendations());
    return *m_cache;
}

// Credentials enter as yes or no facts: configuring or signing in to a service changes the
// fingerprint, and the secrets themselves stay out of it.
QString Recommendations::remoteFingerprint() const {
    const QList<MediaItem>& history = m_lib.history().history();
    const QList<MediaItem>& watchlist = m_lib.watchlist();
    const SimklCredentials& simkl = TrackerAccounts::simklCredentials(m_lib);
    const TraktCredentials& trakt = TrackerAccounts::traktCredentials(m_lib);
    const QList<MediaItem>& watching = m_lib.startup().sectionState().trackers.simklWatching;
    return QString::number(qHashMulti(
        0, firstId(history), history.size(), firstId(watchlist), watchlist.size(), firstId(watching),
        watching.size(), !m_lib.tmdbCredentials().apiKey().trimmed().isEmpty(), simkl.isConfigured(),
        simkl.isAuthenticated(), trakt.isConfigured(), trakt.isAuthenticated()));
}

// Does nothing while the app is in the background, a run is in progress, the home reveal has not
// settled, or no service is configured. It does not wait for these to change; a later getter call
// asks again.
QCoro::Task<> Recommendations::ensureRemoteRecommendations() {
    if (m_lib.isDisposed() || !m_lib.appForeground() || m_remoteRunning || !m_lib.homeRevealSettled())
        co_return;
    if (m_lib.tmdbCredentials().apiKey().trimmed().isEmpty() &&
        !TrackerAccounts::simklCredentials(m_lib).isConfigured() &&
        !TrackerAccounts::traktCredentials(m_lib).isConfigured())
        co_return;
    const QString fingerprint = remoteFingerprint();
    if (m_remoteFingerprint == fingerprint) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    // Set before the wait, so that getter calls made meanwhile stop at the guard above instead of
    // queueing a second run.
    m_remoteRunning = true;
    try {
        co_await m_ctx.backgroundQueue.enqueue([this, fingerprint] { return runRemote(fingerprint); },
                                               kRemoteTag, BackgroundPriority::low, alive);
    } catch (...) {
        // The next getter call queues it again.
    }
    // Reached after a failure as well, since the exception is swallowed; otherwise the flag would
    // block further runs.
    if (alive) m_remoteRunning = false;
}

QCoro::Task<> Recommendations::retryRemoteLater() {
    m_remoteRetryPending = true;
    LivenessToken alive = m_ctx.liveness.token();
    co_await m_ctx.timers.sleep(kRemoteRetry);
    if (!alive) co_return;
    m_remoteRetryPending = false;
    // Without this the unchanged fingerprint would end the call below at once. If a guard stops
    // that call instead, the empty fingerprint lets the next getter call start the run.
    m_remoteFingerprint.reset();
    co_await ensureRemoteRecommendations();
}

// The fingerprint is the one computed at queueing. It is stored only at the end, so a run that
// stops early, here or after the wait, leaves the inputs marked as not yet done.
QCoro::Task<> Recommendations::runRemote(QString fingerprint) {
    if (!m_lib.appForeground()) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    ForYouBoostRequest request{.pool = pool(kRemotePreviewCount, true),
                               .history = m_lib.history().history(),
                               .watchlist = m_lib.watchlist(),
                               .simklWatching = m_lib.startup().sectionState().trackers.simklWatching,
                               .serializdWatching = m_lib.startup().sectionState().trackers.serializdWatching,
                               .tmdb = m_lib.tmdbCredentials(),
                               .simkl = TrackerAccounts::simklCredentials(m_lib),
                               .trakt = TrackerAccounts::traktCredentials(m_lib)};
    // Read now because the request is moved into the call below.
    const qsizetype poolSize = request.pool.size();
    // The shared pointer keeps the enricher alive across the wait, and lastRunFailed is asked of
    // that same object.
    const std::shared_ptr<ForYouRemoteEnricher> forYou = m_lib.clients().forYou;
    const QHash<QString, double> boosts = co_await forYou->collectBoosts(std::move(request));
    if (!alive || !m_lib.appForeground()) co_return;
    // A failed run still stores its boosts and fingerprint below; the retry clears the fingerprint
    // later. The pending flag keeps failures from stacking up retries.
    if (forYou->lastRunFailed() && !m_remoteRetryPending) m_ctx.scope.start(retryRemoteLater());
    logI(kTag,
         u"for-you-remote boosts=" + QString::number(boosts.size()) + u" pool=" + QString::number(poolSize));
    // Compares keys only. Going from {A, B} to {A, C} is a change, while new values for A and B
    // are stored but leave the cached list in place until its next rebuild.
    bool changed = boosts.size() != m_remoteBoosts.size();
    for (auto it = boosts.cbegin(); !changed && it != boosts.cend(); ++it)
        changed = !m_remoteBoosts.contains(it.key());
    m_remoteBoosts = boosts;
    m_remoteFingerprint = fingerprint;
    if (changed) {
        clearRecommendationsCache();
        if (!m_lib.isDisposed()) m_lib.notifyListenersAfterIdle();
    }
}

} // namespace zelv
