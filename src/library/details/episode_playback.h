#pragma once

// Episode items, their play variants, their playback resolution and prefetch.
//
// An episode becomes a playable item per source kind; Xtream items carry the credential-free
// address (the sources theme puts the account back at play time, for the source's own hosts
// only). Custom-catalogue episodes listed without streams are resolved once per episode (one
// request however many callers wait), kept in memory and merged into the series' cached details.

#include "foundation/async/shared_task.h"
#include "models/episode_play_variant.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "models/series_episode.h"
#include "models/series_episode_details.h"
#include "models/series_info.h"
#include "services/catalogs/custom_catalog_client.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class EpisodePlayback final : public QObject {
    Q_OBJECT

public:
    static constexpr int kBulkPageLimit = 24;
    static constexpr int kWarmWorkers = 3;

    EpisodePlayback(LibraryContext& ctx, LibraryProvider& lib);

    // ---- items and variants ----
    // The playable item of the episode on the series' source; none when it can't be built.
    // Without a variant the preferred one is taken.
    std::optional<MediaItem>
    episodeMediaItem(const SeriesEpisode& episode, const MediaItem& series,
                     const std::optional<EpisodePlayVariant>& variant = std::nullopt) const;
    QList<EpisodePlayVariant> episodePlayVariants(const SeriesEpisode& episode,
                                                  const MediaItem& series) const;
    std::optional<EpisodePlayVariant> preferredEpisodeVariant(const SeriesEpisode& episode,
                                                              const MediaItem& series) const;
    // "ep:<series stream id, else id>:s<season>:e<episode>".
    static QString episodeVariantPreferenceKey(const SeriesEpisode& episode, const MediaItem& series);
    // Remembers and saves the choice, then notifies; a failing save reaches the caller.
    QCoro::Task<> setPreferredEpisodeVariant(SeriesEpisode episode, MediaItem series,
                                             EpisodePlayVariant variant);
    // The variants of an episode item that is playing or in the history.
    QList<EpisodePlayVariant> playVariantsForEpisodeItem(const MediaItem& item) const;
    // The richest copy known: resolved for playback, else from the series' cached details.
    SeriesEpisode resolvedEpisodeFor(const SeriesEpisode& episode, const MediaItem& series) const;
    std::optional<SeriesEpisodeDetails> episodeDetailsFromSeriesCache(const MediaItem& series,
                                                                      const QString& episodeId) const;
    // The first resolved episode (in insertion order) with that id, from any source.
    std::optional<SeriesEpisode> resolvedEpisodeCached(const QString& episodeId) const;
    std::optional<SeriesEpisode> customCatalogEpisodeCached(const QString& key) const;
    // The five transcoding choices of a media-server episode, in the quality enumeration's order.
    static QList<EpisodePlayVariant> mediaServerQualityVariants();

    // ---- resolution and season loading ----
    // The resolved episode (the given one when nothing had to or could be resolved).
    QCoro::Task<SeriesEpisode> resolveEpisodePlayback(SeriesEpisode episode, MediaItem series);
    // The series with season n loaded (custom catalogues fetch it when not cached).
    QCoro::Task<std::optional<SeriesInfo>> ensureSeasonEpisodes(int64_t season, MediaItem series);
    // A playable item, trying the family's other editions when this one can't play the episode
    // (not when a variant is given).
    QCoro::Task<std::optional<MediaItem>>
    ensureEpisodePlayable(SeriesEpisode episode, MediaItem series,
                          std::optional<EpisodePlayVariant> variant = {});
    static QList<EpisodePlayVariant> variantsFromCatalogItemResult(const CustomCatalogItemResult& result,
                                                                   const SeriesEpisode& episode);
    QCoro::Task<> mergeEpisodeIntoSeriesDetails(MediaItem series, SeriesEpisode episode);
    void markCustomCatalogSeriesWarm(const MediaItem& series);
    static QString customCatalogSeriesWarmKey(const std::optional<QString>& sourceId,
                                              const QString& seriesId);
    static bool episodeItemIsPlayable(const std::optional<MediaItem>& item);
    int episodeResolveRevision() const { return m_episodeResolveRevision; }
    bool episodeResolveInFlight(const QString& key) const { return m_inFlight.contains(key); }

    // ---- bulk resolve and prefetch ----
    // Stores one page (at most 24) of a season with its streams; answers how many were stored.
    QCoro::Task<int> bulkResolveSeasonEpisodes(int pageSize, int64_t season, MediaItem series,
                                               int offset = 0);
    // Resolves the episodes without streams: one at a time for a cold series, up to three at once
    // for a warm one; one notification at the end.
    QCoro::Task<> prefetchEpisodePlayback(QList<SeriesEpisode> episodes, MediaItem series,
                                          std::optional<int> concurrency = std::nullopt);
    bool isCustomCatalogSeriesWarm(const MediaItem& series);
    static QString customCatalogBulkKey(const std::optional<QString>& sourceId, const QString& remoteId,
                                        int64_t season);

private:
    // The same for an episode already resolved, so one lookup serves the whole item.
    QList<EpisodePlayVariant> variantsOfResolved(const SeriesEpisode& resolved,
                                                 const MediaItem& series) const;
    std::optional<EpisodePlayVariant> preferredOfResolved(const SeriesEpisode& resolved,
                                                          const MediaItem& series) const;
    QCoro::Task<SeriesEpisode> resolveCustomCatalogEpisode(QString key, SeriesEpisode episode,
                                                           MediaItem series, IptvSource source);
    QCoro::Task<std::optional<SeriesInfo>> ensureSeasonEpisodesBody(int64_t season, MediaItem series);
    QCoro::Task<int> runBulkResolve(QString key, int pageSize, int offset, QString remoteId, int64_t season,
                                    MediaItem series, IptvSource source);
    QCoro::Task<> prefetchWorker(std::shared_ptr<std::pair<QList<SeriesEpisode>, qsizetype>> cursor,
                                 MediaItem series);
    bool seriesHasCachedPlayableEpisode(const MediaItem& series) const;
    // The entry of the details cache under the first key that hits.
    std::optional<MediaDetails> cachedDetailsUnder(const QStringList& keys) const;
    void storeResolved(const QString& key, SeriesEpisode episode);
    std::optional<SeriesEpisode>
    seriesEpisodeFromDetails(const MediaItem& series, const std::optional<SeriesEpisodeDetails>& row) const;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;

    // Resolved custom-catalogue episodes in insertion order (memory only).
    QHash<QString, SeriesEpisode> m_episodeCache;
    QList<QString> m_episodeCacheOrder;
    QHash<QString, SharedTask<SeriesEpisode>> m_inFlight;
    QSet<QString> m_warmSeries;
    int m_episodeResolveRevision = 0;
    QHash<QString, SharedTask<int>> m_bulkInFlight;
};

} // namespace zelv
