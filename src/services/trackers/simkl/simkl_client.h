#pragma once

// The SIMKL client over the profile's "metadata" HTTP client, at the addresses of
// SimklServiceSettings. It keeps no account state: every call takes the credentials and is gated
// by them (configured: the user's client id or the build's; signed in: and a token). A build
// given no client id sends nothing for a user without one of their own. Every request carries
// the client id in the query and, but for the PIN requests, in "simkl-api-key", a credential
// header dropped on a redirect to another origin.
//
// The account lists are read per type (shows, anime, films), each with its own outcome, and
// parsed on a worker thread; an unreadable entry is skipped and logged. Catalogue reads answer a
// status with their empty result and throw on a transport failure. The PIN sign-in polls on the
// injected timers; its failures are ZelvErrors with the messages the settings card shows.

#include "base/json.h"
#include "foundation/async/timer_source.h"
#include "models/simkl_credentials.h"
#include "models/trackers/simkl_records.h"
#include "models/trackers/simkl_scrobble.h"
#include "models/trackers/tracker_read.h"
#include "services/service_client.h"
#include "services/trackers/tracker_http.h"
#include "services/trackers/trakt/trakt_device_session.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zelv {

// One type's list of an aggregate read.
struct SimklTypeOutcome {
    QString type; // "shows", "anime", "movies"
    TrackerReadOutcome outcome = TrackerReadOutcome::ok;
    QString error{};
};

struct SimklItemsRead {
    QList<SimklLibraryItem> items{};
    QList<SimklTypeOutcome> types{};
    TrackerReadOutcome outcome() const;
};

struct SimklActivitiesRead {
    SimklActivities activities{};
    TrackerReadOutcome outcome = TrackerReadOutcome::ok;
    QString error{};
};

struct SimklPinSession {
    static constexpr int64_t kDefaultExpiresIn = 900;
    static constexpr int64_t kDefaultInterval = 5;
    QString userCode{};
    QUrl verificationUrl{};
    std::optional<QUrl> verificationUriComplete{};
    int64_t expiresIn = kDefaultExpiresIn;
    int64_t interval = kDefaultInterval;

    QUrl scanUri() const { return devicePinScanUri(verificationUrl, verificationUriComplete); }
    static SimklPinSession fromJson(const JsonObject& o);
};

class SimklClient final : public ServiceClient {
public:
    static constexpr int kMinPollSeconds = 3;
    static constexpr int kMaxPollSeconds = 30;

    SimklClient(HttpClientPtr http, TimerSource& timers, bool ownsHttp = false);

    static QString userAgent() { return QStringLiteral("zelv/0.1.0"); }
    static HttpHeaders headers(const SimklCredentials& credentials);

    QCoro::Task<SimklItemsRead> getWatching(SimklCredentials credentials);
    QCoro::Task<SimklItemsRead> getPlanToWatch(SimklCredentials credentials);
    QCoro::Task<SimklItemsRead> getStatusItems(SimklCredentials credentials, QString status);
    QCoro::Task<SimklItemsRead> getHold(SimklCredentials credentials);
    QCoro::Task<SimklItemsRead> getCompleted(SimklCredentials credentials);
    QCoro::Task<SimklItemsRead> getDropped(SimklCredentials credentials);
    QCoro::Task<TrackerRows<SimklPlayback>> getPlaybacks(SimklCredentials credentials);
    QCoro::Task<SimklActivitiesRead> getActivities(SimklCredentials credentials);

    QCoro::Task<std::optional<OwnedJsonObject>> fetchMovie(SimklCredentials credentials, QString id,
                                                           std::optional<QString> language = std::nullopt);
    QCoro::Task<std::optional<OwnedJsonObject>> fetchTv(SimklCredentials credentials, QString id,
                                                        std::optional<QString> language = std::nullopt);
    QCoro::Task<std::optional<OwnedJsonObject>> fetchAnime(SimklCredentials credentials, QString id,
                                                           std::optional<QString> language = std::nullopt);
    QCoro::Task<QList<SimklRecHit>> fetchRelatedRecommendations(SimklCredentials credentials, QString kind,
                                                                QString id);
    QCoro::Task<QList<OwnedJsonObject>> search(SimklCredentials credentials, QString query, QString type);
    QCoro::Task<std::optional<OwnedJsonObject>> searchById(SimklCredentials credentials,
                                                           std::optional<QString> imdbId,
                                                           std::optional<int64_t> tmdbId,
                                                           std::optional<int64_t> tvdbId, QString type);
    // A status of 400 to 499 or a body of another shape is an empty list; no answer, a time-out or
    // a 5xx answer throws, so that the series is asked again later.
    QCoro::Task<QList<OwnedJsonObject>> fetchEpisodes(SimklCredentials credentials, QString id, bool anime,
                                                      QString language);

    // Image addresses through the image proxy; an http(s) path as it is, none for a blank one.
    static std::optional<QString> posterUrl(const std::optional<QString>& path,
                                            const QString& size = QStringLiteral("_m"));
    static std::optional<QString> fanartUrl(const std::optional<QString>& path);
    static std::optional<QString> episodeStillUrl(const std::optional<QString>& path);

    // The PIN sign-in with the user's client id (blank: the build's).
    QCoro::Task<SimklPinSession> requestPin(std::optional<QString> clientId);
    QCoro::Task<QString> waitForPinToken(std::optional<QString> clientId, std::function<bool()> isCancelled,
                                         SimklPinSession session);

    // Sends the event to the history; nothing when not signed in. Fails with "SIMKL scrobble
    // failed (<status>)" (a TrackerTokenRefusedError for a refused token) or the transport's error.
    QCoro::Task<> scrobble(SimklCredentials credentials, SimklScrobbleEvent event);

    void close();

    // The parse of one all-items body (run on a worker): the kept entries and the skipped ones.
    struct ParsedList {
        QList<SimklLibraryItem> items;
        int skipped = 0;
    };
    static ParsedList parseStatusList(const std::string& body, const std::string& listKey,
                                      const QString& itemKey, const QString& status,
                                      const QString& imageBase);

private:
    using Query = QList<std::pair<QString, QString>>;
    QCoro::Task<TrackerReply> get(SimklCredentials credentials, QString path, Query extra);
    QCoro::Task<TrackerReply> pinGet(QString clientId, QString path);
    QCoro::Task<SimklItemsRead> lists(SimklCredentials credentials, QString status, QStringList types);
    QCoro::Task<std::optional<OwnedJsonObject>> fetchDetail(SimklCredentials credentials, QString path,
                                                            std::optional<QString> language);

    TimerSource& m_timers;
    bool m_ownsHttp = false;
    bool m_closed = false;
};

} // namespace zelv
