#pragma once

// The profile state the application shell needs: the profiles and the active one. The full
// profile subsystem (switching, sync back-ends) replaces the stored implementation here.

#include "models/profile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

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
};

// Over the device's profile store; profile sync is not available yet.
std::unique_ptr<ProfileProvider> createStoredProfileProvider();

} // namespace zelv
