#pragma once

// Linking a profile to a tracking service by device sign-in: the service hands out a short
// code, the user enters it on the service's page (on this device or through a QR code on a
// phone), and the account is linked once the service approves. The tracker clients are not part
// of this build: the program holds the unavailable login, which fails at once with a message
// naming what is missing (the sources summary lists it under "trackers").

#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zelv {

enum class TrackerLoginService { trakt, simkl, betaseries };

struct TrackerDeviceCode {
    QString userCode{};
    // The page to open for it (with the code when the service sent one); may be empty.
    QString verificationUrl{};
};

class TrackerDeviceLogin : public ServiceAvailability {
public:
    // Asks the service for a code (handed to onCode as soon as it arrives), waits until the user
    // approves it and stores the account's credentials. Fails with the reason: a refused code,
    // an expired one, or isCancelled answering true at a poll.
    virtual QCoro::Task<> link(TrackerLoginService service, std::function<void(TrackerDeviceCode)> onCode,
                               std::function<bool()> isCancelled) = 0;

    static TrackerDeviceLogin& current();
    // None restores the unavailable login.
    static void setCurrent(std::shared_ptr<TrackerDeviceLogin> login);
};

class UnavailableTrackerDeviceLogin final : public TrackerDeviceLogin {
public:
    bool available() const override { return false; }
    QCoro::Task<> link(TrackerLoginService service, std::function<void(TrackerDeviceCode)> onCode,
                       std::function<bool()> isCancelled) override;
    static QString missingMessage();
};

} // namespace zelv
