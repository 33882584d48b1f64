/*
 * Runs a code-based sign-in with one of three tracker clients and returns the result in one common
 * token shape. The clients arrive as base pointers and are cast to their concrete types, once to
 * report availability and again when a sign-in starts. Each branch keeps the same order: request a
 * code, hand it to onCode, wait for the token. Only the SIMKL branch rewrites client failures into
 * text for the user; the other two let them pass unchanged.
 */
#include "services/trackers/tracker_device_login.h"

#include "base/zelv_error.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/proxy_errors.h"
#include "services/trackers/betaseries/betaseries_client.h"
#include "services/trackers/simkl/simkl_client.h"
#include "services/trackers/trakt/trakt_client.h"

#include <QRegularExpression>

namespace zelv {

ClientTrackerDeviceLogin::ClientTrackerDeviceLogin(std::shared_ptr<ServiceClient> trakt,
                                                   std::shared_ptr<ServiceClient> simkl,
                                                   std::shared_ptr<ServiceClient> betaseries,
                                                   std::optional<QString> proxyLabel)
    : m_trakt(std::move(trakt)), m_simkl(std::move(simkl)), m_betaseries(std::move(betaseries)),
      m_proxyLabel(std::move(proxyLabel)) {}

QString ClientTrackerDeviceLogin::simklNetworkError(const std::exception& error,
                                                    const std::optional<QString>& proxyLabel) {
    // Name lookup failures are tested first, because the broader check further down matches every
    // SocketException and would hide them.
    if (const auto* socket = dynamic_cast<const SocketException*>(&error)) {
        const QString& detail = socket->detail();
        if (detail.contains(u"Failed host lookup") ||
            detail.contains(u"No address associated with hostname") ||
            detail.contains(u"Failed to resolve")) {
            // A detail of "Failed host lookup: 'api.simkl.com'" gives "Could not resolve
            // api.simkl.com". The other two phrases have no quoted host in this form, so the name
            // falls back to SIMKL.
            static const QRegularExpression hostOf(QStringLiteral("host lookup: '([^']+)'"));
            const QRegularExpressionMatch m = hostOf.match(detail);
            return u"Could not resolve " + (m.hasMatch() ? m.captured(1) : QStringLiteral("SIMKL")) +
                   u". Check internet / DNS (Settings → Network: turn off a broken proxy if enabled).";
        }
    }
    // With a proxy label of "Home" the text ends "Check internet or disable proxy (Home).";
    // without one it ends "Check internet."
    if (dynamic_cast<const SocketException*>(&error) || dynamic_cast<const HttpException*>(&error))
        return u"Could not reach SIMKL. Check internet" +
               (proxyLabel ? u" or disable proxy (" + *proxyLabel + u')' : QString()) + u'.';
    return withoutErrorKinds(errorText(error));
}

// A null pointer fails its cast like a client of another type. link() checks just the client it
// needs, so it can work for one service while this answers false.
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
        // The code goes out before the wait starts, since the user needs it to approve the
        // sign-in. An empty onCode is skipped, as calling it would throw.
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
        // An id of spaces alone trims to empty and is passed on as no id, not as an empty one.
        const std::optional<QString> clientId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        // Optional so that it can be filled inside the try and used after it; the catch always
        // throws, so past it a value is present.
        std::optional<SimklPinSession> session;
        try {
            session = co_await client->requestPin(clientId);
        } catch (const std::exception& e) {
            throw ZelvError(simklNetworkError(e, m_proxyLabel));
        }
        // Kept outside both try blocks, so an exception thrown by onCode is not reworded as a
        // SIMKL connection failure.
        if (onCode) onCode({session->userCode, session->scanUri().toString()});
        QString token;
        try {
            token = co_await client->waitForPinToken(clientId, std::move(isCancelled), *session);
        } catch (const std::exception& e) {
            // The wait's own endings reach the card as they are.
            const QString text = errorText(e);
            // The match is on the message wording and is case-sensitive, so these words must stay
            // in the client's messages for the two endings. The bare throw keeps the original
            // exception type, while the line below makes a new ZelvError.
            if (text.contains(u"cancelled") || text.contains(u"expired")) throw;
            throw ZelvError(simklNetworkError(e, m_proxyLabel));
        }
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
        // Moving isCancelled is fine in each branch, because a call runs just one of them and does
        // not use it again.
        const BetaseriesTokenResult token =
            co_await client->waitForDeviceToken(credentials, std::move(isCancelled), session);
        co_return TrackerLoginToken{.accessToken = token.accessToken, .login = token.login};
    }
    }
    // Every case returns or throws, so this is reached only by a value outside the enumerators.
    throw ZelvError(missingMessage());
}

} // namespace zelv
