#include "library/profiles/profile_provider.h"

#include "base/zelv_error.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "services/app_services/pin_attempt_throttle.h"
#include "storage/stores/library_store.h"
#include "storage/stores/profile_avatar_store.h"
#include "storage/stores/profile_lock_store.h"
#include "storage/stores/profile_store.h"
#include "storage/stores/sync_settings_store.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <map>

#include <memory>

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

QCoro::Task<> ProfileProvider::setLockPin(QString profileId, QString pin) {
    Q_UNUSED(pin);
    throw ZelvError(u"Profile PINs are not available for " + profileId);
    co_return;
}

QCoro::Task<bool> ProfileProvider::clearLockPin(QString profileId, QString pin) {
    Q_UNUSED(profileId);
    Q_UNUSED(pin);
    co_return false;
}

QCoro::Task<std::optional<Profile>> ProfileProvider::createProfile(QString name) {
    throw ZelvError(u"Adding profiles is not available for " + name);
    co_return std::nullopt;
}

QCoro::Task<> ProfileProvider::renameProfile(QString profileId, QString name) {
    Q_UNUSED(name);
    throw ZelvError(u"Renaming profiles is not available for " + profileId);
    co_return;
}

QCoro::Task<> ProfileProvider::deleteProfile(QString profileId) {
    throw ZelvError(u"Deleting profiles is not available for " + profileId);
    co_return;
}

QCoro::Task<Profile> ProfileProvider::adoptRemoteProfile(RemoteProfileEntry entry,
                                                         std::optional<SyncSettings> settings) {
    Q_UNUSED(settings);
    throw ZelvError(u"Profile restore is not available for " + entry.id);
    co_return Profile(entry.id, entry.name, Clock::system().nowUtc());
}

QCoro::Task<bool> ProfileProvider::setProfilePhoto(QString profileId, QByteArray imageBytes) {
    Q_UNUSED(imageBytes);
    throw ZelvError(u"Profile photos are not available for " + profileId);
    co_return false;
}

QCoro::Task<> ProfileProvider::clearProfilePhoto(QString profileId) {
    throw ZelvError(u"Profile photos are not available for " + profileId);
    co_return;
}

namespace {

class StoredProfileProvider final : public ProfileProvider {
public:
    QCoro::Task<> bootstrap() override {
        const ProfileBootstrap boot = co_await m_store.loadBootstrap();
        m_activeId = boot.activeProfileId;
        m_profiles = boot.profiles;
        m_locked = co_await m_locks.loadLockedIds(ids());
        // A locked profile asks for its PIN at every start.
        m_unlocked = false;
        changes().notifyListeners();
    }
    QString activeProfileId() const override { return m_activeId; }
    QList<Profile> profiles() const override { return m_profiles; }
    QCoro::Task<> syncNow() override { co_return; }

    QCoro::Task<> setActiveProfile(Profile profile) override {
        co_await m_store.saveActiveProfileId(profile.id());
        m_activeId = profile.id();
        // Becoming active through a switch counts as unlocked (the switch asked for the PIN).
        m_unlocked = true;
        changes().notifyListeners();
    }

    bool isProfileLocked(const QString& profileId) const override {
        return m_locked.contains(idOrDefault(profileId));
    }
    bool needsProfileUnlock() const override { return isProfileLocked(m_activeId) && !m_unlocked; }
    void markProfileUnlocked() override {
        if (m_unlocked) return;
        m_unlocked = true;
        changes().notifyListeners();
    }

    QCoro::Task<bool> verifyLockPin(QString profileId, QString pin) override {
        const QString id = idOrDefault(profileId);
        PinAttemptThrottle& throttle = throttleFor(id);
        co_await loadThrottle(id, throttle);
        throttle.check();
        bool matches = false;
        try {
            matches = co_await m_locks.verifyPin(id, pin.trimmed());
        } catch (...) {
            matches = false; // an unreadable record counts as a mismatch
        }
        try {
            if (matches)
                co_await throttle.noteSuccess();
            else if (m_locked.contains(id))
                co_await throttle.noteFailure();
        } catch (...) {
            ZelvLog::w(QStringLiteral("profiles"), QStringLiteral("could not save the wrong-PIN count"),
                       errorText(std::current_exception()));
        }
        co_return matches;
    }

    QCoro::Task<> setLockPin(QString profileId, QString pin) override {
        const QString id = idOrDefault(profileId);
        co_await m_locks.setPin(id, pin.trimmed());
        m_locked.insert(id);
        if (id == idOrDefault(m_activeId)) m_unlocked = true;
        changes().notifyListeners();
    }

