#pragma once

// The device-wide list of profiles, the active profile's id and this device's sync id, in the
// preference store ("profiles", "active_profile_id", "sync_device_id"). The built-in profile
// "default" ("Me") is always in the list and can't be deleted. Profile ids name folders and
// key prefixes, so a stored or adopted profile whose id isn't [A-Za-z0-9_-]{1,64} is refused.

#include "base/date_time.h"
#include "models/profile.h"
#include "storage/stores/preference_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelv {

struct ProfileBootstrap {
    QString activeProfileId{};
    QString deviceId{};
    QList<Profile> profiles{};
};

class ProfileStore {
public:
    static inline const QString kProfilesKey = QStringLiteral("profiles");
    static inline const QString kActiveProfileKey = QStringLiteral("active_profile_id");
    static inline const QString kDeviceIdKey = QStringLiteral("sync_device_id");

    explicit ProfileStore(const Clock& clock = Clock::system());

    // The stored profiles (unreadable entries and unsafe ids dropped), the built-in one
    // first when the list lacks it.
    QCoro::Task<QList<Profile>> loadProfiles();
    // InvalidFileIdError when a profile's id is unsafe; nothing is written then.
    QCoro::Task<> saveProfiles(QList<Profile> profiles);
    QCoro::Task<Profile> createProfile(QString name);
    // The remaining list, saved; "default" is never deleted.
    QCoro::Task<QList<Profile>> deleteProfile(QString profileId);
    QCoro::Task<> saveActiveProfileId(QString profileId);
    QCoro::Task<QString> loadActiveProfileId();
    QCoro::Task<QString> deviceId();
    QCoro::Task<ProfileBootstrap> loadBootstrap();

    static QString resolveActiveProfileId(const std::optional<QString>& stored,
                                          const QList<Profile>& profiles);

private:
    QCoro::Task<std::shared_ptr<PreferenceStore>> prefs();
    Profile builtInProfile() const;

    const Clock* m_clock;
    std::shared_ptr<PreferenceStore> m_prefs;
};

} // namespace zelv
