/*
 * Turns a series item into seasons with episodes and keeps custom catalogue shells in the details
 * cache. Loading picks a path by source type and origin, then runs the tracker step on the result.
 * Catalogue series go through ensureCustomCatalogDetails, which shares a running fetch by shell
 * key, while refreshSeriesInfo starts its own fetch and merges the result with the cached shell.
 * Both end in fetchShellBody, which asks for the item, then for episodes if none came, and caches
 * the record. Code that resumes after a wait checks a liveness token before it touches the library
 * or the loader's maps again.
 */
#include "library/details/series_loader.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/network/network_errors.h"
#include "ingest/stalker/stalker_client.h"
#include "ingest/xtream/xtream_client.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/details/catalog_answer_queue.h"
#include "library/details/details_cache.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "services/catalogs/custom_catalog_client.h"

#include <algorithm>
#include <map>

namespace zelv {

namespace {

// An absent text and one of spaces alone count the same, so a link of "  " is no link.
bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// An empty list gives no value instead of an empty text, so the genre reads as absent; "Drama" and
// "Crime" give "Drama, Crime".
std::optional<QString> joinedGenres(const QStringList& genres) {
    if (genres.isEmpty()) return std::nullopt;
    return genres.join(QStringLiteral(", "));
}

// A row without a link of its own still counts as playable when at least one of its variants has a
// non-blank link.
bool rowPlayable(const SeriesEpisodeDetails& row) {
    if (!isBlank(row.playUrl())) return true;
    return std::any_of(row.playVariants().begin(), row.playVariants().end(),
                       [](const EpisodePlayVariant& v) { return !v.playUrl().trimmed().isEmpty(); });
}

// Network failures, time-outs and server errors pass; the next ask may well succeed.
bool isPassingFailure(const std::exception& e) {
    if (dynamic_cast<const NetworkError*>(&e)) return true;
    // A status of 503 passes and is worth another try; 404 is a refusal and does not pass.
    if (const auto* http = dynamic_cast<const CatalogHttpError*>(&e)) return http->status() >= 500;
    return false;
}

// ZelvError carries its text as a QString, so it is tried first; other exceptions give what() read
// as UTF-8.
QString errorTextOf(const std::exception& e) {
    if (const auto* z = dynamic_cast<const ZelvError*>(&e)) return z->message();
    return QString::fromUtf8(e.what());
}

} // namespace

SeriesLoader::SeriesLoader(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

// ---- series info ----

QCoro::Task<SeriesInfo> SeriesLoader::loadSeriesInfo(MediaItem series) {
    // Not inside the interactive gate: the Xtream and Stalker clients send background requests,
    // which the gate holds back while interactive work runs.
    SeriesInfo info = co_await loadSeriesInfoRaw(series);
    // The raw load was given a copy of the series, so the item is still whole here and can be
    // moved on.
    co_return co_await withTrackerStep(std::move(series), std::move(info));
}

// The info is handed back after the history step has finished; if that step throws, the caller
// gets the failure and no info.
QCoro::Task<SeriesInfo> SeriesLoader::withTrackerStep(MediaItem series, SeriesInfo info) {
    co_await m_lib.history().applyInboundTrackerEpisodeProgress(series, info);
    co_return info;
}

// Tries the series' own source first, then the custom catalogue, then the details record. An item
// without a stream id or source id, or whose source is not found or is of another type, falls
// through to the later steps.
QCoro::Task<SeriesInfo> SeriesLoader::loadSeriesInfoRaw(MediaItem series) {
    if (series.streamId() && series.sourceId()) {
        if (const std::optional<IptvSource> source = m_lib.sources().sourceById(*series.sourceId())) {
            if (source->type() == IptvSourceType::xtream) {
                // The local shared pointer keeps the client alive while the request is awaited,
                // even if the sync theme lets go of its own.
                const std::shared_ptr<XtreamClient> client = m_lib.sync().xtreamClient();
                co_return co_await client->fetchSeriesInfo(*source, *series.streamId());
            }
            if (source->type() == IptvSourceType::stalker) {
                const std::shared_ptr<StalkerClient> client = m_lib.sync().stalkerClient();
                const SeriesInfo info = co_await client->fetchSeriesInfo(*source, *series.streamId());
                // The portal's name for the series is often a code; the library's title is shown.
                SeriesInfo::Data d = info.data();
                d.name = series.title();
                co_return SeriesInfo(std::move(d));
            }
        }
    }
    // This path ends in a bare SeriesInfo at worst, so a catalogue series does not reach the
    // details record or the error below.
    if (series.origin() == MediaOrigin::customCatalog) co_return co_await seriesInfoFromCatalog(series);
    // The token is taken before the wait. Building the info reads the library for resolved
    // episodes, so details that arrive after the library is gone end in the error as well.
    const LivenessToken alive = m_lib.livenessToken();
    const std::optional<MediaDetails> details = co_await m_lib.details().cache().loadMediaDetails(series);
    if (details && alive) co_return seriesInfoFromDetails(series, *details);
    throw ZelvError(QStringLiteral("Series details unavailable"));
}

// Details win field by field and the series item fills the gaps. The seasons come from the details
// alone, in the order they hold them.
SeriesInfo SeriesLoader::seriesInfoFromDetails(const MediaItem& series, const MediaDetails& details) const {
    SeriesInfo::Data d;
    d.seriesId = series.streamId().value_or(series.seriesId().value_or(series.id()));
    d.name = details.title().isEmpty() ? series.title() : details.title();
    d.plot = details.plot() ? details.plot() : series.plot();
    d.coverUrl = details.posterUrl() ? details.posterUrl() : series.posterUrl();
    d.genre = joinedGenres(details.genres().isEmpty() ? series.genres() : details.genres());
    // Falls from the exact date to the year, then to the item's date: details with no date but the
    // year 2019 give "2019", even if the item has a full date.
    if (details.releaseDate())
        d.releaseDate = details.releaseDate();
    else if (details.year())
        d.releaseDate = QString::number(*details.year());
    else
        d.releaseDate = series.releaseDate();
    d.rating = details.rating() ? details.rating() : series.rating();
    d.backdropUrl = details.backdropUrl() ? details.backdropUrl() : series.backdropUrl();
    d.seasons.reserve(details.seasons().size());
    for (const SeriesSeasonDetails& season : details.seasons()) {
        SeriesSeason::Data s{.seasonNumber = season.seasonNumber(),
                             .name = season.name(),
                             .posterUrl = season.posterUrl(),
                             .episodes = {}};
        s.episodes.reserve(season.episodes().size());
        for (const SeriesEpisodeDetails& row : season.episodes())
            s.episodes.append(seriesEpisodeFromDetails(series, row));
        d.seasons.append(SeriesSeason(std::move(s)));
    }
    return SeriesInfo(std::move(d));
}

SeriesEpisode SeriesLoader::seriesEpisodeFromDetails(const MediaItem& series,
                                                     const SeriesEpisodeDetails& row) const {
    // A hit replaces the row as a whole; none of the row's fields are mixed into it. The key holds
    // the source id as well as the row id, so equal episode ids of two sources stay apart.
    if (std::optional<SeriesEpisode> resolved = m_lib.details().episodes().customCatalogEpisodeCached(
            DetailsCache::customCatalogEpisodeCacheKey(series.sourceId(), row.id())))
        return *resolved;
    return SeriesEpisode({.id = row.id(),
                          .episodeNumber = row.episodeNumber(),
                          .seasonNumber = row.seasonNumber(),
                          .title = row.title(),
                          .plot = row.plot(),
                          .thumbnailUrl = row.thumbnailUrl(),
                          .duration = row.duration(),
                          .airDate = row.airDate(),
                          .playUrl = row.playUrl(),
                          .torrentFile = row.torrentFile(),
                          .resolution = row.resolution(),
                          .playVariants = row.playVariants(),
                          .httpHeaders = row.httpHeaders()});
}

namespace {

SeriesEpisode episodeFromCatalogItem(const MediaItem& item) {
    // Picks the poster for an item that is not live and has one, and also when there is no
    // thumbnail to use. A live item with both shows its thumbnail; a live item with a poster alone
    // shows the poster.
    const bool poster =
        (item.kind() != MediaKind::live && !isBlank(item.posterUrl())) || isBlank(item.thumbnailUrl());
    // Missing numbers become season 1 and episode 0. The season default must match the one used
    // for grouping in seriesInfoFromCatalog, or an episode would carry another number than its
    // season.
    return SeriesEpisode(
        {.id = item.id(),
         .episodeNumber = item.episodeNumber().value_or(0),
         .seasonNumber = item.seasonNumber().value_or(1),
         .title = item.title(),
         .plot = item.plot(),
         .thumbnailUrl = poster ? item.posterUrl() : item.thumbnailUrl(),
         .duration = item.duration(),
         .airDate = item.releaseDate() ? SeriesEpisode::parseAirDate(*item.releaseDate()) : std::nullopt,
         .playUrl = item.playUrl().isEmpty() ? std::nullopt : std::optional(item.playUrl()),
         .torrentFile = item.torrentFile(),
         .httpHeaders = item.httpHeaders()});
}

} // namespace

// Works down from the richest answer: a shell with episodes, the episode items in the catalogue
// list, a shell without episodes, and last the item's own fields with no seasons.
QCoro::Task<SeriesInfo> SeriesLoader::seriesInfoFromCatalog(MediaItem series) {
    const QMap<QString, MediaDetails>& cache = m_lib.details().cache().detailsCache();
    std::optional<MediaDetails> shell;
    // The first hit ends the search, even if that record has no episodes and a later key would
    // have some.
    for (const QString& key :
         {series.detailsId().value_or(series.id()), series.id(), series.streamId().value_or(QString())}) {
        if (auto it = cache.constFind(key); it != cache.constEnd()) {
            shell = *it;
            break;
        }
    }
    const std::optional<IptvSource> source = customCatalogSourceFor(series);
    // Without a catalogue source there is no shell key to look up among the fresh ones, so the
    // variant check alone decides.
    const bool legacy =
        shell && (source ? legacyShell(*shell, customCatalogShellKey(*source, customCatalogRemoteId(series)))
                         : legacySeasonsMissingPlayVariants(*shell));
    // A good cached shell skips the fetch, so opening the series again needs no request.
    if (!shell || !seasonsHaveEpisodeRows(*shell) || legacy) {
        const LivenessToken alive = m_lib.livenessToken();
        std::optional<MediaDetails> fetched = co_await ensureCustomCatalogDetails(series);
        // With the library gone neither its cache nor its catalogue may be read, so the answer is
        // built from the item held by this coroutine.
        if (!alive) co_return SeriesInfo({.seriesId = series.id(), .name = series.title()});
        // An empty answer leaves the shell found above in place, so a legacy shell is still shown
        // when nothing newer can be had.
        if (fetched) shell = std::move(fetched);
    }
    if (!shell || !seasonsHaveEpisodeRows(*shell)) {
        const QString seriesKey = series.streamId().value_or(series.id());
        std::map<int64_t, QList<MediaItem>> bySeason;
        // Collects the episodes of this series from the whole list: same source, a series id equal
        // to the key, and not a series entry itself. The map keeps the seasons in rising order,
        // whatever the order of the list.
        for (const MediaItem& item : m_lib.catalog()) {
            if (item.kind() == MediaKind::series || item.sourceId() != series.sourceId() ||
                item.seriesId() != seriesKey)
                continue;
            bySeason[item.seasonNumber().value_or(1)].append(item);
        }
        if (!bySeason.empty()) {
            SeriesInfo::Data d;
            d.seriesId = seriesKey;
            d.name = series.title();
            // Here the item wins and the shell fills the gaps, the reverse of
            // seriesInfoFromDetails.
            d.plot = series.plot() ? series.plot() : (shell ? shell->plot() : std::nullopt);
            d.coverUrl =
                series.posterUrl() ? series.posterUrl() : (shell ? shell->posterUrl() : std::nullopt);
            d.releaseDate =
                series.releaseDate() ? series.releaseDate() : (shell ? shell->releaseDate() : std::nullopt);
            d.rating = series.rating() ? series.rating() : (shell ? shell->rating() : std::nullopt);
            d.backdropUrl =
                series.backdropUrl() ? series.backdropUrl() : (shell ? shell->backdropUrl() : std::nullopt);
            d.genre = joinedGenres(!series.genres().isEmpty() ? series.genres()
                                   : shell                    ? shell->genres()
                                                              : QStringList());
            for (auto& [number, items] : bySeason) {
                // Episodes without a number sort as 0 and so come first: 2, none, 1 becomes none,
                // 1, 2. The stable sort keeps items with equal numbers in catalogue order.
                std::stable_sort(items.begin(), items.end(), [](const MediaItem& a, const MediaItem& b) {
                    return a.episodeNumber().value_or(0) < b.episodeNumber().value_or(0);
                });
                QList<SeriesEpisode> episodes;
                episodes.reserve(items.size());
                for (const MediaItem& item : std::as_const(items))
                    episodes.append(episodeFromCatalogItem(item));
                d.seasons.append(SeriesSeason({.seasonNumber = number,
                                               .name = QStringLiteral("Season %1").arg(number),
                                               .posterUrl = std::nullopt,
                                               .episodes = std::move(episodes)}));
            }
            co_return SeriesInfo(std::move(d));
        }
    }
    // Reached when neither the shell nor the catalogue list has episodes; the shell still supplies
    // the plot, artwork and rating.
    if (shell) co_return seriesInfoFromDetails(series, *shell);
    SeriesInfo::Data d;
    d.seriesId = series.streamId().value_or(series.id());
    d.name = series.title();
    d.plot = series.plot();
    d.coverUrl = series.posterUrl();
    d.genre = joinedGenres(series.genres());
    d.releaseDate = series.releaseDate();
    if (!d.releaseDate && series.year()) d.releaseDate = QString::number(*series.year());
    d.rating = series.rating();
    d.backdropUrl = series.backdropUrl();
    co_return SeriesInfo(std::move(d));
}

// Serves the cached shell when it has episodes and is under 30 minutes old, unless forced.
// Otherwise it fetches and merges, and with no shell at all it falls back to a normal load.
QCoro::Task<SeriesInfo> SeriesLoader::refreshSeriesInfo(MediaItem series, bool force) {
    const std::optional<IptvSource> source =
        series.origin() == MediaOrigin::customCatalog ? customCatalogSourceFor(series) : std::nullopt;
    if (!source) co_return co_await loadSeriesInfo(std::move(series));

    const QString remoteId = customCatalogRemoteId(series);
    const QString shellKey = customCatalogShellKey(*source, remoteId);
    std::optional<MediaDetails> shell = cachedShellFor(series, remoteId);
    if (!force && shell && seasonsHaveEpisodeRows(*shell) && !isCustomCatalogShellStale(*shell))
        co_return co_await withTrackerStep(series, seriesInfoFromDetails(series, *shell));

    // Takes back the mark before the fetch. If the fetch fails, the key stays unmarked, and a
    // later ensureCustomCatalogDetails asks again for a shell without episodes instead of settling
    // for the cached one.
    m_freshShells.remove(shellKey);
    const LivenessToken alive = m_lib.livenessToken();
    // The shell is passed twice for two uses: as the answer if the fetch fails, and as the older
    // side of the merge, which keeps its episode links.
    std::optional<MediaDetails> fetched = co_await fetchCustomCatalogShell(
        shell, series, remoteId, shellKey, *source, {.forceRefresh = true, .mergeWith = shell});
    // The item must not have been moved from before this point, as its title is needed here and
    // the whole item is needed below.
    if (!alive) co_return SeriesInfo({.seriesId = remoteId, .name = series.title()});
    if (fetched) shell = std::move(fetched);
    if (!shell) co_return co_await loadSeriesInfo(std::move(series));
    co_return co_await withTrackerStep(series, seriesInfoFromDetails(series, *shell));
}

// ---- custom catalogue shells ----

std::optional<IptvSource> SeriesLoader::customCatalogSourceFor(const MediaItem& item) const {
    // Returns a copy of the source, so callers can hold it across waits while the source list
    // changes.
    if (!item.sourceId()) return std::nullopt;
    for (const IptvSource& source : m_lib.sources().sources()) {
        if (source.id() != *item.sourceId()) continue;
        // The first source with the id decides; if it is of another type or has no URL, the search
        // ends with none.
        if (source.type() != IptvSourceType::custom || source.playlistUrl().value_or(QString()).isEmpty())
            return std::nullopt;
        return source;
    }
    return std::nullopt;
}

// A stream id of " 42 " gives "42"; one of spaces alone counts as missing and the item's id is
// used as it stands.
QString SeriesLoader::customCatalogRemoteId(const MediaItem& item) {
    const QString stream = item.streamId().value_or(QString()).trimmed();
    return stream.isEmpty() ? item.id() : stream;
}

// Source "s1" and remote id "42" give "s1|shell|42". The source id keeps equal remote ids of two
// catalogues apart in the in-flight, fresh and retry records.
QString SeriesLoader::customCatalogShellKey(const IptvSource& source, const QString& remoteId) {
    return source.id() + QStringLiteral("|shell|") + remoteId;
}

// Answers a copy, so the shell stays valid for callers that go on to wait while the cache is
// replaced.
std::optional<MediaDetails> SeriesLoader::cachedShellFor(const MediaItem& item,
                                                         const QString& remoteId) const {
    const QMap<QString, MediaDetails>& cache = m_lib.details().cache().detailsCache();
    for (const QString& key : {item.detailsId().value_or(item.id()), item.id(), remoteId})
        if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    return std::nullopt;
}

// One season with a row is enough; a list of seasons that are all empty counts as having no
// episodes.
bool SeriesLoader::seasonsHaveEpisodeRows(const MediaDetails& details) {
    return std::any_of(details.seasons().begin(), details.seasons().end(),
                       [](const SeriesSeasonDetails& s) { return !s.episodes().isEmpty(); });
}

// Looks at rows with a link of their own. One of them with variants clears the whole shell, while
// a shell with no such row is not legacy either, since nothing shows its age. Two linked rows
// without variants and one unlinked row make it legacy.
bool SeriesLoader::legacySeasonsMissingPlayVariants(const MediaDetails& details) {
    bool linked = false;
    for (const SeriesSeasonDetails& season : details.seasons()) {
        for (const SeriesEpisodeDetails& row : season.episodes()) {
            if (isBlank(row.playUrl())) continue;
            if (!row.playVariants().isEmpty()) return false;
            linked = true;
        }
    }
    return linked;
}

bool SeriesLoader::isCustomCatalogShellStale(const MediaDetails& details) const {
    if (!details.updatedAt()) return true;
    // The limit itself counts as stale: a difference of exactly 1,800,000,000 microseconds is
    // enough for a new fetch.
    return m_ctx.clock.now().micros() - details.updatedAt()->micros() >= kShellStaleMicros;
}

// False for a key with no entry, so a listing that was refused, or that succeeded and was empty,
// is not asked again on this account.
bool SeriesLoader::episodesRetryDue(const QString& shellKey) const {
    auto it = m_episodesRetryAt.constFind(shellKey);
    return it != m_episodesRetryAt.constEnd() && m_ctx.clock.now().micros() >= *it;
}

// Answers from the cache if it can, else joins a running fetch, else starts one and lets later
// callers join it. Items without a catalogue source get no value.
QCoro::Task<std::optional<MediaDetails>> SeriesLoader::ensureCustomCatalogDetails(MediaItem item) {
    const std::optional<IptvSource> source = customCatalogSourceFor(item);
    if (!source) co_return std::nullopt;
    const QString remoteId = customCatalogRemoteId(item);
    const QString shellKey = customCatalogShellKey(*source, remoteId);
    const std::optional<MediaDetails> cached = cachedShellFor(item, remoteId);
    // A key marked as fresh is not legacy, so links resolved into a shell after its fetch do not
    // cause another one.
    const bool legacy = cached && legacyShell(*cached, shellKey);
    if (cached && !legacy && seasonsHaveEpisodeRows(*cached)) co_return cached;
    // Fetched earlier in this library's life and simply without episodes, unless the episode
    // listing failed in passing and its pause is over.
    if (cached && !legacy && m_freshShells.contains(shellKey) && !episodesRetryDue(shellKey))
        co_return cached;
    if (auto it = m_shellInFlight.constFind(shellKey); it != m_shellInFlight.constEnd()) {
        // Copies the shared task out of the map, because the caller that started it removes the
        // entry when it ends, while this one may still be waiting.
        const SharedTask<std::optional<MediaDetails>> running = *it;
        co_return co_await running;
    }
    const SharedTask<std::optional<MediaDetails>> running(
        fetchCustomCatalogShell(cached, item, remoteId, shellKey, *source));
    // A fetch that finished without suspending has nothing to share; entering it in the map would
    // serve no one.
    if (running.isCompleted()) co_return co_await running;
    // This coroutine does not suspend between the lookup above and this insert, so no other caller
    // can slip in from the event loop and start a second fetch for the key.
    m_shellInFlight.insert(shellKey, running);
    const LivenessToken alive = m_lib.livenessToken();
    try {
        std::optional<MediaDetails> shell = co_await running;
        if (alive) m_shellInFlight.remove(shellKey);
        co_return shell;
    } catch (...) {
        // The entry must go on failure too, or later callers would join a task that has already
        // failed. The map belongs to the loader, so it is touched only while the library lives.
        if (alive) m_shellInFlight.remove(shellKey);
        throw;
    }
}

QCoro::Task<std::optional<MediaDetails>>
SeriesLoader::fetchCustomCatalogShell(std::optional<MediaDetails> cached, MediaItem item, QString remoteId,
                                      QString shellKey, IptvSource source, CatalogShellFetch options) {
    try {
        // Awaited inside the try, so failures after a suspension are caught here as well. The
        // cached shell and remote id are copied, not moved, since the handlers and the last line
        // still need them.
        co_return co_await fetchShellBody(cached, std::move(item), remoteId, std::move(shellKey),
                                          std::move(source), std::move(options));
    } catch (const std::exception& e) {
        logD(u"catalog", u"Custom catalog /items/" + remoteId + u" failed: " + errorTextOf(e));
    } catch (...) {
        logD(u"catalog", u"Custom catalog /items/" + remoteId + u" failed");
    }
    co_return cached;
}

// Runs in three steps: get a record, fill in its episodes, then cache and mark it. Leaving early
// because the library is gone skips the later steps.
QCoro::Task<std::optional<MediaDetails>> SeriesLoader::fetchShellBody(std::optional<MediaDetails> cached,
                                                                      MediaItem item, QString remoteId,
                                                                      QString shellKey, IptvSource source,
                                                                      CatalogShellFetch options) {
    const LivenessToken alive = m_lib.livenessToken();
    const QString location = source.playlistUrl().value_or(QString());
    const HttpHeaders headers = m_lib.sync().customCatalogHeaders(source).value_or(HttpHeaders{});
    const std::optional<QString> locale = m_lib.vod().locale().catalogLocaleParam();

    std::optional<MediaDetails> record;
    // A usable cached shell that lacks episodes skips the item request and goes straight to the
    // episode listing. This is the path taken when a failed listing is retried after its pause.
    if (!options.forceRefresh && cached && !legacyShell(*cached, shellKey)) {
        record = cached;
    } else {
        const std::optional<CustomCatalogItemResult> answer =
            co_await m_lib.customCatalogClient().fetchItem(location, headers, remoteId, locale, source.id());
        if (!alive) co_return cached;
        // With neither an answer nor a cached shell the key is marked as looked up, and there is
        // nothing to store.
        if (!answer && !cached) {
            m_freshShells.insert(shellKey);
            co_return std::nullopt;
        }
        if (!answer) {
            record = cached;
        } else {
            // An answer may bring items without details; the cached record then stands in.
            record = answer->details ? answer->details : cached;
            // The merge comes before the episode check below. If the answer has no seasons, the
            // older ones are carried over, and when those hold rows no listing is requested.
            if (options.mergeWith && record) record = mergeSeriesShellDetails(*options.mergeWith, *record);
            QMap<QString, MediaDetails> details = answer->detailsById;
            if (answer->details) details.insert(answer->details->id(), *answer->details);
            QList<MediaItem> items = answer->items;
            // An answer without a list stands for its single item, so the step below has at least
            // one item to take ids from.
            if (items.isEmpty()) items.append(answer->item);
            // The catalogue list is copied off the loop; the answer's items are in it before
            // this goes on.
            const bool taken = co_await m_lib.details().catalogAnswers().put(
                source.id(), takeAnswerDetails(remoteId, items, details));
            // Leaves before the key is marked as fresh, so an answer that was not taken up can be
            // fetched again.
            if (!taken || !alive) co_return cached;
        }
    }

    if (record && !seasonsHaveEpisodeRows(*record)) {
        try {
            const QList<SeriesSeasonDetails> seasons =
                co_await m_lib.customCatalogClient().fetchEpisodes(location, headers, remoteId, locale, {});
            // Checked before the retry map is touched, as that map may have gone with the library
            // during the wait.
            if (!alive) co_return record;
            // An answer ends the pause even when it lists nothing; an empty listing is a result,
            // not a failure.
            m_episodesRetryAt.remove(shellKey);
            if (!seasons.isEmpty()) {
                record = record->copyWith({.seasons = seasons});
                // These rows arrived after the first merge, so they need one of their own to take
                // over known links.
                if (options.mergeWith) record = mergeSeriesShellDetails(*options.mergeWith, *record);
            }
        } catch (const std::exception& e) {
            // Other kinds of exception are not caught here; they reach fetchCustomCatalogShell,
            // which answers the cached shell.
            if (!alive) co_return record;
            logD(u"catalog", u"Custom catalog /items/" + remoteId + u"/episodes failed: " + errorTextOf(e));
            // A failure in passing is not remembered: the record is served for a minute, then the
            // listing is asked again. A refusal stays until a forced refresh.
            if (isPassingFailure(e))
                m_episodesRetryAt.insert(shellKey, m_ctx.clock.now().micros() + kEpisodesRetryMicros);
            else
                m_episodesRetryAt.remove(shellKey);
        }
    }

    // The answer had items but no details and nothing was cached. The details taken from it may
    // still have changed the cache, so it is saved and listeners are told here instead of through
    // cacheDetails.
    if (!record) {
        m_lib.schedulePersist(PersistTarget::detailsCache);
        m_lib.notifyListeners();
    } else {
        // Stamped with the same clock that isCustomCatalogShellStale reads, so the 30 minutes
        // count from this fetch and not from a time the catalogue sent.
        record = record->copyWith({.updatedAt = m_ctx.clock.now()});
        co_await m_lib.details().cache().cacheDetails(*record);
        if (!alive) co_return record;
    }
    // Marked after the record is in the cache. The mark is also set after a failed listing, which
    // is why ensureCustomCatalogDetails checks the retry time as well.
    m_freshShells.insert(shellKey);
    if (record) co_return record;
    // Looks again because takeAnswerDetails may have stored a record under one of these ids during
    // this call.
    const QMap<QString, MediaDetails>& cache = m_lib.details().cache().detailsCache();
    if (auto it = cache.constFind(item.id()); it != cache.constEnd()) co_return *it;
    if (auto it = cache.constFind(remoteId); it != cache.constEnd()) co_return *it;
    co_return std::nullopt;
}

// Changes the details cache at once but leaves the list alone: the playable items are returned for
// the caller to queue. As this runs before put is called, the details are in place before the
// items appear.
QList<MediaItem> SeriesLoader::takeAnswerDetails(const QString& remoteId, const QList<MediaItem>& items,
                                                 const QMap<QString, MediaDetails>& details) {
    // Details go only under the answer's own item and details ids, and never over a record a
    // provider or another item made.
    QSet<QString> ownIds{remoteId};
    for (const MediaItem& i : items) {
        ownIds.insert(i.id());
        if (i.detailsId()) ownIds.insert(*i.detailsId());
    }
    QMap<QString, MediaDetails> own;
    for (auto it = details.constBegin(); it != details.constEnd(); ++it)
        if (ownIds.contains(it.key())) own.insert(it.key(), it.value());
    // Merges into a snapshot and sets the result in one step, so no reader sees half of the
    // answer. With nothing to add the cache is left as it is.
    if (!own.isEmpty()) {
        DetailsCache& cache = m_lib.details().cache();
        cache.setDetailsCache(DetailsCache::mergeCatalogDetails(cache.snapshot(), own));
    }

    // Items without a link are dropped here, though their ids have already counted above for
    // choosing the details.
    QList<MediaItem> playable;
    for (const MediaItem& i : items)
        if (!i.playUrl().trimmed().isEmpty()) playable.append(i);
    return playable;
}

// Chooses its base by what the fresh shell has. Without seasons the older record stays and takes
// fresh fields; with seasons the fresh record is kept and older values fill its gaps. Both ways
// the time of the merge becomes updatedAt.
MediaDetails SeriesLoader::mergeSeriesShellDetails(const MediaDetails& older,
                                                   const MediaDetails& fresh) const {
    const DateTime now = m_ctx.clock.now();
    if (fresh.seasons().isEmpty()) {
        MediaDetails::CopyWith c;
        // An empty title or list is left out of the copy, so it cannot wipe the older value.
        if (!fresh.title().isEmpty()) c.title = fresh.title();
        c.plot = fresh.plot();
        c.posterUrl = fresh.posterUrl();
        c.backdropUrl = fresh.backdropUrl();
        if (!fresh.cast().isEmpty()) c.cast = fresh.cast();
        if (!fresh.genres().isEmpty()) c.genres = fresh.genres();
        c.rating = fresh.rating();
        c.year = fresh.year();
        c.trailerUrl = fresh.trailerUrl();
        c.trailerKey = fresh.trailerKey();
        if (!fresh.tags().isEmpty()) c.tags = fresh.tags();
        c.contentRating = fresh.contentRating();
        c.studio = fresh.studio();
        c.originalTitle = fresh.originalTitle();
        c.releaseDate = fresh.releaseDate();
        c.anilistId = fresh.anilistId();
        c.tmdbId = fresh.tmdbId();
        c.updatedAt = now;
        return older.copyWith(c);
    }
    // The older row of each episode id; the last one of an id wins.
    QHash<QString, SeriesEpisodeDetails> olderRows;
    for (const SeriesSeasonDetails& season : older.seasons())
        for (const SeriesEpisodeDetails& row : season.episodes())
            olderRows.insert(row.id(), row);
    QList<SeriesSeasonDetails> seasons;
    seasons.reserve(fresh.seasons().size());
    // The fresh list decides which seasons and rows exist; older ones it no longer names are
    // dropped.
    for (const SeriesSeasonDetails& season : fresh.seasons()) {
        SeriesSeasonDetails::Data s = season.data();
        for (SeriesEpisodeDetails& row : s.episodes) {
            // Matched by episode id alone, not by season, so an episode moved from season 1 to
            // season 2 keeps its link.
            auto it = olderRows.constFind(row.id());
            row = mergeEpisodeStub(it == olderRows.constEnd() ? std::nullopt : std::optional(*it), row);
        }
        seasons.append(SeriesSeasonDetails(std::move(s)));
    }
    MediaDetails::CopyWith c;
    if (fresh.title().isEmpty()) c.title = older.title();
    if (!fresh.plot()) c.plot = older.plot();
    if (!fresh.posterUrl()) c.posterUrl = older.posterUrl();
    if (!fresh.backdropUrl()) c.backdropUrl = older.backdropUrl();
    if (!fresh.rating()) c.rating = older.rating();
    if (fresh.cast().isEmpty()) c.cast = older.cast();
    if (fresh.genres().isEmpty()) c.genres = older.genres();
    c.seasons = std::move(seasons);
    c.updatedAt = now;
    return fresh.copyWith(c);
}

// Takes playback data from the first side that has it: the fresh row, an episode resolved for
// playback, then the older row. Title, plot and numbers stay those of the fresh row.
SeriesEpisodeDetails SeriesLoader::mergeEpisodeStub(const std::optional<SeriesEpisodeDetails>& older,
                                                    const SeriesEpisodeDetails& fresh) const {
    if (rowPlayable(fresh)) return fresh;
    std::optional<SeriesEpisode> resolved = m_lib.details().episodes().resolvedEpisodeCached(fresh.id());
    // An episode that still needs resolving has no link to give; dropping it lets the older row
    // have its turn.
    if (resolved && resolved->needsPlaybackResolve()) resolved.reset();
    if (resolved) {
        // Variants, resolution and torrent file fall back to the fresh row one by one, so a
        // resolved episode with a link alone does not erase them.
        return fresh.copyWith(
            {.playUrl = resolved->playUrl(),
             .playVariants =
                 resolved->playVariants().isEmpty() ? fresh.playVariants() : resolved->playVariants(),
             .resolution = resolved->resolution() ? resolved->resolution() : fresh.resolution(),
             .torrentFile = resolved->torrentFile() ? resolved->torrentFile() : fresh.torrentFile()});
    }
    if (older && rowPlayable(*older)) {
        return fresh.copyWith(
            {.playUrl = older->playUrl(),
             .playVariants = older->playVariants().isEmpty() ? fresh.playVariants() : older->playVariants(),
             .resolution = older->resolution() ? older->resolution() : fresh.resolution(),
             .torrentFile = older->torrentFile() ? older->torrentFile() : fresh.torrentFile()});
    }
    // With no link known anywhere the row stays listed without one.
    return fresh;
}

} // namespace zelv
