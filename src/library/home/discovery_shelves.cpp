/*
 * Builds two rows, trending and popular, from the TMDB lists by matching them against titles the
 * library holds. A getter starts ensureTmdbDiscoveryShelves and then returns the filtered row
 * stored in LibraryProvider, so a finished build reaches the screen through a later notification.
 * The ensure step compares a fingerprint of the inputs with that of the last stored build and, if
 * one is due, queues build on the background queue. build fetches the lists, gathers a pool of
 * candidates, matches, stores both rows and only then records the fingerprint. After each co_await
 * the liveness token is tested before members are touched.
 */
#include "library/home/discovery_shelves.h"

#include "base/log_hook.h"
#include "foundation/async/task_scope.h"
#include "foundation/background/background_action_queue.h"
#include "ingest/metadata/simkl_match_index.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/search/library_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "services/metadata/recommendations/cached_tmdb_discovery.h"
#include "services/metadata/tmdb_local_discovery.h"
#include "storage/vod/vod_catalog_db.h"

#include <QSet>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;

// Compares position by position, so the same titles in a new order count as different. Fields
// other than the id are not looked at.
bool sameIds(const QList<MediaItem>& a, const QList<MediaItem>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id() != b[i].id()) return false;
    return true;
}

// The kind alone does not decide: a vod item with a season, an episode number or a series id is
// not a film. A series id of only spaces counts as absent.
bool isFilm(const MediaItem& m) {
    return m.kind() == MediaKind::vod && !m.seasonNumber() && !m.episodeNumber() &&
           m.seriesId().value_or(QString()).trimmed().isEmpty();
}

// The caller passes the same seen set for both lists, so the second call returns only ids the
// first did not. Trending 5, 7, 7 and popular 7, 9 give 5, 7 and then 9. Ids of 0 or below are
// dropped.
QList<int64_t> idsOf(const QList<TmdbSearchHit>& hits, QSet<int64_t>& seen) {
    QList<int64_t> out;
    for (const TmdbSearchHit& h : hits)
        if (h.id > 0 && !seen.contains(h.id)) {
            seen.insert(h.id);
            out.append(h.id);
        }
    return out;
}

} // namespace

