#include "library/profiles/profile_provider.h"

#include "storage/stores/profile_store.h"

namespace zelv {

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
