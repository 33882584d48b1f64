#pragma once

// The BetaSeries client over the profile's "metadata" HTTP client, at the address of
// BetaseriesServiceSettings: the member's four show lists and the device sign-in. It keeps no
// account state; the API key goes in "X-BetaSeries-Key", dropped on a redirect to another
// origin. Answers are read as JSON, else as form pairs.
//
// Each list pages by 100 raw shows, at most 8 pages; an unreadable show is skipped and logged,
// and a page that fails fails that list (its own outcome), never a short list.

#include "base/json.h"
#include "foundation/async/timer_source.h"
#include "models/betaseries_credentials.h"
#include "models/trackers/betaseries_lists.h"
#include "models/trackers/tracker_read.h"
#include "services/service_client.h"
#include "services/trackers/tracker_http.h"
#include "services/trackers/trakt/trakt_device_session.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zelv {

struct BetaseriesListsRead {
    BetaseriesUserLists lists{};
    // current, not started, stopped, completed
    TrackerReadOutcome outcomes[4] = {TrackerReadOutcome::ok, TrackerReadOutcome::ok, TrackerReadOutcome::ok,
                                      TrackerReadOutcome::ok};
    QString error{};
    TrackerReadOutcome outcome() const;
};

struct BetaseriesDeviceSession : DeviceSignInSession {
    static constexpr int64_t kDefaultExpiresIn = 1800;
    static constexpr int64_t kDefaultInterval = 5;
    static BetaseriesDeviceSession fromJson(const JsonObject& o);
};

struct BetaseriesTokenResult {
    QString accessToken{};
    std::optional<QString> login{};
    static BetaseriesTokenResult fromJson(const JsonObject& o);
};

class BetaseriesClient final : public ServiceClient {
public:
    static constexpr int kPageSize = 100;
    static constexpr int kMaxPages = 8;

    BetaseriesClient(HttpClientPtr http, TimerSource& timers);

    static HttpHeaders headers(const BetaseriesCredentials& credentials);
    // JSON, else form pairs (an object of texts) for a text holding "="; else none.
    static std::optional<JsonDocument> decodeBody(const QString& text);
    // The first error's code, else "error"; trimmed and lower-cased.
    static QString firstErrorCode(const JsonValue& body);

    QCoro::Task<BetaseriesListsRead> getUserLists(BetaseriesCredentials credentials);

    QCoro::Task<BetaseriesDeviceSession> requestDeviceCode(BetaseriesCredentials credentials);
    // Polls within 3 to 30 s; "slow_down" doubles the interval for good, within 5 to 30 s.
    QCoro::Task<BetaseriesTokenResult> waitForDeviceToken(BetaseriesCredentials credentials,
                                                          std::function<bool()> isCancelled,
                                                          BetaseriesDeviceSession session);

private:
    QCoro::Task<TrackerReply> send(BetaseriesCredentials credentials, QString method, QString path,
                                   QList<std::pair<QString, QString>> fields);

    TimerSource& m_timers;
};

} // namespace zelv
