// The Plex watchlist: read with the account token of a Plex source, kept as the "Plex" shelf and
// relinked as the catalogue grows. No statuses, progress or stamps: only the shelf.

#include "library/trackers/trackers_theme.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_theme.h"
#include "services/media_servers/plex_client.h"
#include "services/media_servers/plex_watchlist.h"
#include "services/trackers/import/tracker_log.h"
#include "storage/stores/library_store.h"

namespace zelv {

// Picks an account token from the Plex sources, reads the account's watchlist and resolves it into
// one stored shelf. syncPlexWatchlist tests the gates and queues plexBody, which records its
// outcome in m_plex instead of throwing. relinkPlexWatchlist queues a job that matches the stored
// shelf again without asking Plex. Both ways fetch the shared match index, widen it with a limited
// number of database searches and resolve against the result. The shelf in state() is what the two
// have in common.
std::optional<QString> TrackersTheme::plexWatchlistToken() const {
    std::optional<QString> first;
    for (const IptvSource& s : m_lib.sources().sources()) {
        if (s.type() != IptvSourceType::plex) continue;
        // The token is kept in the source's password field. A blank one is passed over, so a later
        // source can still supply it.
        const QString token = s.password().value_or(QString()).trimmed();
        if (token.isEmpty()) continue;
        // A fast-provider source wins wherever it stands in the list; otherwise the first source
        // with a token does. A server with token A followed by a fast provider with token B gives
        // B, and A when the second is absent.
        if (PlexClient::isFastProvider(s)) return token;
        if (!first) first = token;
    }
    return first;
}

// Looks at no token, unlike the method above, so the source found here need not be the one whose
// token is used.
std::optional<IptvSource> TrackersTheme::plexFastSource() const {
    for (const IptvSource& s : m_lib.sources().sources())
        if (PlexClient::isFastProvider(s)) return s;
    return std::nullopt;
}

namespace {

// One title to look for, built from a fetched hit in the sync and from a shelf item in the relink.
// Both fill it by position, so the order of the fields matters.
struct WatchlistLookup {
    SimklIds ids;
    QString title;
    std::optional<int64_t> year;
    bool show = false;
};

// The match pools hold only the on-demand titles kept in memory; with the catalogue in its
// database (a media server's always is) a title the index misses is looked for there by its
// name, a bounded number of times, and the index widened with what that finds.
QCoro::Task<IndexPtr> widenedForWatchlist(TrackersTheme& trackers, bool useVodDb, IndexPtr index,
                                          QList<WatchlistLookup> wanted) {
    if (!useVodDb || !index) co_return index;
    QList<MediaItem> found;
    int lookups = 0;
    for (const WatchlistLookup& w : std::as_const(wanted)) {
        // The limit counts searches, not entries: titles the index already knows cost nothing. If
        // the first 50 entries match, the 51st still has the full number of searches left.
        if (lookups >= TrackersTheme::kProgressFtsLookups) break;
        if (index->match(w.ids, w.title, w.year, w.show ? MatchKind::show : MatchKind::film)) continue;
        ++lookups;
        found += co_await trackers.vodFtsHitsForTrackerTitle(w.title, w.show);
    }
    if (found.isEmpty()) co_return index;
    // The shared index is const and may be in use elsewhere, so the finds go into a copy that
    // serves this caller alone.
    SimklMatchIndex widened(*index);
    widened.addAll(found);
    co_return std::make_shared<const SimklMatchIndex>(std::move(widened));
}

} // namespace

// Without a token there is nothing to sync, forced or not; the remaining conditions are those of
// gatesPass, applied to the Plex run state.
bool TrackersTheme::plexGatesPass(bool force) const {
    if (m_disposed || !plexWatchlistToken()) return false;
    return gatesPass(m_plex, QStringLiteral("plex"), force);
}

// The gates are tested before queuing, so a run that may not start takes no place in the queue.
// plexBody tests again what can change while it waits there.
QCoro::Task<> TrackersTheme::syncPlexWatchlist(bool force) {
    if (!plexGatesPass(force)) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    openHydrateIdleWait(force);
    co_await m_ctx.backgroundQueue.enqueue([this, force] { return plexBody(force); },
                                           QStringLiteral("plex-watchlist-sync"), BackgroundPriority::high,
                                           alive);
}

// The token is read anew because the Plex source may have been removed or changed while the job
// was queued. A caught failure ends up in m_plex and the log, so whoever awaits the job must look
// there for it.
QCoro::Task<> TrackersTheme::plexBody(bool force) {
    const std::optional<QString> token = plexWatchlistToken();
    if (m_disposed || !token) co_return;
    const QString source = QStringLiteral("plex");
    if (m_plex.syncing) {
        TrackerLog::syncSkip(source, QStringLiteral("in-flight"));
        co_return;
    }
    // A run nobody forced is skipped while the app is in the background; a forced one goes ahead.
    if (!force && !m_lib.appForeground()) {
        TrackerLog::syncSkip(source, QStringLiteral("background"));
        co_return;
    }
    const LivenessToken alive = m_lib.livenessToken();
    ++m_plex.bodies;
    m_plex.syncing = true;
    m_plex.startedAt = m_ctx.clock.now();
    m_lib.notifyListeners();
    const int64_t startedMicros = m_ctx.clock.monotonicMicros();
    TrackerLog::syncStart(source, force);
    bool ok = true;
    std::optional<QString> detail;
    try {
        // Only this client type can fetch the watchlist. An unset or different client gives null,
        // and the throw below is caught further down and kept as the run's error.
        auto* account = dynamic_cast<PlexAccountHttpClient*>(m_lib.options().mediaServers.plexAccount.get());
        if (!account) throw ZelvError(QStringLiteral("Plex watchlist is not available in this build"));
        // The client stays alive for the fetch even if the composition swaps it meanwhile.
        const std::shared_ptr<PlexAccountClient> hold = m_lib.options().mediaServers.plexAccount;
        const QString clientId = co_await m_lib.sources().plexClientIdentifier();
        if (!alive) co_return;
        const QList<PlexWatchlistHit> hits = co_await account->fetchWatchlist(*token, clientId);
        if (!alive) co_return;
        co_await FrameScheduler::current().yieldLoop({.label = QStringLiteral("plex-watchlist")});
        if (!alive) co_return;
        IndexPtr index = co_await ensureTrackerMatchIndex();
        if (!alive) co_return;
        QList<WatchlistLookup> wanted;
        for (const PlexWatchlistHit& h : hits)
            wanted.append({{.tmdb = h.tmdbId, .imdb = h.imdbId}, h.title, h.year, h.isShow});
        index = co_await widenedForWatchlist(*this, m_lib.vod().useVodDb(), index, std::move(wanted));
        if (!alive) co_return;
        QList<MediaItem> shelf = co_await resolvePlexWatchlistItemsAsync(hits, plexFastSource(), index);
        if (!alive) co_return;
        // Replaces the shelf as a whole, so an emptied watchlist on the account empties it as
        // well. A fetch that throws never gets here and the old shelf stays.
        state().plexWatchlist = shelf;
        co_await m_lib.store().savePlexWatchlist(shelf);
        if (!alive) co_return;
        TrackerLog::shelf(source, QStringLiteral("watchlist"), shelf.size());
    } catch (const std::exception& e) {
        ok = false;
        detail = errorText(e);
    }
    if (!alive) co_return;
    // The run state is complete before the listeners are told. A good run also clears the last
    // error, since detail is then unset and gives an empty string.
    m_plex.syncing = false;
    m_plex.lastFailed = !ok;
    m_plex.lastError = detail.value_or(QString());
    ++m_plex.finished;
    TrackerLog::syncEnd(source, (m_ctx.clock.monotonicMicros() - startedMicros) / 1000, ok, detail);
    m_lib.notifyListeners();
    Q_EMIT trackerSyncPhaseChanged();
}

QCoro::Task<> TrackersTheme::relinkPlexWatchlist(BackgroundPriority priority) {
    if (state().plexWatchlist.isEmpty()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    // The priority goes to the queue and to the job as well, because the job treats low priority
    // differently.
    co_await m_ctx.backgroundQueue.enqueue([this, priority] { return relinkPlexJob(priority); },
                                           QStringLiteral("plex-watchlist-relink"), priority, alive);
}

QCoro::Task<> TrackersTheme::relinkPlexJob(BackgroundPriority priority) {
    const LivenessToken alive = m_lib.livenessToken();
    if (m_disposed || state().plexWatchlist.isEmpty()) co_return;
    // Low-priority work is given up when the idle gate is closed; the job does not queue itself
    // again.
    if (priority == BackgroundPriority::low && !idleGateOpen()) co_return;
    const ItemList before = std::make_shared<const QList<MediaItem>>(state().plexWatchlist);
    LibraryCore::QuietScope quiet(m_lib);
    IndexPtr index = co_await ensureTrackerMatchIndex();
    if (!alive) co_return;
    QList<WatchlistLookup> wanted;
    // Only watchlist entries that have no play address and are not playable yet are searched for,
    // so linked ones do not use up the limited searches.
    for (const MediaItem& item : *before)
        if (item.playUrl().trimmed().isEmpty() && !isPlexWatchlistPlayable(item) && isPlexWatchlistItem(item))
            wanted.append({{.tmdb = item.tmdbId(), .imdb = item.imdbId()},
                           item.title(),
                           item.year(),
                           item.kind() == MediaKind::series});
    index = co_await widenedForWatchlist(*this, m_lib.vod().useVodDb(), index, std::move(wanted));
    if (!alive) co_return;
    const ItemList relinked = co_await relinkPlexWatchlistItemsAsync(before, plexFastSource(), index);
    if (!alive) co_return;
    // The same pointer means nothing was relinked. Otherwise the list is compared with the shelf
    // as it is now, and an equal one is not written again.
    if (relinked != before && watchingShelfChanged(state().plexWatchlist, *relinked)) {
        state().plexWatchlist = *relinked;
        co_await m_lib.store().savePlexWatchlist(*relinked);
        if (!alive) co_return;
    }
    // Reached whether or not the shelf changed.
    if (!m_disposed) m_lib.notifyListenersAfterIdle();
}

} // namespace zelv