    QCoro::Task<bool> clearLockPin(QString profileId, QString pin) override {
        const QString id = idOrDefault(profileId);
        const bool matches = co_await verifyLockPin(id, pin);
        if (!matches) co_return false;
        co_await m_locks.clearPin(id);
        m_locked.remove(id);
        if (id == idOrDefault(m_activeId)) m_unlocked = true;
        changes().notifyListeners();
        co_return true;
    }

    QCoro::Task<std::optional<Profile>> createProfile(QString name) override {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty()) co_return std::nullopt;
        const Profile created = co_await m_store.createProfile(trimmed);
        m_profiles = co_await m_store.loadProfiles();
        SyncSettingsStore syncSettings;
        co_await syncSettings.save(created.id(), SyncSettings{});
        changes().notifyListeners();
        co_return created;
    }

    QCoro::Task<> renameProfile(QString profileId, QString name) override {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty()) co_return;
        QList<Profile> next = m_profiles;
        bool found = false;
        for (Profile& p : next) {
            if (p.id() != profileId) continue;
            p = Profile(p.id(), trimmed, p.createdAt(), p.colorValue(), p.avatarEmoji(), p.avatarToken(),
                        p.avatarUpdatedAt());
            found = true;
        }
        if (!found) co_return;
        co_await m_store.saveProfiles(next);
        m_profiles = next;
        changes().notifyListeners();
    }

    QCoro::Task<> deleteProfile(QString profileId) override {
        if (profileId == Profile::kDefaultId || profileId == idOrDefault(m_activeId))
            throw ZelvError(QStringLiteral("This profile can't be deleted"));
        // The data and every secret first: a failure leaves the profile listed, to delete again.
        LibraryStore store(profileId);
        co_await store.deleteProfileData();
        m_profiles = co_await m_store.deleteProfile(profileId);
        m_locked.remove(profileId);
        changes().notifyListeners();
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
        changes().notifyListeners();
        co_return *adopted;
    }

    QCoro::Task<bool> setProfilePhoto(QString profileId, QByteArray imageBytes) override {
        if (!hasProfile(profileId) || imageBytes.isEmpty()) co_return false;
        const std::optional<QByteArray> stored = co_await m_avatars.save(profileId, std::move(imageBytes));
        if (!stored) co_return false;
        const QString token =
            QString::fromLatin1(QCryptographicHash::hash(*stored, QCryptographicHash::Sha1).toHex().left(12));
        co_await updateProfile(profileId,
                               {.avatarToken = token, .avatarUpdatedAt = Clock::system().nowUtc()});
        co_return true;
    }

    QCoro::Task<> clearProfilePhoto(QString profileId) override {
        if (!hasProfile(profileId)) co_return;
        co_await m_avatars.remove(profileId);
        co_await updateProfile(profileId, {.avatarUpdatedAt = Clock::system().nowUtc(), .clearAvatar = true});
    }

private:
    bool hasProfile(const QString& id) const {
        for (const Profile& p : m_profiles)
            if (p.id() == id) return true;
        return false;
    }
    QCoro::Task<> updateProfile(QString profileId, Profile::Changes edit) {
        QList<Profile> next = m_profiles;
        for (Profile& p : next)
            if (p.id() == profileId) p = p.copyWith(edit);
        co_await m_store.saveProfiles(next);
        m_profiles = next;
        changes().notifyListeners();
    }
    static QString idOrDefault(const QString& id) { return id.isEmpty() ? Profile::kDefaultId : id; }
    QStringList ids() const {
        QStringList out;
        for (const Profile& p : m_profiles)
            out.append(p.id());
        return out;
    }
    PinAttemptThrottle& throttleFor(const QString& id) {
        auto it = m_throttles.find(id);
        if (it == m_throttles.end())
            it = m_throttles
                     .emplace(id, std::make_unique<PinAttemptThrottle>(
                                      QStringLiteral("profile.") + id + QStringLiteral(".lock_pin_failures"),
                                      Clock::system()))
                     .first;
        return *it->second;
    }
    QCoro::Task<> loadThrottle(const QString& id, PinAttemptThrottle& throttle) {
        if (m_throttlesLoaded.contains(id)) co_return;
        co_await throttle.load();
        m_throttlesLoaded.insert(id);
    }

    ProfileStore m_store;
    ProfileLockStore m_locks;
    ProfileAvatarStore m_avatars;
    QString m_activeId;
    QList<Profile> m_profiles;
    QSet<QString> m_locked;
    bool m_unlocked = false;
    std::map<QString, std::unique_ptr<PinAttemptThrottle>> m_throttles;
    QSet<QString> m_throttlesLoaded;
};

} // namespace

std::unique_ptr<ProfileProvider> createStoredProfileProvider() {
    return std::make_unique<StoredProfileProvider>();
}

} // namespace zelv
