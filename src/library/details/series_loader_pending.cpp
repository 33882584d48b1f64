// Until the series loader lands: series info from the Xtream and Stalker clients or the cached
// details, and the conversions the episode objects share.

#include "base/zelv_error.h"
#include "ingest/stalker/stalker_client.h"
#include "ingest/xtream/xtream_client.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"

namespace zelv {

// Tries the live client of the item's source first, then the cached details, and throws when
// neither applies. The item is taken by value because the coroutine suspends during a fetch, and a
// reference could dangle by the time it resumes.
QCoro::Task<SeriesInfo> SeriesLoader::loadSeriesInfo(MediaItem series) {
    if (series.streamId() && series.sourceId()) {
        if (const std::optional<IptvSource> source = m_lib.sources().sourceById(*series.sourceId())) {
            // An exception from a fetch goes straight to the caller. The cached details below are
            // reached when the item lacks an id, its source is not found, or the source is of
            // another type.
            if (source->type() == IptvSourceType::xtream)
                co_return co_await m_lib.sync().xtreamClient()->fetchSeriesInfo(*source, *series.streamId());
            if (source->type() == IptvSourceType::stalker) {
                SeriesInfo info =
                    co_await m_lib.sync().stalkerClient()->fetchSeriesInfo(*source, *series.streamId());
                // The Stalker answer is rebuilt with the title the item carries; its other fields
                // pass through as they came.
                SeriesInfo::Data d = info.data();
                d.name = series.title();
                co_return SeriesInfo(std::move(d));
            }
        }
    }
    if (const std::optional<MediaDetails> details = m_lib.details().cache().detailsFor(series))
        co_return seriesInfoFromDetails(series, *details);
    throw ZelvError(QStringLiteral("Series details unavailable"));
}

QCoro::Task<std::optional<MediaDetails>> SeriesLoader::ensureCustomCatalogDetails(MediaItem) {
    co_return std::nullopt;
}

SeriesInfo SeriesLoader::seriesInfoFromDetails(const MediaItem& series, const MediaDetails& details) const {
    SeriesInfo::Data d;
    // Same order as LibraryDownloads::seriesKey: stream id, then series id, then the item's own
    // id. With stream id 42 and series id 7 the result is 42.
    d.seriesId = series.streamId().value_or(series.seriesId().value_or(series.id()));
    d.name = details.title().isEmpty() ? series.title() : details.title();
    d.plot = details.plot() ? details.plot() : series.plot();
    d.coverUrl = details.posterUrl() ? details.posterUrl() : series.posterUrl();
    const QStringList genres = details.genres().isEmpty() ? series.genres() : details.genres();
    d.genre = genres.join(QStringLiteral(", "));
    // A full date wins over a bare year, and a year from the details wins over the item's own
    // date: with no date and the year 2019, the field becomes the text "2019".
    if (details.releaseDate())
        d.releaseDate = details.releaseDate();
    else if (details.year())
        d.releaseDate = QString::number(*details.year());
    else
        d.releaseDate = series.releaseDate();
    d.rating = details.rating() ? details.rating() : series.rating();
    d.backdropUrl = details.backdropUrl() ? details.backdropUrl() : series.backdropUrl();
    for (const SeriesSeasonDetails& season : details.seasons()) {
        SeriesSeason::Data s{
            .seasonNumber = season.seasonNumber(), .name = season.name(), .posterUrl = season.posterUrl()};
        for (const SeriesEpisodeDetails& row : season.episodes())
            s.episodes.append(seriesEpisodeFromDetails(series, row));
        d.seasons.append(SeriesSeason(std::move(s)));
    }
    return SeriesInfo(std::move(d));
}

SeriesEpisode SeriesLoader::seriesEpisodeFromDetails(const MediaItem& series,
                                                     const SeriesEpisodeDetails& row) const {
    // An episode already resolved into the cache replaces the whole row, so its play address and
    // headers are used instead of the row's.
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

// Empty unless the source is custom and its playlist address holds more than spaces, so a caller
// that gets a source can count on the address being there.
std::optional<IptvSource> SeriesLoader::customCatalogSourceFor(const MediaItem& item) const {
    if (!item.sourceId()) return std::nullopt;
    std::optional<IptvSource> source = m_lib.sources().sourceById(*item.sourceId());
    if (!source || source->type() != IptvSourceType::custom) return std::nullopt;
    if (source->playlistUrl().value_or(QString()).trimmed().isEmpty()) return std::nullopt;
    return source;
}

QString SeriesLoader::customCatalogRemoteId(const MediaItem& item) {
    // A stream id of spaces alone counts as missing: " 17 " gives "17", while "  " falls back to
    // the item's id, which is returned untrimmed.
    const QString stream = item.streamId().value_or(QString()).trimmed();
    return stream.isEmpty() ? item.id() : stream;
}

} // namespace zelv
