#pragma once

// The TMDB client as the library uses it: checking an API key, a film's or a series' details, a
// season's episode rows and a collection. Until the metadata clients exist the program gets the
// unavailable client, which can check no key and finds nothing.
//
// The fetches answer none (or an empty list) without a key, for an id not above 0, for a status
// of 400 to 499 and for an unusable answer. A network failure, a time-out or a 5xx answer throws
// a NetworkError (a 5xx as HttpException), so callers can ask again later instead of
// remembering a miss.

#include "models/media_details.h"
#include "models/metadata/tmdb_collection_info.h"
#include "models/metadata/tmdb_season_episode.h"
#include "models/tmdb_credentials.h"
#include "services/service_client.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <optional>

namespace zelv {

class TmdbClient : public ServiceClient {
public:
    explicit TmdbClient(HttpClientPtr http) : ServiceClient(ServiceClientKind::tmdb, std::move(http)) {}
    // True when TMDB accepts the key; false for a blank key. May fail on a request error.
    virtual QCoro::Task<bool> validate(TmdbCredentials credentials) = 0;
    // The details under "tmdb-movie-<id>" / "tmdb-tv-<id>", recording mediaItemId; an empty
    // language sends none.
    virtual QCoro::Task<std::optional<MediaDetails>> fetchMovie(TmdbCredentials credentials, int64_t tmdbId,
                                                                QString language, QString mediaItemId) = 0;
    virtual QCoro::Task<std::optional<MediaDetails>> fetchTv(TmdbCredentials credentials, int64_t tmdbId,
                                                             QString language, QString mediaItemId) = 0;
    // Empty also for a negative season number.
    virtual QCoro::Task<QList<TmdbSeasonEpisode>> fetchTvSeason(TmdbCredentials credentials, int64_t seriesId,
                                                                QString language, int64_t season) = 0;
    virtual QCoro::Task<std::optional<TmdbCollectionInfo>>
    fetchCollection(TmdbCredentials credentials, int64_t collectionId, QString language) = 0;
};

class UnavailableTmdbClient final : public TmdbClient {
public:
    using TmdbClient::TmdbClient;
    bool available() const override { return false; }
    // False for a blank key, as every client answers; any other key fails.
    QCoro::Task<bool> validate(TmdbCredentials credentials) override;
    // Nothing is found and nothing throws.
    QCoro::Task<std::optional<MediaDetails>> fetchMovie(TmdbCredentials credentials, int64_t tmdbId,
                                                        QString language, QString mediaItemId) override;
    QCoro::Task<std::optional<MediaDetails>> fetchTv(TmdbCredentials credentials, int64_t tmdbId,
                                                     QString language, QString mediaItemId) override;
    QCoro::Task<QList<TmdbSeasonEpisode>> fetchTvSeason(TmdbCredentials credentials, int64_t seriesId,
                                                        QString language, int64_t season) override;
    QCoro::Task<std::optional<TmdbCollectionInfo>>
    fetchCollection(TmdbCredentials credentials, int64_t collectionId, QString language) override;
};

} // namespace zelv
