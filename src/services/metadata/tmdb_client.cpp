/*
 * Gives the empty answers of a TMDB client that makes no request. The base class answers the
 * searches and lists here, so a subclass overrides just those it can serve, while validate and the
 * fetches are pure virtual and each concrete client must supply them. UnavailableTmdbClient
 * inherits the former and defines the latter; its key check is the one operation here that throws
 * by design.
 */
#include "services/metadata/tmdb_client.h"

#include "base/zelv_error.h"

namespace zelv {

// The stand-ins' answers: nothing found.
QCoro::Task<QList<TmdbSearchHit>> TmdbClient::search(TmdbCredentials, QString, QString,
                                                     std::optional<QString>, std::optional<int64_t>) {
    co_return QList<TmdbSearchHit>{};
}

QCoro::Task<std::optional<TmdbSearchHit>>
TmdbClient::findByExternalId(TmdbCredentials, std::optional<QString>, QString, std::optional<int64_t>) {
    co_return std::nullopt;
}

QCoro::Task<TmdbHitList> TmdbClient::similar(TmdbCredentials, QString, int64_t) {
    co_return TmdbHitList{};
}

QCoro::Task<TmdbHitList> TmdbClient::recommendations(TmdbCredentials, QString, int64_t) {
    co_return TmdbHitList{};
}

QCoro::Task<TmdbHitList> TmdbClient::trending(TmdbCredentials, QString) {
    co_return TmdbHitList{};
}

QCoro::Task<TmdbHitList> TmdbClient::popularMovies(TmdbCredentials, QString) {
    co_return TmdbHitList{};
}

QCoro::Task<TmdbHitList> TmdbClient::popularTv(TmdbCredentials, QString) {
    co_return TmdbHitList{};
}

QCoro::Task<bool> UnavailableTmdbClient::validate(TmdbCredentials credentials) {
    // Trimming makes a key of spaces alone count as blank, so it gives false, while "abc" goes on
    // to the throw.
    if (credentials.apiKey().trimmed().isEmpty()) co_return false;
    // The task carries the error to whoever awaits it. Answering false instead would read as a
    // rejected key.
    throw ZelvError(QStringLiteral("The TMDB client is not available in this build."));
}

QCoro::Task<std::optional<MediaDetails>> UnavailableTmdbClient::fetchMovie(TmdbCredentials, int64_t, QString,
                                                                           QString) {
    // None without a NetworkError reads as a plain miss, so callers get no signal to ask again
    // later.
    co_return std::nullopt;
}

QCoro::Task<std::optional<MediaDetails>> UnavailableTmdbClient::fetchTv(TmdbCredentials, int64_t, QString,
                                                                        QString) {
    co_return std::nullopt;
}

QCoro::Task<QList<TmdbSeasonEpisode>> UnavailableTmdbClient::fetchTvSeason(TmdbCredentials, int64_t, QString,
                                                                           int64_t) {
    co_return QList<TmdbSeasonEpisode>{};
}

QCoro::Task<std::optional<TmdbCollectionInfo>> UnavailableTmdbClient::fetchCollection(TmdbCredentials,
                                                                                      int64_t, QString) {
    co_return std::nullopt;
}

} // namespace zelv