DiscoveryShelves::DiscoveryShelves(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

QList<MediaItem> DiscoveryShelves::tmdbTrendingShelf() {
    m_ctx.scope.start(ensureTmdbDiscoveryShelves());
    return filterDiscoveryShelf(m_lib.tmdbTrendingShelf());
}

QList<MediaItem> DiscoveryShelves::tmdbPopularShelf() {
    m_ctx.scope.start(ensureTmdbDiscoveryShelves());
    return filterDiscoveryShelf(m_lib.tmdbPopularShelf());
}

// Runs on every read because a stored row can be older than the last change to source visibility
// or to the parental lock.
QList<MediaItem> DiscoveryShelves::filterDiscoveryShelf(const QList<MediaItem>& items) {
    QList<MediaItem> out;
    if (items.isEmpty()) return out;
    SourcesTheme& sources = m_lib.sources();
    const std::shared_ptr<ParentalLockProvider> lock = sources.parentalLock;
    SearchCollapse& collapse = m_lib.search().collapse();
    VodFamilies& families = m_lib.vod().families();
    QSet<QString> seen;
    for (const MediaItem& m : items) {
        if (!sources.isListedVodSourceVisible(m.sourceId())) continue;
        if (lock) {
            if (m.sourceId() && lock->isSourceIdHidden(*m.sourceId())) continue;
            if (m.kind() == MediaKind::live ? lock->isLiveChannelHidden(m) : lock->isAdultItemHidden(m))
                continue;
        }
        // The key is noted only after the visibility tests, so a hidden copy of a title cannot
        // take the place of a visible one that comes later.
        const QString key = collapse.searchDedupeKey(m);
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append(isFilm(m) ? families.resolveVodVariant(m) : m);
    }
    return out;
}

// Hashes the inputs whose change makes the stored rows outdated. The key is trimmed as in the
// emptiness tests, so added spaces do not cause a rebuild.
QString DiscoveryShelves::fingerprint() const {
    const std::shared_ptr<ParentalLockProvider> lock = m_lib.sources().parentalLock;
    return QString::number(qHashMulti(0, m_lib.tmdbCredentials().apiKey().trimmed(),
                                      m_lib.vod().vodCacheCount(), m_lib.vod().groups().vodPreviewRevision(),
                                      m_lib.sources().sourcesRevision(),
                                      lock ? lock->lockFilterStamp() : u"none"_s, m_lib.vod().useVodDb()));
}

QCoro::Task<> DiscoveryShelves::ensureTmdbDiscoveryShelves() {
    if (!m_lib.appForeground() || m_running || m_lib.isDisposed()) co_return;
    if (m_lib.tmdbCredentials().apiKey().trimmed().isEmpty()) {
        if (!m_lib.tmdbPopularShelf().isEmpty() || !m_lib.tmdbTrendingShelf().isEmpty() ||
            m_lib.tmdbDiscoveryAttempted()) {
            m_lib.clearTmdbDiscoveryShelves();
            // Without a stored print, entering the same key again leads to a new build even when
            // all other inputs are unchanged.
            m_fingerprint.reset();
            m_retryAt.reset();
            m_lib.notifyListenersAfterIdle();
        }
        co_return;
    }
    // Taken before the build is queued and handed to it. If an input changes while the build waits
    // or runs, the next call computes another print and sees that a build is due.
    const QString print = fingerprint();
    const bool retryDue = m_retryAt && m_ctx.clock.monotonicMicros() >= *m_retryAt;
    if (print == m_fingerprint && m_lib.tmdbDiscoveryAttempted() && !retryDue) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    // Set before the first co_await, so a second getter call during the wait stops at the guard at
    // the top instead of queueing another build.
    m_running = true;
    try {
        co_await m_ctx.backgroundQueue.enqueue([this, print] { return build(print); }, kTag,
                                               BackgroundPriority::low, alive);
    } catch (...) {
        if (alive) m_lib.markTmdbDiscoveryAttempted();
    }
    // Reached after a failure too, since the catch swallows it; left set, the flag would block all
    // later builds.
    if (alive) m_running = false;
}

// The conditions are tested again because the app may have left the foreground while the task was
// queued. Each early return leaves the print, the retry time and the stored rows as they were, so
// the build is still due at the next call.
QCoro::Task<> DiscoveryShelves::build(QString print) {
    const TmdbCredentials credentials = m_lib.tmdbCredentials();
    if (!m_lib.appForeground() || credentials.apiKey().trimmed().isEmpty()) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    const std::shared_ptr<TmdbLocalDiscovery> discovery = m_lib.clients().discovery;
    if (!discovery) co_return;
    const TmdbDiscoveryLists lists = co_await discovery->fetchLists(credentials);
    if (!alive || !m_lib.appForeground()) co_return;

    QList<MediaItem> pool;
    QSet<int64_t> seen;
    QList<int64_t> ids = idsOf(lists.trending, seen);
    ids += idsOf(lists.popular, seen);
    VodTheme& vod = m_lib.vod();
    // The database is asked only for the listed ids, while the sources below add their items
    // whether or not they match; the index sorts that out.
    if (vod.useVodDb() && !ids.isEmpty()) {
        try {
            VodCatalogDb& db = m_lib.vodDb();
            pool = co_await db.itemsByTmdbIds(ids, vod.store().vodAllowedSourceIds(),
                                              vod.store().parentalExcludeAdult());
        } catch (...) {
            // Only the database's titles are missing from the pool.
            pool.clear();
        }
        if (!alive) co_return;
    }
    pool += m_lib.watchlist();
    for (const MediaItem& m : m_lib.localMedia())
        if (!m_lib.history().isHistoryTombstoned(m)) pool.append(m);
    pool += vod.groups().vodPreview(kPreviewCount, false);
    pool += vod.groups().vodPreview(kPreviewCount, true);
    int n = 0;
    // A QHash has no useful order, so a cache of 5000 streams adds an arbitrary 400 of them.
    const QHash<QString, MediaItem>& cache = vod.store().vodStreamCache();
    for (auto it = cache.cbegin(); it != cache.cend() && n < kCacheItems; ++it, ++n)
        pool.append(*it);
    for (const MediaItem& m : m_lib.catalog())
        if (m.kind() == MediaKind::vod || m.kind() == MediaKind::series) pool.append(m);
    const SimklMatchIndex index = co_await SimklMatchIndex::buildAsync(pool, m_ctx.timers);
    if (!alive) co_return;

    SourcesTheme& sources = m_lib.sources();
    const std::shared_ptr<ParentalLockProvider> lock = sources.parentalLock;
    const auto accept = [&sources, lock](const MediaItem& m) {
        return sources.isListedVodSourceVisible(m.sourceId()) && !(lock && lock->isItemHidden(m));
    };
    HomeShelves& shelves = m_lib.home().shelves();
    // The limit counts tiles after collapsing, so three copies of one film with the same key use
    // one of the 18 places.
    QList<MediaItem> trending = shelves.collapseHomeShelfItems(
        TmdbLocalDiscovery::matchHits(accept, lists.trending, index), kShelfLimit);
    QList<MediaItem> popular = shelves.collapseHomeShelfItems(
        TmdbLocalDiscovery::matchHits(accept, lists.popular, index), kShelfLimit);
    if (!m_lib.appForeground()) co_return;
    // The first attempt counts as a change even if both rows are empty, because nothing has been
    // marked as attempted yet.
    const bool changed = !(m_lib.tmdbDiscoveryAttempted() && sameIds(trending, m_lib.tmdbTrendingShelf()) &&
                           sameIds(popular, m_lib.tmdbPopularShelf()));
    logI(u"shelf", kTag + u" trending="_s + QString::number(trending.size()) + u" popular="_s +
                       QString::number(popular.size()) + u" hits="_s +
                       QString::number(lists.trending.size()) + u'+' + QString::number(lists.popular.size()));
    // Popular is passed first, the reverse of the order above; both lists have the same type, so
    // the compiler would not notice a swap. The sizes are logged before this line because the move
    // empties the lists.
    m_lib.storeTmdbDiscoveryShelves(std::move(popular), std::move(trending), changed);
    m_fingerprint = print;
    // A partly failed fetch still stores its rows and print, and the retry time alone makes the
    // next build due. With a lifetime of one minute, a build ending at 5,000,000 microseconds is
    // due again from 65,000,000.
    if (lists.failed)
        m_retryAt =
            m_ctx.clock.monotonicMicros() +
            std::chrono::duration_cast<std::chrono::microseconds>(CachedTmdbDiscovery::kFailedTtl).count();
    else
        m_retryAt.reset();
    if (changed && !m_lib.isDisposed()) m_lib.notifyListenersAfterIdle();
}

} // namespace zelv
