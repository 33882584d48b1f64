#include "services/trackers/tracker_device_login.h"

#include "base/zelv_error.h"
#include "services/trackers/betaseries/betaseries_client.h"
#include "services/trackers/simkl/simkl_client.h"
#include "services/trackers/trakt/trakt_client.h"

namespace zelv {

ClientTrackerDeviceLogin::ClientTrackerDeviceLogin(std::shared_ptr<ServiceClient> trakt,
                                                   std::shared_ptr<ServiceClient> simkl,
                                                   std::shared_ptr<ServiceClient> betaseries)
    : m_trakt(std::move(trakt)), m_simkl(std::move(simkl)), m_betaseries(std::move(betaseries)) {}

bool ClientTrackerDeviceLogin::available() const {
    return std::dynamic_pointer_cast<TraktClient>(m_trakt) &&
           std::dynamic_pointer_cast<SimklClient>(m_simkl) &&
           std::dynamic_pointer_cast<BetaseriesClient>(m_betaseries);
}

QString ClientTrackerDeviceLogin::missingMessage() {
    return QStringLiteral("Tracker sign-in is not available in this build (no tracker clients)");
}

QCoro::Task<TrackerLoginToken> ClientTrackerDeviceLogin::link(TrackerLoginService service,
                                                              TrackerLoginForm form,
                                                              std::function<void(TrackerDeviceCode)> onCode,
                                                              std::function<bool()> isCancelled) {
    // The clients are held for the whole wait: a proxy change replaces the set, not this sign-in.
    switch (service) {
    case TrackerLoginService::trakt: {
        const std::shared_ptr<TraktClient> client = std::dynamic_pointer_cast<TraktClient>(m_trakt);
        if (!client) throw ZelvError(missingMessage());
        const TraktCredentials credentials(
            {.clientId = form.id.trimmed(), .clientSecret = form.secret.trimmed()});
        const TraktDeviceSession session = co_await client->requestDeviceCode(credentials);
        if (onCode) onCode({session.userCode, session.scanUri().toString()});
        const TraktTokenResult token =
            co_await client->waitForDeviceToken(credentials, std::move(isCancelled), session);
        co_return TrackerLoginToken{.accessToken = token.accessToken,
                                    .refreshToken = token.refreshToken,
                                    .expiresIn = token.expiresIn};
    }
    case TrackerLoginService::simkl: {
        const std::shared_ptr<SimklClient> client = std::dynamic_pointer_cast<SimklClient>(m_simkl);
        if (!client) throw ZelvError(missingMessage());
        const QString id = form.id.trimmed();
        const std::optional<QString> clientId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        const SimklPinSession session = co_await client->requestPin(clientId);
        if (onCode) onCode({session.userCode, session.scanUri().toString()});
        const QString token = co_await client->waitForPinToken(clientId, std::move(isCancelled), session);
        co_return TrackerLoginToken{.accessToken = token};
    }
    case TrackerLoginService::betaseries: {
        const std::shared_ptr<BetaseriesClient> client =
            std::dynamic_pointer_cast<BetaseriesClient>(m_betaseries);
        if (!client) throw ZelvError(missingMessage());
        const BetaseriesCredentials credentials(
            {.apiKey = form.id.trimmed(), .apiSecret = form.secret.trimmed()});
        const BetaseriesDeviceSession session = co_await client->requestDeviceCode(credentials);
        if (onCode) onCode({session.userCode, session.scanUri().toString()});
        const BetaseriesTokenResult token =
            co_await client->waitForDeviceToken(credentials, std::move(isCancelled), session);
        co_return TrackerLoginToken{.accessToken = token.accessToken, .login = token.login};
    }
    }
    throw ZelvError(missingMessage());
}

} // namespace zelv
