#pragma once

// Linking a profile to a tracking service by device sign-in: the service hands out a short
// code, the user enters it on the service's page (on this device or through a QR code on a
// phone), and the service hands out a token once the user approves. The sign-in goes through
// the profile's Trakt, SIMKL and BetaSeries clients; it keeps nothing itself: the caller saves
// the token with the app fields it typed.

#include "services/service_availability.h"
#include "services/service_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zelv {

enum class TrackerLoginService { trakt, simkl, betaseries };

// The app fields of the sign-in as typed: Trakt's client id and secret, SIMKL's client id (blank:
// the build's), BetaSeries' API key and secret.
struct TrackerLoginForm {
    QString id{};
    QString secret{};
};

struct TrackerDeviceCode {
    QString userCode{};
    // The page to open for it (with the code when the service sent a usable one); may be empty.
    QString verificationUrl{};
};

struct TrackerLoginToken {
    QString accessToken{};
    std::optional<QString> refreshToken{}; // Trakt
    std::optional<int64_t> expiresIn{};    // Trakt, seconds
    std::optional<QString> login{};        // BetaSeries
};

class TrackerDeviceLogin : public ServiceAvailability {
public:
    // Asks the service for a code (handed to onCode as soon as it arrives) and waits until the
    // user approves it. Fails with the reason: a refused code, an expired one, or isCancelled
    // answering true at a poll.
    virtual QCoro::Task<TrackerLoginToken> link(TrackerLoginService service, TrackerLoginForm form,
                                                std::function<void(TrackerDeviceCode)> onCode,
                                                std::function<bool()> isCancelled) = 0;
};

// The sign-in over the profile's clients; unavailable while any of the three is a stand-in.
class ClientTrackerDeviceLogin final : public TrackerDeviceLogin {
public:
    // `proxyLabel`: the active proxy's label, named in SIMKL's connection failures.
    ClientTrackerDeviceLogin(std::shared_ptr<ServiceClient> trakt, std::shared_ptr<ServiceClient> simkl,
                             std::shared_ptr<ServiceClient> betaseries,
                             std::optional<QString> proxyLabel = std::nullopt);
    bool available() const override;
    QCoro::Task<TrackerLoginToken> link(TrackerLoginService service, TrackerLoginForm form,
                                        std::function<void(TrackerDeviceCode)> onCode,
                                        std::function<bool()> isCancelled) override;
    static QString missingMessage();
    // A SIMKL sign-in failure for the user, read by its kind: a host that did not resolve, a
    // connection that failed (with the proxy to turn off, when one is on), else its own text.
    static QString simklNetworkError(const std::exception& error, const std::optional<QString>& proxyLabel);

private:
    std::shared_ptr<ServiceClient> m_trakt, m_simkl, m_betaseries;
    std::optional<QString> m_proxyLabel;
};

} // namespace zelv
