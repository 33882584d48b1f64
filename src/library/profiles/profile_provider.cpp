#include "library/profiles/profile_provider.h"

#include "base/zelv_error.h"
#include "storage/stores/profile_store.h"
#include "storage/stores/sync_settings_store.h"

namespace zelv {

QCoro::Task<bool> ProfileProvider::syncChangingLocal(bool apply) {
    Q_UNUSED(apply);
    co_await syncNow();
    co_return false;
}

QCoro::Task<> ProfileProvider::setActiveProfile(Profile profile) {
    throw ZelvError(u"Profile switching is not available for " + profile.id());
    co_return;
}

QCoro::Task<bool> ProfileProvider::verifyLockPin(QString profileId, QString pin) {
    Q_UNUSED(profileId);
    Q_UNUSED(pin);
    // No lock PINs are kept: nothing can be unlocked by one.
    co_return false;
}

QCoro::Task<Profile> ProfileProvider::adoptRemoteProfile(RemoteProfileEntry entry,
                                                         std::optional<SyncSettings> settings) {
    Q_UNUSED(settings);
    throw ZelvError(u"Profile restore is not available for " + entry.id);
    co_return Profile(entry.id, entry.name, Clock::system().nowUtc());
}

namespace {

class StoredProfileProvider final : public ProfileProvider {
public:
    QCoro::Task<> bootstrap() override {
        const ProfileBootstrap boot = co_await m_store.loadBootstrap();
        m_activeId = boot.activeProfileId;
        m_profiles = boot.profiles;
    }
    QString activeProfileId() const override { return m_activeId; }
    QList<Profile> profiles() const override { return m_profiles; }
    QCoro::Task<> syncNow() override { co_return; }

    QCoro::Task<> setActiveProfile(Profile profile) override {
        co_await m_store.saveActiveProfileId(profile.id());
        m_activeId = profile.id();
    }

    QCoro::Task<Profile> adoptRemoteProfile(RemoteProfileEntry entry,
                                            std::optional<SyncSettings> settings) override {
        std::optional<Profile> adopted;
        for (const Profile& p : m_profiles)
            if (p.id() == entry.id) adopted = p;
        if (!adopted) {
            Profile created(entry.id, entry.name, Clock::system().nowUtc());
            QList<Profile> next = m_profiles;
            next.append(created);
            // The list is stored first: a refused id (unsafe as a file name) adds nothing.
            co_await m_store.saveProfiles(next);
            m_profiles = next;
            adopted = created;
        }
        if (settings) co_await SyncSettingsStore().save(entry.id, *settings);
        co_return *adopted;
    }

private:
    ProfileStore m_store;
    QString m_activeId;
    QList<Profile> m_profiles;
};

} // namespace

std::unique_ptr<ProfileProvider> createStoredProfileProvider() {
    return std::make_unique<StoredProfileProvider>();
}

} // namespace zelv
