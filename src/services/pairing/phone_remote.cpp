#include "services/pairing/phone_remote.h"

#include "base/zelv_error.h"

namespace zelv {

namespace {

std::shared_ptr<PhoneRemote>& slot() {
    static std::shared_ptr<PhoneRemote> remote = std::make_shared<UnavailablePhoneRemote>();
    return remote;
}

} // namespace

bool PhoneRemote::entryAvailable(bool tvShell, bool desktopLayout) {
    return current().available() && (tvShell || desktopLayout);
}

PhoneRemote& PhoneRemote::current() {
    return *slot();
}

void PhoneRemote::setCurrent(std::shared_ptr<PhoneRemote> remote) {
    slot() = remote ? std::move(remote) : std::make_shared<UnavailablePhoneRemote>();
}

QString UnavailablePhoneRemote::missingMessage() {
    return QStringLiteral("The phone remote is not available in this build (no phone pairing)");
}

QCoro::Task<> UnavailablePhoneRemote::open(std::function<void(QString)>) {
    throw ZelvError(missingMessage());
    co_return;
}

} // namespace zelv
