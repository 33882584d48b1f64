#pragma once

// The avatars' photos from the device's profiles: each profile's stored picture, with a
// revision that moves whenever its photo is set or removed, so that every avatar of it loads
// the new one.

#include "ui/widgets/avatar_source.h"

#include <QHash>
#include <QString>

namespace zelv {

class ProfileProvider;

class ProfileAvatarSource final : public AvatarSource {
    Q_OBJECT

public:
    explicit ProfileAvatarSource(ProfileProvider& profiles, QObject* parent = nullptr);
    ~ProfileAvatarSource() override;

    int revision(const QString& profileId) const override;
    QCoro::Task<std::optional<QByteArray>> load(QString profileId) override;

private:
    void follow();

    ProfileProvider& m_profiles;
    QMetaObject::Connection m_connection;
    // The photo stamp last seen per profile, and how often it moved.
    QHash<QString, QString> m_stamps;
    QHash<QString, int> m_revisions;
};

} // namespace zelv
