/*
 * Adds metadata from the chosen provider, from TMDB and from Xtream's per-title call to library
 * items, series episodes and collections. A lookup resolves an external id, fetches, merges the
 * answer with what is known, stores it in the details cache and then spreads it over the library's
 * copies. Season art goes through fetchOnce, which keeps finished answers and running fetches by
 * key so that callers share one request. The coroutines take a liveness token before they suspend
 * and test it after, because the library may be gone when they resume.
 */
#include "library/details/enrichment.h"

#include "base/log_hook.h"
#include "foundation/async/change_notifier.h"
#include "foundation/background/interactive_work_gate.h"
#include "foundation/network/network_errors.h"
#include "ingest/metadata/episode_art_overlay.h"
#include "ingest/metadata/external_ids.h"
#include "ingest/metadata/metadata_match.h"
#include "ingest/metadata/simkl_match_index.h"
#include "ingest/rules/vod_grouping.h"
#include "ingest/xtream/xtream_client.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "services/metadata/metadata_enricher.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

#include <QSet>
#include <QUuid>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;

// Unset, zero and negative ids all count as having no id.
bool positive(const std::optional<int64_t>& id) {
    return id && *id > 0;
}

// Folds an unset value and one of only spaces into the same empty string, so callers need a single
// isEmpty test.
QString trimmedOf(const std::optional<QString>& s) {
    return s ? s->trimmed() : QString();
}

bool anyEpisodes(const SeriesInfo& info) {
    for (const SeriesSeason& s : info.seasons())
        if (!s.episodes().isEmpty()) return true;
    return false;
}

// With no season asked for, every season that has episodes matches; a season without episodes
// never does, even when it is asked for by number.
bool seasonMatches(const SeriesSeason& s, const std::optional<int64_t>& season) {
    return (!season || s.seasonNumber() == *season) && !s.episodes().isEmpty();
}

// The TMDB pass sets orAirDate, so a season is still fetched while one of its episodes lacks an
// air date. The Trakt and Simkl passes go by episodeNeedsArt alone. One needy episode is enough
// for the whole season.
bool seasonNeedsArt(const SeriesSeason& s, const SeriesInfo& info, const MediaItem& series, bool orAirDate) {
    for (const SeriesEpisode& e : s.episodes())
        if (EpisodeArtOverlay::episodeNeedsArt(e, info, series) || (orAirDate && !e.airDate())) return true;
    return false;
}

// The current season of that number (the info changes as it is merged).
const SeriesSeason* seasonNumbered(const SeriesInfo& info, int64_t number) {
    // The result points into info, so it must not be used once a merge has replaced info; callers
    // look the season up again for each number. Null means the info has no such season.
    for (const SeriesSeason& s : info.seasons())
        if (s.seasonNumber() == number) return &s;
    return nullptr;
}

