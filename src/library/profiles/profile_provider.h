#pragma once

// The profile state the application shell needs: the profiles and the active one. The full
// profile subsystem (switching, sync back-ends) replaces the stored implementation here.

#include "base/date_time.h"
#include "models/profile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelv {

class ProfileProvider {
public:
    virtual ~ProfileProvider() = default;
    // Loads the profiles and the active profile's id; throws when the stored state can't be read.
    virtual QCoro::Task<> bootstrap() = 0;
    virtual QString activeProfileId() const = 0;
    virtual QList<Profile> profiles() const = 0;
    // Runs one profile sync; does nothing while no sync back-end is configured.
    virtual QCoro::Task<> syncNow() = 0;
    // The active profile syncs on open and has a configured back-end.
    virtual bool autoSyncEnabled() const { return false; }
    // The last successful sync; none before the first.
    virtual std::optional<DateTime> lastSyncAt() const { return std::nullopt; }
};

// Over the device's profile store; profile sync is not available yet.
std::unique_ptr<ProfileProvider> createStoredProfileProvider();

} // namespace zelv
