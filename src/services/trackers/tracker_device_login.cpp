#include "services/trackers/tracker_device_login.h"

#include "base/zelv_error.h"

namespace zelv {

namespace {

std::shared_ptr<TrackerDeviceLogin>& slot() {
    static std::shared_ptr<TrackerDeviceLogin> login = std::make_shared<UnavailableTrackerDeviceLogin>();
    return login;
}

} // namespace

TrackerDeviceLogin& TrackerDeviceLogin::current() {
    return *slot();
}

void TrackerDeviceLogin::setCurrent(std::shared_ptr<TrackerDeviceLogin> login) {
    slot() = login ? std::move(login) : std::make_shared<UnavailableTrackerDeviceLogin>();
}

QString UnavailableTrackerDeviceLogin::missingMessage() {
    return QStringLiteral("Tracker sign-in is not available in this build (no tracker clients)");
}

QCoro::Task<> UnavailableTrackerDeviceLogin::link(TrackerLoginService, std::function<void(TrackerDeviceCode)>,
                                                  std::function<bool()>) {
    throw ZelvError(missingMessage());
    co_return;
}

} // namespace zelv
