#include "services/app_services/update_provider.h"

#include "base/zelv_error.h"

namespace zelv {

UpdateProvider::~UpdateProvider() = default;

QCoro::Task<> UnavailableUpdateProvider::loadPackageInfo() {
    UpdateState next = state();
    next.currentVersionName = QStringLiteral(ZELV_VERSION);
    next.currentLabel = next.currentVersionName;
    setState(std::move(next));
    co_return;
}

QCoro::Task<std::optional<AppUpdateInfo>> UnavailableUpdateProvider::check(bool) {
    UpdateState next = state();
    next.status = UpdateStatus::error;
    next.errorText = kCheckError;
    setState(std::move(next));
    throw ZelvError(kCheckError);
    co_return std::nullopt;
}

} // namespace zelv
