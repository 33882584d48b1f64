#pragma once

// The Serializd client over the profile's "metadata" HTTP client, at the addresses of
// SerializdServiceSettings, with the headers of the service's own web front end. The password
// of a sign-in goes to Serializd only: it is never stored or logged. An HTML page or a bot check
// instead of JSON fails with a message saying so.
//
// The lists are read by user name first (pages by "totalPages", at most 20), else from the
// account's user context; the read has its own outcome, failed or refused, never an empty list.

#include "base/json.h"
#include "models/serializd_credentials.h"
#include "models/trackers/serializd_lists.h"
#include "models/trackers/tracker_read.h"
#include "services/service_client.h"
#include "services/trackers/tracker_http.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zelv {

struct SerializdListsRead {
    SerializdUserLists lists{};
    TrackerReadOutcome outcome = TrackerReadOutcome::ok;
    QString error{};
};

class SerializdClient final : public ServiceClient {
public:
    static constexpr int kMaxPages = 20;

    explicit SerializdClient(HttpClientPtr http, bool ownsHttp = false);

    static HttpHeaders headers(bool jsonBody = false, const std::optional<QString>& token = std::nullopt);
    // The answer as an object by the rules of the web API: empty for an empty body, a failure for
    // an HTML page, a bot check or a body that is not JSON.
    static JsonDocument decodeMap(const TrackerReply& reply, const QString& operation);

    QCoro::Task<SerializdCredentials> login(QString email, QString password);
    QCoro::Task<SerializdListsRead> getUserLists(SerializdCredentials credentials);
    QCoro::Task<std::optional<int64_t>> resolveSeasonId(int64_t showId, int64_t seasonNumber);
    QCoro::Task<bool> logEpisodes(SerializdCredentials credentials, int64_t showId, int64_t seasonId,
                                  QList<int64_t> episodeNumbers);
    // The same, saying whether a refusal was of the token (401, 403).
    QCoro::Task<TrackerReadOutcome> logEpisodesOutcome(SerializdCredentials credentials, int64_t showId,
                                                       int64_t seasonId, QList<int64_t> episodeNumbers);
    void close();

    // The user name of a token; none for any failure.
    QCoro::Task<std::optional<QString>> validateForUsername(QString token);

private:
    QCoro::Task<TrackerReply> get(QString path, std::optional<QString> token,
                                  QList<std::pair<QString, QString>> query = {});
    QCoro::Task<TrackerReply> post(QString path, QByteArray json, std::optional<QString> token);
    QCoro::Task<SerializdUserLists> fetchUsernameLists(QString username);
    QCoro::Task<SerializdListsRead> fetchUserContext(QString token, std::optional<QString> username);

    bool m_ownsHttp = false;
};

} // namespace zelv
