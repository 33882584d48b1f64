#pragma once

// What the application shell uses of the update state, until the update service exists. The
// null one never offers an update.

#include "models/app_update_info.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zelv {

class UpdateProvider {
public:
    virtual ~UpdateProvider() = default;
    virtual QCoro::Task<> loadPackageInfo() = 0;
    // The offered update; none when up to date or when a check that was not manual failed.
    virtual QCoro::Task<std::optional<AppUpdateInfo>> check(bool force) = 0;
    virtual void dispose() = 0;
};

class NullUpdateProvider final : public UpdateProvider {
public:
    QCoro::Task<> loadPackageInfo() override { co_return; }
    QCoro::Task<std::optional<AppUpdateInfo>> check(bool) override { co_return std::nullopt; }
    void dispose() override {}
};

} // namespace zelv
