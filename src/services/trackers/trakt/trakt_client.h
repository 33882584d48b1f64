#pragma once

// The Trakt client over the profile's "metadata" HTTP client: version 2 of the REST API at the
// address of TraktServiceSettings. It keeps no account state: every call takes the credentials
// and is gated by them (configured: a client id; signed in: and an access token), answering its
// empty result without a request below its gate. The client id goes in "trakt-api-key", a
// credential header dropped on a redirect to another origin.
//
// Account reads give their rows with an outcome: a failed half, page or list is failed, not
// empty, and a 401 or 403 is a refused token. Before answering a refused token, credentials
// holding a refresh token and a client secret are refreshed once and the read asked again; the
// new credentials come back with the rows for the caller to save.
//
// The catalogue reads (related, search, fetches) answer a status of 400 or more with their empty
// result; a transport failure throws (a NetworkError). The device sign-in polls on the injected
// timers; its failures are ZelvErrors with the messages the settings card shows.

#include "base/date_time.h"
#include "base/json.h"
#include "foundation/async/timer_source.h"
#include "models/trackers/tracker_read.h"
#include "models/trackers/trakt_id_hit.h"
#include "models/trakt_credentials.h"
#include "models/trakt_last_activities.h"
#include "models/trakt_playback.h"
#include "services/service_client.h"
#include "services/trackers/tracker_http.h"
#include "services/trackers/trakt/trakt_device_session.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zelv {

// An account read of Trakt, with the credentials a refresh produced (none: unchanged).
template <typename T> struct TraktRows : TrackerRows<T> {
    std::optional<TraktCredentials> refreshed{};
};

struct TraktActivitiesRead {
    std::optional<TraktLastActivities> activities{};
    TrackerReadOutcome outcome = TrackerReadOutcome::ok;
    QString error{};
    std::optional<TraktCredentials> refreshed{};
};

class TraktClient final : public ServiceClient {
public:
    static constexpr int kRecommendationLimit = 20;
    static constexpr int kRelatedLimit = 8;
    static constexpr int kDroppedPageSize = 100;
    static constexpr int kDroppedMaxPages = 20;
    static constexpr int kMinPollSeconds = 3;
    static constexpr int kMaxPollSeconds = 30;

    TraktClient(HttpClientPtr http, TimerSource& timers);

    static QString userAgent() { return QStringLiteral("zelv/0.1.0"); }
    // The headers of every request, in their order.
    static HttpHeaders headers(const TraktCredentials& credentials);

    QCoro::Task<TraktRows<TraktIdHit>> getWatchlistMovies(TraktCredentials credentials);
    QCoro::Task<TraktRows<TraktIdHit>> getWatchlistShows(TraktCredentials credentials);
    // Films, then shows; each half its own outcome, the worse of the two the read's.
    struct Watchlist {
        TraktRows<TraktIdHit> movies, shows;
        QList<TraktIdHit> rows() const { return movies.rows + shows.rows; }
        TrackerReadOutcome outcome() const { return worseOutcome(movies.outcome, shows.outcome); }
    };
    QCoro::Task<Watchlist> getWatchlist(TraktCredentials credentials);
    QCoro::Task<TraktRows<TraktIdHit>> getMovieRecommendations(TraktCredentials credentials);
    QCoro::Task<TraktRows<TraktIdHit>> getShowRecommendations(TraktCredentials credentials);
    QCoro::Task<TraktRows<TraktPlayback>> getPlaybacks(TraktCredentials credentials);
    // Pages of 100 shows, at most 20; a page shorter than 100 raw elements is the last. A page
    // that fails fails the whole list.
    QCoro::Task<TraktRows<TraktIdHit>> getDroppedShows(TraktCredentials credentials);
    QCoro::Task<TraktActivitiesRead> getLastActivities(TraktCredentials credentials);

    QCoro::Task<QList<TraktIdHit>> getRelated(TraktCredentials credentials, int64_t tmdbId, bool show);
    QCoro::Task<QList<OwnedJsonObject>> search(TraktCredentials credentials, QString query, QString type);
    QCoro::Task<QList<OwnedJsonObject>> searchById(TraktCredentials credentials, QString id, QString idType,
                                                   std::optional<QString> type = std::nullopt);
    QCoro::Task<std::optional<OwnedJsonObject>> fetchMovie(TraktCredentials credentials, QString id);
    QCoro::Task<std::optional<OwnedJsonObject>> fetchShow(TraktCredentials credentials, QString id);
    QCoro::Task<std::optional<OwnedJsonObject>> fetchPeople(TraktCredentials credentials, QString id,
                                                            bool show);
    // A status of 400 to 499 or a body of another shape is an empty list; no answer, a time-out or
    // a 5xx answer throws, so that the season is asked again later.
    QCoro::Task<QList<OwnedJsonObject>> fetchSeasonEpisodes(TraktCredentials credentials, QString showId,
                                                            int64_t season);

    QCoro::Task<TraktDeviceSession> requestDeviceCode(TraktCredentials credentials);
    // Polls until Trakt hands out the token: the session's interval within 3 to 30 s, one doubled
    // pause after "slow_down". isCancelled is asked before each poll, during the pauses and when
    // an answer arrives: a cancel ends the pause at once, and a token that arrives after it is
    // dropped.
    QCoro::Task<TraktTokenResult> waitForDeviceToken(TraktCredentials credentials,
                                                     std::function<bool()> isCancelled,
                                                     TraktDeviceSession session);
    // New credentials from the refresh token (grant type refresh_token); none when the record
    // cannot be refreshed or Trakt refuses.
    QCoro::Task<std::optional<TraktCredentials>> refreshToken(TraktCredentials credentials);

    // The credentials the settings card keeps after a sign-in: the trimmed id and secret, the
    // tokens, and the expiry now plus the lifetime.
    static TraktCredentials signedIn(const TraktCredentials& form, const TraktTokenResult& token,
                                     DateTime now);

    // One list answer read as rows; unreadable rows are skipped and logged. `rawCount` gets the
    // number of raw elements.
    static QList<TraktIdHit> readRows(const JsonValue& body, const QString& kind, bool dropped = false,
                                      qsizetype* rawCount = nullptr);

private:
    using Query = QList<std::pair<QString, QString>>;
    QCoro::Task<TrackerReply> get(TraktCredentials credentials, QString path, Query query);
    QCoro::Task<TrackerReply> post(TraktCredentials credentials, QString path, QByteArray json);
    // A signed-in read, refreshed once on a refused token.
    QCoro::Task<std::pair<TrackerReply, std::optional<TraktCredentials>>>
    accountGet(TraktCredentials credentials, QString path, Query query);
    QCoro::Task<TraktRows<TraktIdHit>> authList(TraktCredentials credentials, QString path, QString kind,
                                                Query query);
    QCoro::Task<QList<OwnedJsonObject>> objectList(TraktCredentials credentials, QString path, Query query);
    QCoro::Task<std::optional<OwnedJsonObject>> fetch(TraktCredentials credentials, QString path);

    TimerSource& m_timers;
};

} // namespace zelv