// Passing failures (the network, a time-out, a 5xx answer) may be asked again later.
bool isTransientFailure(std::exception_ptr error) {
    try {
        // Rethrowing recovers the type behind the pointer. The handler for an oversized response
        // stands before the general network one, so such a response counts as lasting whatever its
        // base class is. Unknown exceptions count as lasting too.
        std::rethrow_exception(error);
    } catch (const ResponseTooLargeException&) {
        return false;
    } catch (const NetworkError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString errorTextOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

// Wraps a stored list in a task, so that fetchOnce can hand out a finished answer and a running
// fetch through one return type.
template <typename T> QCoro::Task<QList<T>> readyList(QList<T> list) {
    co_return list;
}

// Runs one fetch and files its answer; the cache outlives it only while `alive` holds.
template <typename T>
QCoro::Task<QList<T>> runArtFetch(EpisodeArtCache<T>* cache, QString key, QCoro::Task<QList<T>> fetch,
                                  const Clock* clock, LivenessToken alive) {
    // Both outcomes end in done. A failure files an empty list there, which keeps the key from
    // being asked again at once. A transient failure also gets a retryAt time, after which
    // fetchOnce passes over the stored entry; a lasting one has no such time and goes on answering
    // with the empty list.
    QList<T> out;
    std::exception_ptr error;
    try {
        out = co_await std::move(fetch);
    } catch (...) {
        // Only kept here, so that the liveness test below runs for a failed fetch as well, before
        // the cache is touched.
        error = std::current_exception();
    }
    // Nothing is filed once the library is gone. The waiting caller still gets the list, which is
    // empty if the fetch failed.
    if (!alive) co_return out;
    cache->inFlight.remove(key);
    if (error) {
        const bool transient = isTransientFailure(error);
        logW(u"details", u"episode art failed key=" + key + (transient ? u" (retry later): " : u": ") +
                             errorTextOf(error));
        out.clear();
        // The time is on the monotonic clock in microseconds, the same clock and unit fetchOnce
        // compares with, so a change of the system time does not move the retry.
        if (transient)
            cache->retryAt.insert(
                key, clock->monotonicMicros() +
                         std::chrono::duration_cast<std::chrono::microseconds>(Enrichment::kTransientRetry)
                             .count());
        else
            cache->retryAt.remove(key);
    } else {
        cache->retryAt.remove(key);
    }
    cache->done.insert(key, out);
    co_return out;
}

} // namespace

Enrichment::Enrichment(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

// A key made only of spaces counts as no key.
bool Enrichment::hasTmdbKey() const {
    return !m_lib.tmdbCredentials().apiKey().trimmed().isEmpty();
}

bool Enrichment::traktConfigured() const {
    return m_lib.startup().sectionState().trackers.trakt.isConfigured();
}

bool Enrichment::simklConfigured() const {
    return m_lib.startup().sectionState().trackers.simkl.isConfigured();
}

std::optional<MediaDetails> Enrichment::cachedDetails(const MediaItem& item) const {
    return m_lib.details().cache().detailsFor(item);
}

// ---- the chosen provider ----

std::shared_ptr<MetadataEnricher> Enrichment::activeEnricherShared() const {
    // Null when the provider is off. Callers that await a request should hold the returned pointer
    // in a local, as the methods below do, since the client set may be replaced while they are
    // suspended.
    const ServiceClientSet& c = m_lib.clients();
    switch (m_lib.metadataSettings().provider()) {
    case MetadataProviderId::simkl:
        return c.simklEnricher;
    case MetadataProviderId::trakt:
        return c.traktEnricher;
    case MetadataProviderId::tmdb:
        return c.tmdbEnricher;
    case MetadataProviderId::off:
        break;
    }
    return nullptr;
}

// The shared pointer is gone when this returns, so the raw one is good only while the client set
// still holds the enricher. It suits a check made on the spot, not use across an await.
MetadataEnricher* Enrichment::activeEnricher() const {
    return activeEnricherShared().get();
}

bool Enrichment::isMetadataEnricherAvailable() const {
    const MetadataEnricher* e = activeEnricher();
    return e && e->isAvailable();
}

// The local pointer lives in the coroutine's frame, which keeps the enricher alive until the
// search has ended. An unavailable provider gives an empty list, the same as a search without
// hits.
QCoro::Task<QList<MetadataSearchHit>> Enrichment::searchMetadata(QString query) {
    if (!isMetadataEnricherAvailable()) co_return QList<MetadataSearchHit>{};
    const std::shared_ptr<MetadataEnricher> enricher = activeEnricherShared();
    co_return co_await enricher->search(std::move(query));
}

// Fetches the record the user matched, fills its gaps from TMDB, caches it and merges it onto the
// library's copies. No answer changes nothing. Unlike providerOverlay it catches nothing, so a
// failed request reaches the caller.
QCoro::Task<> Enrichment::applyMetadataMatch(MediaItem item, QString externalId, QString type) {
    if (!isMetadataEnricherAvailable()) co_return;
    // Kept for the whole match: a proxy change may replace the set meanwhile.
    const std::shared_ptr<MetadataEnricher> enricher = activeEnricherShared();
    LivenessToken alive = m_lib.livenessToken();
    const std::optional<MediaDetails> found = co_await enricher->enrich(item, externalId, type);
    if (!alive || !found) co_return;
    const MediaDetails supplemented = co_await supplementWithTmdb(item, *found);
    if (!alive) co_return;
    DetailsCache& cache = m_lib.details().cache();
    // Cached before the merge and without a notification, so the screens are not told of the new
    // record while the library's copies still lack it.
    co_await cache.cacheDetails(supplemented, false);
    if (!alive) co_return;
    co_await cache.applyDetailsToCatalog(item, supplemented);
}

// Builds a record and returns it without caching it. The provider's answer is laid over the
// source's record when there is one and taken as it is otherwise. Null stands for no overlay at
// all: provider unavailable, an origin that is not to be enriched, nothing found, a failure, or
// the library gone.
QCoro::Task<std::optional<MediaDetails>> Enrichment::providerOverlay(MediaItem item,
                                                                     std::optional<MediaDetails> source) {
    const std::shared_ptr<MetadataEnricher> enricher = activeEnricherShared();
    if (!enricher || !enricher->isAvailable() ||
        !MetadataMatch::shouldEnrich(item.origin(), m_lib.metadataSettings().enrichMediaServers()))
        co_return std::nullopt;
    LivenessToken alive = m_lib.livenessToken();
    try {
        const std::optional<MediaDetails> found = co_await enricher->enrich(item, std::nullopt, std::nullopt);
        if (!alive || !found) co_return std::nullopt;
        MediaDetails laid =
            source ? MetadataMatch::overlayPresentation(*source, *found, m_lib.clock().now()) : *found;
        MediaDetails supplemented = co_await supplementWithTmdb(item, std::move(laid));
        if (!alive) co_return std::nullopt;
        co_return supplemented;
    } catch (const std::exception& e) {
        // The source's record stands.
        logD(u"details",
             u"provider overlay failed item="_s + item.id() + u": "_s + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// Fills gaps from TMDB in a record another provider made. With TMDB itself as the provider,
// without a key or without a positive id, the details come back unchanged and no request is made.
QCoro::Task<MediaDetails> Enrichment::supplementWithTmdb(MediaItem item, MediaDetails details) {
    if (!hasTmdbKey() || m_lib.metadataSettings().provider() == MetadataProviderId::tmdb) co_return details;
    const std::optional<int64_t> tmdbId = details.tmdbId() ? details.tmdbId() : item.tmdbId();
    if (!positive(tmdbId)) co_return details;
    // One gap is enough to ask: a thin cast, no collection id, or neither a trailer key nor a
    // trailer link. A record with full cast and trailer but no collection id is therefore still
    // looked up.
    const bool missing =
        MetadataMatch::isThinCast(details.cast()) || !details.collectionId() ||
        (trimmedOf(details.trailerKey()).isEmpty() && trimmedOf(details.trailerUrl()).isEmpty());
    if (!missing) co_return details;
    // TMDB numbers films and series separately, so one number can name a film and an unrelated
    // series, and the order of asking decides which is taken. A series item, a season number,
    // seasons in the record or a marker in its id, as in simkl-tv-12, puts the series request
    // first. The other kind is asked only when the first returns nothing.
    const QString& id = details.id();
    const bool filmFirst = item.kind() != MediaKind::series && !item.seasonNumber() &&
                           details.seasons().isEmpty() && !id.contains(u"-tv-") && !id.contains(u"-anime-") &&
                           !id.contains(u"-show-");
    // Client, credentials and language are taken before the first await and kept in the frame, so
    // both requests use the same ones even if the settings change between them.
    const std::shared_ptr<TmdbClient> tmdb = m_lib.clients().tmdb;
    const TmdbCredentials credentials = m_lib.tmdbCredentials();
    const QString language = MetadataMatch::languageTag();
    const Clock& clock = m_ctx.clock;
    LivenessToken alive = m_lib.livenessToken();
    try {
        std::optional<MediaDetails> found;
        if (filmFirst) {
            found = co_await tmdb->fetchMovie(credentials, *tmdbId, language, item.id());
            if (!found) found = co_await tmdb->fetchTv(credentials, *tmdbId, language, item.id());
        } else {
            found = co_await tmdb->fetchTv(credentials, *tmdbId, language, item.id());
            if (!found) found = co_await tmdb->fetchMovie(credentials, *tmdbId, language, item.id());
        }
        if (!found || !alive) co_return details;
        co_return MetadataMatch::fillMissing(details, *found, clock.now());
    } catch (...) {
        // The supplement only ever adds; its failures leave the details as they were.
    }
    co_return details;
}

// ---- Xtream per-title info ----

QCoro::Task<MediaItem> Enrichment::enrichVodItem(MediaItem item, EnrichVodOptions options) {
    // Completes one Xtream title from its source's own info call, then writes it to the stream
    // cache, the shown category list and, given a TMDB id, the details cache. The early exits and
    // the catch return the item as it came, so a caller cannot tell a failure from a title that
    // was not eligible.
    if (!item.streamId() || item.origin() != MediaOrigin::iptvXtream || !item.sourceId()) co_return item;
    const std::optional<IptvSource> source = m_lib.sources().sourceById(*item.sourceId());
    if (!source || source->type() != IptvSourceType::xtream) co_return item;
    LivenessToken alive = m_lib.livenessToken();
    try {
        const std::shared_ptr<XtreamClient> xtream = m_lib.clients().xtream;
        const QString streamId = *item.streamId();
        std::optional<XtreamVodInfo> info;
        // A request made for the user runs through the work gate and carries the gate's context;
        // the sibling sweep sets userFacing to false and calls the client directly. The lambda
        // holds its own copies of the client, the source and the stream id.
        if (options.userFacing)
            info = co_await m_ctx.workGate.run([xtream, source, streamId](RequestContext context) {
                return xtream->fetchVodInfo(*source, streamId, context);
            });
        else
            info = co_await xtream->fetchVodInfo(*source, streamId);
        if (!info || !alive) co_return item;
        const MediaItem completed = VodGrouping::decorate(XtreamClient::applyVodInfo(item, *info));
        // Compared as optionals, so an id that goes from unset to a value counts as a change. Only
        // such a change can alter how titles are grouped, which is why the variant index is left
        // alone otherwise.
        const bool idsChanged = completed.tmdbId() != item.tmdbId() || completed.imdbId() != item.imdbId();
        VodTheme& vod = m_lib.vod();
        // The write-behind upserts it into the catalogue database when that is on.
        vod.store().replaceVodCacheItem(completed);
        if (idsChanged) {
            vod.families().invalidateVodVariantIndex();
            // The sweep calls back into this method with discoverSiblings false. That ends the
            // recursion after one level; without it each completed sibling would start a sweep of
            // its own.
            if (options.discoverSiblings && positive(completed.tmdbId())) {
                // Awaiting holds back the category list, the details record and the result until
                // the whole sweep is done. Otherwise the scope takes the sweep over and this title
                // goes on at once.
                if (options.awaitSiblings)
                    co_await enrichXtreamTmdbSiblings(completed);
                else
                    m_ctx.scope.start(enrichXtreamTmdbSiblings(completed));
                if (!alive) co_return item;
            }
        }
        // Read only now, after the awaits above, so that changes made to the list in the meantime
        // are not written over with an old copy.
        QList<MediaItem> shown = vod.browse().vodCategoryItems();
        for (MediaItem& m : shown)
            if (m.id() == completed.id()) m = completed;
        vod.browse().setVodCategoryItems(std::move(shown));
        // A record is made only when the info itself carries a TMDB id, because the key is built
        // from it. Id 603 is filed as tmdb-movie-603 and, through mediaItemId, under the item's
        // own id as well, which is how detailsFor finds it from either side.
        if (info->tmdbId) {
            QList<CastMember> cast = info->cast.mid(0, kMaxInfoCast);
            MediaDetails::Data d;
            d.id = u"tmdb-movie-"_s + QString::number(*info->tmdbId);
            d.title = VodGrouping::displayTitle(completed);
            d.mediaItemId = completed.id();
            d.tmdbId = info->tmdbId;
            d.plot = info->plot;
            d.genres = info->genres;
            d.rating = info->rating;
            d.year = info->year;
            d.cast = std::move(cast);
            d.posterUrl = info->posterUrl;
            d.backdropUrl = info->backdropUrl;
            d.runtime = info->duration;
            d.trailerKey = info->youtubeTrailer;
            d.updatedAt = m_ctx.clock.now();
            co_await m_lib.details().cache().cacheDetails(MediaDetails(std::move(d)), true);
            if (!alive) co_return item;
        }
        // Also reached by a title without a TMDB id, for which cacheDetails has sent no
        // notification.
        m_ctx.notifier.notifyListeners();
        co_return completed;
    } catch (...) {
        // The title stays as it came; the screen shows what it has.
    }
    co_return item;
}

// Asks for the Xtream info of the likely siblings of a title that has just gained a TMDB id, so
// that they can gain theirs and be grouped with it. The requests run one after another, with a
// yield to browsing before each one, so a long list does not crowd out the user's own work.
QCoro::Task<> Enrichment::enrichXtreamTmdbSiblings(MediaItem item) {
    LivenessToken alive = m_lib.livenessToken();
    const QList<MediaItem> pool = m_lib.vod().store().vodStreamCache().values();
    QList<MediaItem> candidates = pool;
    // Appended so that the title is among the candidates even when the stream cache does not hold
    // it.
    candidates.append(item);
    const QList<MediaItem> siblings = VodGrouping::likelyMissingTmdbSiblings(candidates, item);
    if (siblings.isEmpty()) co_return;
    bool gained = false;
    for (const MediaItem& sibling : siblings) {
        co_await m_lib.yieldToBrowse(u"xtream-tmdb-siblings"_s);
        if (!alive || m_lib.isDisposed()) co_return;
        // Read again on every turn, since the copy in siblings dates from before the first await
        // and the title may have been completed since. When it has left the cache, the older copy
        // stands in.
        const MediaItem current = m_lib.vod().store().vodStreamCache().value(sibling.id(), sibling);
        // The id, titles and tags are handed over too, so a sibling whose TMDB id can be worked
        // out from them is skipped without a request.
        if (positive(ExternalIds::resolvedTmdbId(current.id(), current.originalTitle(), current.title(),
                                                 current.tmdbId(), current.tags())))
            continue;
        const MediaItem done =
            co_await enrichVodItem(current, EnrichVodOptions{.discoverSiblings = false, .userFacing = false});
        if (!alive) co_return;
        if (positive(done.tmdbId())) gained = true;
    }
    // Without a gain there is nothing to regroup, and the screens are not told.
    if (!gained || m_lib.isDisposed()) co_return;
    m_lib.vod().families().invalidateVodVariantIndex();
    m_ctx.notifier.notifyListeners();
}

// ---- episode art ----

template <typename T>
QCoro::Task<QList<T>> Enrichment::fetchOnce(EpisodeArtCache<T>& cache, const QString& key,
                                            std::function<QCoro::Task<QList<T>>()> start) {
    // Looks in three places in order: a finished list, a running fetch to join, then a new fetch.
    // An entry in done without a retryAt time is final.
    const int64_t now = m_ctx.clock.monotonicMicros();
    if (const auto it = cache.done.constFind(key); it != cache.done.cend()) {
        const auto retry = cache.retryAt.constFind(key);
        // With a retry time of 5000, a call at 4999 still gets the stored empty list and a call at
        // 5000 goes on to fetch again. The old entry stays in done until the new answer overwrites
        // it.
        if (retry == cache.retryAt.cend() || now < *retry) return readyList<T>(*it);
    }
    if (const auto it = cache.inFlight.constFind(key); it != cache.inFlight.cend()) return it->future();
    // start is called only here, so a stored or shared answer makes no request. A QCoro task runs
    // at once up to its first suspension, so runArtFetch may already have tried to remove the key
    // from inFlight; inserting it after that would leave a finished entry with nothing to take it
    // out.
    SharedTask<QList<T>> task(runArtFetch<T>(&cache, key, start(), &m_ctx.clock, m_lib.livenessToken()));
    // A fetch that answered at once has filed itself already.
    if (!task.isCompleted()) cache.inFlight.insert(key, task);
    return task.future();
}

QCoro::Task<QList<TmdbSeasonEpisode>> Enrichment::tmdbSeasonStills(int64_t tmdbId, int64_t season) {
    // Season 2 of series 1399 is filed as 1399|2, so each season is fetched and retried on its
    // own.
    const QString key = QString::number(tmdbId) + u'|' + QString::number(season);
    std::shared_ptr<TmdbClient> tmdb = m_lib.clients().tmdb;
    TmdbCredentials credentials = m_lib.tmdbCredentials();
    return fetchOnce<TmdbSeasonEpisode>(m_tmdbSeasonStills, key, [=] {
        return tmdb->fetchTvSeason(credentials, tmdbId, MetadataMatch::languageTag(), season);
    });
}

QCoro::Task<QList<SeasonEpisodeArt>> Enrichment::traktSeasonArt(QString traktId, int64_t season) {
    const QString key = traktId + u'|' + QString::number(season);
    std::shared_ptr<TraktEnricher> trakt = m_lib.clients().traktEnricher;
    return fetchOnce<SeasonEpisodeArt>(m_traktSeasonArt, key,
                                       [=] { return trakt->fetchEpisodeArt(traktId, season); });
}

QCoro::Task<QList<SeasonEpisodeArt>> Enrichment::simklEpisodeArt(QString simklId, bool anime) {
    // One answer covers all seasons, so the key holds the kind in place of a season number.
    // 12|anime and 12|tv are separate entries, which lets overlaySimklEpisodeArt ask for the
    // second kind after an empty answer for the first.
    const QString key = simklId + u'|' + (anime ? u"anime"_s : u"tv"_s);
    std::shared_ptr<SimklEnricher> simkl = m_lib.clients().simklEnricher;
    return fetchOnce<SeasonEpisodeArt>(m_simklEpisodeArt, key,
                                       [=] { return simkl->fetchEpisodeArt(simklId, anime); });
}

// The chosen provider's art goes in first and TMDB then works on the result, so TMDB is asked only
// for seasons that still lack something. With any provider setting other than Simkl or Trakt, only
// the TMDB pass runs, and that one needs a key.
QCoro::Task<SeriesInfo> Enrichment::enrichSeriesEpisodeArt(MediaItem series, SeriesInfo info,
                                                           std::optional<int64_t> season) {
    LivenessToken alive = m_lib.livenessToken();
    const MetadataProviderId provider = m_lib.metadataSettings().provider();
    if (provider == MetadataProviderId::simkl)
        info = co_await overlaySimklEpisodeArt(series, info, season);
    else if (provider == MetadataProviderId::trakt)
        info = co_await overlayTraktEpisodeArt(series, info, season);
    if (!alive) co_return info;
    if (hasTmdbKey()) info = co_await enrichSeriesEpisodeArtFromTmdb(series, info, season);
    co_return info;
}

QCoro::Task<SeriesInfo> Enrichment::enrichSeriesEpisodeArtFromTmdb(MediaItem series, SeriesInfo info,
                                                                   std::optional<int64_t> season) {
    if (!hasTmdbKey() || !anyEpisodes(info)) co_return info;
    LivenessToken alive = m_lib.livenessToken();
    const std::optional<int64_t> tmdbId = co_await resolveSeriesTmdbId(series);
    if (!alive || !tmdbId) co_return info;
    // Season numbers are collected before the first request because a merge replaces info, which
    // would break a loop running over its seasons.
    QList<int64_t> wanted;
    for (const SeriesSeason& s : info.seasons())
        if (seasonMatches(s, season) && seasonNeedsArt(s, info, series, true))
            wanted.append(s.seasonNumber());
    for (int64_t number : std::as_const(wanted)) {
        const QList<TmdbSeasonEpisode> rows = co_await tmdbSeasonStills(*tmdbId, number);
        if (!alive) co_return info;
        // A failed fetch also comes back as an empty list, so one bad season is passed over and
        // the remaining ones still get their stills.
        if (rows.isEmpty()) continue;
        if (std::optional<SeriesInfo> merged = TmdbEpisodeStills::mergeSeason(info, number, rows, series))
            info = std::move(*merged);
    }
    co_return info;
}

QCoro::Task<SeriesInfo> Enrichment::overlayTraktEpisodeArt(MediaItem series, SeriesInfo info,
                                                           std::optional<int64_t> season) {
    if (!traktConfigured() || !anyEpisodes(info)) co_return info;
    LivenessToken alive = m_lib.livenessToken();
    const std::optional<QString> traktId = co_await resolveSeriesTraktId(series);
    if (!alive || !traktId || traktId->isEmpty()) co_return info;
    // Takes every matching season that has episodes; whether it needs art is tested later, just
    // before its request.
    QList<int64_t> numbers;
    for (const SeriesSeason& s : info.seasons())
        if (seasonMatches(s, season)) numbers.append(s.seasonNumber());
    for (int64_t number : std::as_const(numbers)) {
        // Looked up afresh on each turn because the merge before it may have replaced info. The
        // test comes ahead of the fetch, so a season that already has its art costs no request.
        const SeriesSeason* current = seasonNumbered(info, number);
        if (!current || !seasonNeedsArt(*current, info, series, false)) continue;
        const QList<SeasonEpisodeArt> art = co_await traktSeasonArt(*traktId, number);
        if (!alive) co_return info;
        if (std::optional<SeriesInfo> merged = EpisodeArtOverlay::mergeSeason(info, number, art, series))
            info = std::move(*merged);
    }
    co_return info;
}

QCoro::Task<SeriesInfo> Enrichment::overlaySimklEpisodeArt(MediaItem series, SeriesInfo info,
                                                           std::optional<int64_t> season) {
    if (!simklConfigured() || !anyEpisodes(info)) co_return info;
    LivenessToken alive = m_lib.livenessToken();
    const std::optional<QString> simklId = co_await resolveSeriesSimklId(series);
    if (!alive || !simklId || simklId->isEmpty()) co_return info;
    // Must come after the id is resolved: resolveSeriesSimklId may have just cached a record whose
    // id names the kind.
    const std::optional<MediaDetails> cached = cachedDetails(series);
    const QString detailsId = cached ? cached->id() : QString();
    bool anime = false;
    bool guessed = false;
    // A record id such as simkl-tv-12 settles the kind. Only another provider's record, or none,
    // leaves it to the look of the title, and only such a guess is tried the other way round when
    // the answer is empty.
    if (detailsId.startsWith(u"simkl-anime-"))
        anime = true;
    else if (detailsId.startsWith(u"simkl-tv-") || detailsId.startsWith(u"simkl-movie-"))
        anime = false;
    else {
        anime = MetadataMatch::looksLikeAnime(series);
        guessed = true;
    }
    QList<SeasonEpisodeArt> art = co_await simklEpisodeArt(*simklId, anime);
    if (!alive) co_return info;
    if (art.isEmpty() && guessed) {
        art = co_await simklEpisodeArt(*simklId, !anime);
        if (!alive) co_return info;
    }
    if (art.isEmpty()) co_return info;
    // The answer mixes all seasons, so it is split by number here: rows for seasons 1, 1 and 2
    // become a group of two and a group of one. A season of the series without a group is skipped.
    QHash<int64_t, QList<SeasonEpisodeArt>> bySeason;
    for (const SeasonEpisodeArt& a : std::as_const(art))
        bySeason[a.seasonNumber].append(a);
    QList<int64_t> numbers;
    for (const SeriesSeason& s : info.seasons())
        if (seasonMatches(s, season)) numbers.append(s.seasonNumber());
    for (int64_t number : std::as_const(numbers)) {
        const auto group = bySeason.constFind(number);
        if (group == bySeason.cend() || group->isEmpty()) continue;
        const SeriesSeason* current = seasonNumbered(info, number);
        if (!current || !seasonNeedsArt(*current, info, series, false)) continue;
        if (std::optional<SeriesInfo> merged = EpisodeArtOverlay::mergeSeason(info, number, *group, series))
            info = std::move(*merged);
    }
    co_return info;
}

// Cuts the service's id out of a details key. With the prefix simkl-, the key simkl-anime-40 gives
// 40 while tmdb-tv-40 gives nothing. A key with a blank tail is passed over, so a result is never
// an empty string.
std::optional<QString> Enrichment::idFromDetailsKey(const std::optional<QString>& detailsId,
                                                    QStringView prefix) {
    if (!detailsId) return std::nullopt;
    for (QStringView kind : {u"movie-", u"tv-", u"anime-", u"show-"}) {
        const QString start = prefix.toString() + kind.toString();
        if (!detailsId->startsWith(start)) continue;
        const QString id = detailsId->mid(start.size()).trimmed();
        if (!id.isEmpty()) return id;
    }
    return std::nullopt;
}

// Lets a lookup that was made for an id alone also improve the library: the found record is laid
// over the cached one, cached, and merged onto the library's copies. When the library goes away
// meanwhile the record is still returned, but the remaining steps are left out.
QCoro::Task<MediaDetails> Enrichment::adoptResolvedDetails(MediaItem series, MediaDetails found,
                                                           bool supplement) {
    LivenessToken alive = m_lib.livenessToken();
    MediaDetails adopted = found;
    if (const std::optional<MediaDetails> cached = cachedDetails(series))
        adopted = MetadataMatch::overlayPresentation(*cached, found, m_ctx.clock.now());
    // The TMDB resolver passes false, since its record came from TMDB in the first place; the
    // Trakt and Simkl resolver passes true.
    if (supplement) adopted = co_await supplementWithTmdb(series, adopted);
    if (!alive) co_return adopted;
    DetailsCache& cache = m_lib.details().cache();
    co_await cache.cacheDetails(adopted, false);
    if (!alive) co_return adopted;
    co_await cache.applyDetailsToCatalog(series, adopted);
    co_return adopted;
}

QCoro::Task<std::optional<int64_t>> Enrichment::resolveSeriesTmdbId(MediaItem series) {
    // The id on the series goes before the one in the cached record. A known positive id is
    // returned without looking at the settings; the key and the origin matter only when a request
    // would have to be made.
    const std::optional<MediaDetails> cached = cachedDetails(series);
    const std::optional<int64_t> known = series.tmdbId() ? series.tmdbId()
                                         : cached        ? cached->tmdbId()
                                                         : std::nullopt;
    if (positive(known)) co_return known;
    if (!hasTmdbKey() ||
        !MetadataMatch::shouldEnrich(series.origin(), m_lib.metadataSettings().enrichMediaServers()))
        co_return std::nullopt;
    try {
        std::shared_ptr<TmdbEnricher> tmdb = m_lib.clients().tmdbEnricher;
        LivenessToken alive = m_lib.livenessToken();
        const std::optional<MediaDetails> found = co_await tmdb->enrich(series, std::nullopt, std::nullopt);
        if (!alive || !found || !positive(found->tmdbId())) co_return std::nullopt;
        const MediaDetails adopted = co_await adoptResolvedDetails(series, *found, false);
        // Taken from the merged record, so the caller works with the same id that was cached.
        co_return adopted.tmdbId();
    } catch (...) {
        // No id: the series keeps the art it has.
    }
    co_return std::nullopt;
}

// Serves Trakt and Simkl alike; the flag picks the id field, the key prefix and the client.
// Sources are tried from cheap to costly: the id on the series, the one in the cached record, the
// one inside that record's key (trakt-show-77 gives 77), and last a request to the service.
QCoro::Task<std::optional<QString>> Enrichment::resolveSeriesServiceId(MediaItem series, bool trakt) {
    const std::optional<MediaDetails> cached = cachedDetails(series);
    const auto serviceId = [trakt](const std::optional<QString>& traktId,
                                   const std::optional<QString>& simklId) {
        return trimmedOf(trakt ? traktId : simklId);
    };
    QString id = serviceId(series.traktId(), series.simklId());
    if (id.isEmpty() && cached) id = serviceId(cached->traktId(), cached->simklId());
    if (!id.isEmpty()) co_return id;
    const QString prefix = trakt ? u"trakt-"_s : u"simkl-"_s;
    if (const std::optional<QString> fromKey =
            idFromDetailsKey(cached ? std::optional<QString>(cached->id()) : std::nullopt, prefix))
        co_return fromKey;
    const bool configured = trakt ? traktConfigured() : simklConfigured();
    if (!configured ||
        !MetadataMatch::shouldEnrich(series.origin(), m_lib.metadataSettings().enrichMediaServers()))
        co_return std::nullopt;
    try {
        const ServiceClientSet& c = m_lib.clients();
        // Both branches are turned into the base pointer because the conditional needs one common
        // type. Holding it by shared pointer keeps the enricher alive through the await.
        std::shared_ptr<MetadataEnricher> enricher = trakt
                                                         ? std::shared_ptr<MetadataEnricher>(c.traktEnricher)
                                                         : std::shared_ptr<MetadataEnricher>(c.simklEnricher);
        LivenessToken alive = m_lib.livenessToken();
        const std::optional<MediaDetails> found =
            co_await enricher->enrich(series, std::nullopt, std::nullopt);
        if (!alive || !found) co_return std::nullopt;
        const QString foundId = serviceId(found->traktId(), found->simklId());
        if (foundId.isEmpty()) co_return std::nullopt;
        // Awaited so that the record is in the cache before the caller goes on;
        // overlaySimklEpisodeArt reads its id next. The merged record itself is not needed here.
        co_await adoptResolvedDetails(series, *found, true);
        co_return foundId;
    } catch (...) {
        // No id: the series keeps the art it has.
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> Enrichment::resolveSeriesTraktId(MediaItem series) {
    return resolveSeriesServiceId(std::move(series), true);
}

QCoro::Task<std::optional<QString>> Enrichment::resolveSeriesSimklId(MediaItem series) {
    return resolveSeriesServiceId(std::move(series), false);
}

// ---- collections ----

QCoro::Task<> Enrichment::ensureTmdbCollection(int64_t tmdbCollectionId, QString name, QString itemId) {
    // Creates the collection for a TMDB collection id, or extends the one already there, with the
    // given item and the parts the library holds. Without a key, or when the request fails, it
    // carries on with the given name and item alone.
    LivenessToken alive = m_lib.livenessToken();
    const QList<LibraryCollection> before = m_lib.startup().sectionState().collections;
    std::optional<LibraryCollection> existing;
    for (const LibraryCollection& c : before)
        if (c.tmdbCollectionId() == tmdbCollectionId) {
            existing = c;
            break;
        }
    std::optional<TmdbCollectionInfo> info;
    if (hasTmdbKey()) {
        try {
            info = co_await m_lib.clients().tmdb->fetchCollection(m_lib.tmdbCredentials(), tmdbCollectionId,
                                                                  MetadataMatch::languageTag());
        } catch (...) {
            info.reset();
        }
        if (!alive) co_return;
    }
    QStringList local;
    if (info) local = co_await localIdsForTmdbCollectionParts(info->parts);
    if (!alive) co_return;
    // The given item comes first, then the existing members, then the newly matched ones, each id
    // once. Item c with members a, c and local matches b, a gives c, a, b.
    QStringList members{itemId};
    for (const QStringList& ids : {existing ? existing->mediaItemIds() : QStringList(), local})
        for (const QString& id : ids)
            if (!members.contains(id)) members.append(id);
    // TMDB's name wins over the one passed in unless it is blank, also for a collection that
    // already exists.
    const QString title = info && !info->name.trimmed().isEmpty() ? info->name : name;
    QList<LibraryCollection> after;
    if (!existing) {
        LibraryCollection::Fields f;
        f.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        f.name = title;
        if (info) {
            f.overview = info->overview;
            f.posterUrl = info->posterUrl;
            f.backdropUrl = info->backdropUrl;
        }
        f.tmdbCollectionId = tmdbCollectionId;
        f.mediaItemIds = members;
        f.createdAt = m_ctx.clock.now();
        after << LibraryCollection(std::move(f)) << before;
    } else {
        // Only fields TMDB gave a value for are set in the changes; without an answer from TMDB
        // none are.
        LibraryCollection::Changes changes;
        if (info) {
            if (info->overview) changes.overview = info->overview;
            if (info->posterUrl) changes.posterUrl = info->posterUrl;
            if (info->backdropUrl) changes.backdropUrl = info->backdropUrl;
        }
        const LibraryCollection updated = existing->copyWith(title, members, changes);
        // Compares size and membership but not order. Members c, a against a stored a, c count as
        // the same, so a mere reordering causes neither a save nor a notification; one new id
        // makes the sizes differ.
        bool keepsAll = members.size() == existing->mediaItemIds().size();
        for (const QString& id : existing->mediaItemIds())
            keepsAll = keepsAll && members.contains(id);
        if (updated.name() == existing->name() && updated.overview() == existing->overview() &&
            updated.posterUrl() == existing->posterUrl() &&
            updated.backdropUrl() == existing->backdropUrl() && keepsAll)
            co_return;
        // An updated collection keeps its place in the list, while a new one was put in front of
        // the others above.
        for (const LibraryCollection& c : before)
            after << (c.id() == existing->id() ? updated : c);
    }
    // Replaced in memory before the save is awaited, so readers have the new list while it is
    // being written; the notification follows the save.
    m_lib.startup().sectionState().collections = after;
    co_await m_lib.store().saveCollections(after);
    if (!alive) co_return;
    m_ctx.notifier.notifyListeners();
}

// Turns collection parts into library ids, in the order of the parts. Matches come from the
// database by TMDB id, then from the lists in memory by TMDB id, then from the match index for
// whatever is left. Later steps add only parts still missing, so the earliest hit stands. Parts
// without a hit are left out.
QCoro::Task<QStringList> Enrichment::localIdsForTmdbCollectionParts(QList<TmdbCollectionPart> parts) {
    if (parts.isEmpty()) co_return QStringList{};
    LivenessToken alive = m_lib.livenessToken();
    QHash<int64_t, MediaItem> matched;
    QList<int64_t> ids;
    for (const TmdbCollectionPart& p : std::as_const(parts))
        ids.append(p.tmdbId);
    if (m_lib.vod().store().useVodDb()) {
        try {
            const QList<MediaItem> rows =
                co_await m_ctx.vodDb.itemsByTmdbIds(ids, std::nullopt, false, false);
            if (!alive) co_return QStringList{};
            for (const MediaItem& m : rows)
                if (positive(m.tmdbId()) && !matched.contains(*m.tmdbId())) matched.insert(*m.tmdbId(), m);
        } catch (...) {
            // The in-memory lists below still count.
        }
        if (!alive) co_return QStringList{};
    }
    const SourcesTheme& sources = m_lib.sources();
    const QList<MediaItem> vodValues = m_lib.vod().store().vodStreamCache().values();
    const auto visible = [&sources](const MediaItem& m) {
        return m.kind() != MediaKind::live && !m.isEpisode() &&
               sources.isSourceVodContentVisible(m.sourceId());
    };
    // The order of the lists is their precedence: catalogue, local media, stream cache. Series are
    // refused because TMDB numbers them apart from films, so a series could carry the same number
    // as a film of the collection.
    for (const QList<MediaItem>* list : {&m_lib.catalog(), &m_lib.localMedia(), &vodValues})
        for (const MediaItem& m : *list)
            if (positive(m.tmdbId()) && m.kind() != MediaKind::series && visible(m) &&
                !matched.contains(*m.tmdbId()))
                matched.insert(*m.tmdbId(), m);
    bool unmatched = false;
    for (const TmdbCollectionPart& p : std::as_const(parts))
        unmatched = unmatched || !matched.contains(p.tmdbId);
    // The index is built over the whole visible pool, so that work is spared when ids have already
    // matched every part.
    if (unmatched) {
        try {
            QList<MediaItem> pool;
            for (const QList<MediaItem>* list : {&m_lib.catalog(), &m_lib.localMedia(), &vodValues})
                for (const MediaItem& m : *list)
                    if (visible(m)) pool.append(m);
            const SimklMatchIndex index = co_await SimklMatchIndex::buildAsync(pool, m_ctx.timers);
            if (!alive) co_return QStringList{};
            for (const TmdbCollectionPart& p : std::as_const(parts)) {
                if (matched.contains(p.tmdbId)) continue;
                const std::optional<MediaItem> hit =
                    index.match(SimklIds{.tmdb = p.tmdbId}, p.title, p.year, MatchKind::film);
                // The pool keeps series, so the hit is tested here. A season number, an episode
                // number or a series id also rules it out, since a part of a film collection must
                // be a film.
                if (!hit || hit->kind() == MediaKind::live || hit->kind() == MediaKind::series ||
                    hit->seasonNumber() || hit->episodeNumber() || !trimmedOf(hit->seriesId()).isEmpty())
                    continue;
                matched.insert(p.tmdbId, *hit);
            }
        } catch (...) {
            // Matching by title only adds; its failures keep what was found.
        }
    }
    QStringList out;
    for (const TmdbCollectionPart& p : std::as_const(parts)) {
        const auto it = matched.constFind(p.tmdbId);
        // Two parts can lead to the same library item through the match index; its id is added
        // only once, at the place of the first part.
        if (it != matched.cend() && !out.contains(it->id())) out.append(it->id());
    }
    co_return out;
}

} // namespace zelv
