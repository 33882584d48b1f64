#pragma once

// The TMDB client over the profile's "metadata" HTTP client: version 3 of the web API at the
// address of TmdbServiceSettings, keyed by the user's API key at each call. Answers are read as
// UTF-8 first (the declared charset only for other bytes), at most 4 MiB, within the stack's
// time-outs. The detail fetches throw a NetworkError for a failure that may pass (no answer, a
// time-out, 429, 5xx) so their callers ask again later; the lists mark it as failed instead.

#include "base/date_time.h"
#include "services/metadata/tmdb_client.h"

#include <QList>
#include <QString>

#include <utility>

namespace zelv {

class JsonObject;

class HttpTmdbClient final : public TmdbClient {
public:
    static constexpr int64_t kMaxBodyBytes = 4 * 1024 * 1024;

    explicit HttpTmdbClient(HttpClientPtr http, const Clock& clock = Clock::system());

    QCoro::Task<QList<TmdbSearchHit>> search(TmdbCredentials credentials, QString language, QString query,
                                             std::optional<QString> mediaType,
                                             std::optional<int64_t> year) override;
    QCoro::Task<std::optional<TmdbSearchHit>> findByExternalId(TmdbCredentials credentials,
                                                               std::optional<QString> imdbId,
                                                               QString language,
                                                               std::optional<int64_t> tvdbId) override;
    QCoro::Task<TmdbHitList> similar(TmdbCredentials credentials, QString mediaType, int64_t tmdbId) override;
    QCoro::Task<TmdbHitList> recommendations(TmdbCredentials credentials, QString mediaType,
                                             int64_t tmdbId) override;
    QCoro::Task<TmdbHitList> trending(TmdbCredentials credentials, QString language) override;
    QCoro::Task<TmdbHitList> popularMovies(TmdbCredentials credentials, QString language) override;
    QCoro::Task<TmdbHitList> popularTv(TmdbCredentials credentials, QString language) override;
    QCoro::Task<bool> validate(TmdbCredentials credentials) override;
    QCoro::Task<std::optional<MediaDetails>> fetchMovie(TmdbCredentials credentials, int64_t tmdbId,
                                                        QString language, QString mediaItemId) override;
    QCoro::Task<std::optional<MediaDetails>> fetchTv(TmdbCredentials credentials, int64_t tmdbId,
                                                     QString language, QString mediaItemId) override;
    QCoro::Task<QList<TmdbSeasonEpisode>> fetchTvSeason(TmdbCredentials credentials, int64_t seriesId,
                                                        QString language, int64_t season) override;
    QCoro::Task<std::optional<TmdbCollectionInfo>>
    fetchCollection(TmdbCredentials credentials, int64_t collectionId, QString language) override;

    // An image address on the image host: none for a blank path, an http(s) address as it is,
    // any other scheme none.
    static std::optional<QString> posterUrl(const std::optional<QString>& path,
                                            const QString& size = QStringLiteral("w500"));
    static std::optional<QString> backdropUrl(const std::optional<QString>& path);

    // The maps of the answers, for the tests and benches: each throws JsonFormatError for a
    // member of another kind.
    using Params = QList<std::pair<QString, QString>>;
    static QList<TmdbSearchHit> parseSearchResults(const JsonObject& answer,
                                                   const std::optional<QString>& mediaType);
    static QList<TmdbSearchHit> parseResultHits(const JsonObject& answer,
                                                const std::optional<QString>& mediaType);
    static std::optional<TmdbSearchHit> parseFindResult(const JsonObject& answer);
    static MediaDetails mapMovie(const JsonObject& answer, const QString& language,
                                 const std::optional<QString>& mediaItemId, DateTime now);
    static MediaDetails mapTv(const JsonObject& answer, const QString& language,
                              const std::optional<QString>& mediaItemId, DateTime now);
    static QList<TmdbSeasonEpisode> mapSeason(const JsonObject& answer, int64_t season);
    static TmdbCollectionInfo mapCollection(const JsonObject& answer);
    // The country whose rating is preferred: the language's region, else "US".
    static QString preferredCountry(const QString& language);

private:
    QCoro::Task<TmdbHitList> relatedList(TmdbCredentials credentials, std::optional<QString> language,
                                         QString defaultType, QString path);

    const Clock& m_clock;
};

} // namespace zelv
