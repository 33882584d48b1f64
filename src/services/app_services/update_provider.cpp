/*
 * Fills the update state for a build that has no updater: the version comes from the current
 * settings, and a check records its failure in the state before throwing it.
 */
#include "services/app_services/update_provider.h"

#include "base/zelv_error.h"
#include "services/app_services/update_settings.h"

namespace zelv {

UpdateProvider::~UpdateProvider() = default;

QCoro::Task<> UnavailableUpdateProvider::loadPackageInfo() {
    // Changed as a copy and set once, so listeners get one signal with all fields in place.
    UpdateState next = state();
    const UpdateServiceSettings& s = UpdateServiceSettings::current();
    next.currentVersionName = s.versionName;
    next.currentLabel = s.runningLabel();
    setState(std::move(next));
    co_return;
}

QCoro::Task<std::optional<AppUpdateInfo>> UnavailableUpdateProvider::check(bool) {
    UpdateState next = state();
    next.status = UpdateStatus::error;
    next.errorText = kCheckError;
    setState(std::move(next));
    throw ZelvError(kCheckError);
    // Not reached, but this keyword makes the function a coroutine, so the error surfaces when the
    // task is awaited, not from the call itself.
    co_return std::nullopt;
}

} // namespace zelv
