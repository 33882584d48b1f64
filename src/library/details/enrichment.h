#pragma once

// Metadata enrichment of titles, their episode art and their collections.
//
// Three ways of adding metadata: the provider the user chose (Simkl, Trakt, TMDB or none), the
// TMDB supplement when the user has a TMDB key but chose another provider, and the Xtream
// per-title info. Episode art comes from the chosen provider, then from TMDB; each season (or,
// for Simkl, each series) is fetched once per key and kept for the life of the library, except
// that a network, time-out or 5xx failure is kept as an empty answer only until it may be asked
// again 60 s later. A TMDB collection gathers the local titles of a film series.

#include "foundation/async/shared_task.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/metadata/metadata_search_hit.h"
#include "models/metadata/season_episode_art.h"
#include "models/metadata/tmdb_collection_info.h"
#include "models/metadata/tmdb_season_episode.h"
#include "models/series_info.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class Clock;
class LibraryProvider;
class MetadataEnricher;
struct LibraryContext;

// The named arguments of Enrichment::enrichVodItem.
struct EnrichVodOptions {
    bool awaitSiblings = false;
    bool discoverSiblings = true;
    bool userFacing = true;
};

// Fetched episode rows under their keys, the running fetches, and when a key that failed for a
// passing reason may be asked again (monotonic µs).
template <typename T> struct EpisodeArtCache {
    QHash<QString, QList<T>> done;
    QHash<QString, SharedTask<QList<T>>> inFlight;
    QHash<QString, int64_t> retryAt;
};

class Enrichment final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kTransientRetry{60};
    static constexpr int kMaxInfoCast = 20;

    Enrichment(LibraryContext& ctx, LibraryProvider& lib);

    // ---- the chosen provider ----
    // The enricher of the settings' provider; none for "off".
    MetadataEnricher* activeEnricher() const;
    bool isMetadataEnricherAvailable() const;
    // Empty at once without an available enricher; the enricher's failures reach the caller.
    QCoro::Task<QList<MetadataSearchHit>> searchMetadata(QString query);
    // The user's chosen hit: enriched with the id and type forced, supplemented, cached (no
    // notification) and applied to the catalogue. Nothing without an available enricher.
    QCoro::Task<> applyMetadataMatch(MediaItem item, QString externalId, QString type);
    // Fills the cast, collection and trailer from TMDB when the user has a key and another
    // provider; never fails (answers the details as they came).
    QCoro::Task<MediaDetails> supplementWithTmdb(MediaItem item, MediaDetails details);
    // The chosen provider's record for the item, laid over the source's record when there is
    // one and supplemented from TMDB; none when no provider is available, it should not enrich
    // the item's origin, it knows nothing, or it fails (never throws).
    QCoro::Task<std::optional<MediaDetails>> providerOverlay(MediaItem item,
                                                             std::optional<MediaDetails> source);

    // ---- Xtream per-title info ----
    // The item completed from its server's info (unchanged when nothing could be done; never
    // fails).
    QCoro::Task<MediaItem> enrichVodItem(MediaItem item, EnrichVodOptions options = {});
    // Completes the films of the same source and year that look like the same title but lack
    // a TMDB id.
    QCoro::Task<> enrichXtreamTmdbSiblings(MediaItem item);

    // ---- episode art ----
    // The info with per-episode art of the chosen provider, then of TMDB; the info as it came
    // when nothing changed. A season limits every step to it. Never fails.
    QCoro::Task<SeriesInfo> enrichSeriesEpisodeArt(MediaItem series, SeriesInfo info,
                                                   std::optional<int64_t> season);
    QCoro::Task<SeriesInfo> enrichSeriesEpisodeArtFromTmdb(MediaItem series, SeriesInfo info,
                                                           std::optional<int64_t> season);
    QCoro::Task<SeriesInfo> overlayTraktEpisodeArt(MediaItem series, SeriesInfo info,
                                                   std::optional<int64_t> season);
    QCoro::Task<SeriesInfo> overlaySimklEpisodeArt(MediaItem series, SeriesInfo info,
                                                   std::optional<int64_t> season);
    // One fetch per key, shared while it runs; a failure answers an empty list.
    QCoro::Task<QList<TmdbSeasonEpisode>> tmdbSeasonStills(int64_t tmdbId, int64_t season);
    QCoro::Task<QList<SeasonEpisodeArt>> traktSeasonArt(QString traktId, int64_t season);
    QCoro::Task<QList<SeasonEpisodeArt>> simklEpisodeArt(QString simklId, bool anime);
    // The series' id on each service, asking its enricher when the item and its details have
    // none; none on any failure.
    QCoro::Task<std::optional<int64_t>> resolveSeriesTmdbId(MediaItem series);
    QCoro::Task<std::optional<QString>> resolveSeriesTraktId(MediaItem series);
    QCoro::Task<std::optional<QString>> resolveSeriesSimklId(MediaItem series);
    // The id after the prefix ("trakt-", "simkl-") and a kind ("movie-", "tv-", "anime-",
    // "show-"), trimmed; none when nothing follows.
    static std::optional<QString> idFromDetailsKey(const std::optional<QString>& detailsId,
                                                   QStringView prefix);

    // ---- collections ----
    // Creates or brings up to date the user's collection of the TMDB collection's local titles,
    // the given item first; saves and notifies only when something changed. Only the save's
    // failure reaches the caller.
    QCoro::Task<> ensureTmdbCollection(int64_t tmdbCollectionId, QString name, QString itemId);
    // The ids of local films standing for the parts, in the parts' order, each once.
    QCoro::Task<QStringList> localIdsForTmdbCollectionParts(QList<TmdbCollectionPart> parts);

private:
    std::shared_ptr<MetadataEnricher> activeEnricherShared() const;
    bool hasTmdbKey() const;
    bool traktConfigured() const;
    bool simklConfigured() const;
    std::optional<MediaDetails> cachedDetails(const MediaItem& item) const;
    // The answer of a service enricher laid over the cached details, cached and applied.
    QCoro::Task<MediaDetails> adoptResolvedDetails(MediaItem series, MediaDetails found, bool supplement);
    QCoro::Task<std::optional<QString>> resolveSeriesServiceId(MediaItem series, bool trakt);

    template <typename T>
    QCoro::Task<QList<T>> fetchOnce(EpisodeArtCache<T>& cache, const QString& key,
                                    std::function<QCoro::Task<QList<T>>()> start);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    EpisodeArtCache<TmdbSeasonEpisode> m_tmdbSeasonStills;
    EpisodeArtCache<SeasonEpisodeArt> m_traktSeasonArt;
    EpisodeArtCache<SeasonEpisodeArt> m_simklEpisodeArt;
};

} // namespace zelv
