#pragma once

// The TMDB client as the library uses it: searching titles, finding one by an outside id, the
// related, trending and popular lists, checking an API key, a film's or a series' details, a
// season's episode rows and a collection. The program's client is the HTTP one
// (services/metadata/tmdb/); the unavailable client checks no key and finds nothing.
//
// Every operation takes the credentials at the call and answers its empty result without a
// request for a blank key. Searches and lists answer empty for a status of 400 or more and a
// failed request; a list says whether its read failed in a way that may pass (no answer, a
// time-out, 429, 5xx). A member of another kind than expected fails the operation.
//
// The fetches answer none (or an empty list) without a key, for an id not above 0, for a status
// of 400 to 499 and for an unusable answer. A network failure, a time-out or a 5xx answer throws
// a NetworkError (a 5xx as HttpException), so callers can ask again later instead of
// remembering a miss.

#include "models/media_details.h"
#include "models/metadata/tmdb_collection_info.h"
#include "models/metadata/tmdb_search_hit.h"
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
    // "tv", "movie", or anything else (none included) for both. The year narrows the search.
    virtual QCoro::Task<QList<TmdbSearchHit>> search(TmdbCredentials credentials, QString language,
                                                     QString query, std::optional<QString> mediaType,
                                                     std::optional<int64_t> year);
    // By IMDb id first, else by a TVDB id above 0; episode and season results never count.
    virtual QCoro::Task<std::optional<TmdbSearchHit>> findByExternalId(TmdbCredentials credentials,
                                                                       std::optional<QString> imdbId,
                                                                       QString language,
                                                                       std::optional<int64_t> tvdbId);
    // The first page of each list; "tv" selects series, anything else films.
    virtual QCoro::Task<TmdbHitList> similar(TmdbCredentials credentials, QString mediaType, int64_t tmdbId);
    virtual QCoro::Task<TmdbHitList> recommendations(TmdbCredentials credentials, QString mediaType,
                                                     int64_t tmdbId);
    virtual QCoro::Task<TmdbHitList> trending(TmdbCredentials credentials, QString language);
    virtual QCoro::Task<TmdbHitList> popularMovies(TmdbCredentials credentials, QString language);
    virtual QCoro::Task<TmdbHitList> popularTv(TmdbCredentials credentials, QString language);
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
