#pragma once

// The profile state: the profiles and the active one, their lock PINs and photos, each
// profile's sync settings and the profile sync with the status the window shows.

#include "base/date_time.h"
#include "base/zelv_error.h"
#include "foundation/async/change_notifier.h"
#include "models/profile.h"
#include "models/sync_settings.h"
#include "services/profile_sync/profile_sync_service.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class LibraryCore;
class ParentalLockProvider;

// The scope clients a profile's sync sends through now; none while that profile has none open.
using ProfileSyncClients = std::function<std::optional<SyncClients>(const QString& profileId)>;
// The clients of the library open now (read at each request), for its own profile only.
ProfileSyncClients syncClientsOfLibrary(std::function<const LibraryCore*()> library);

// A locked profile was to be switched to, or changed, without its PIN entered in this run.
class ProfileLockedError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

class ProfileProvider {
public:
    virtual ~ProfileProvider() = default;
    // Told of every change of the profile list, the lock PINs and the unlocked mark.
    ChangeNotifier& changes() { return m_changes; }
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

    // ---- profile switch, restore and the sync the shell runs ----
    // The active profile's sync back-end is configured, whatever sync-on-open says.
    virtual bool syncConfigured() const { return false; }
    // The active profile's sync settings when they are configured.
    virtual std::optional<SyncSettings> configuredSyncSettings() const { return std::nullopt; }
    // One sync; apply: take remote changes into the local library. True when local sections
    // changed; a failure becomes the sync status and answers false, never thrown.
    virtual QCoro::Task<bool> syncChangingLocal(bool apply);
    // The snapshot sections the last sync changed (empty while one runs).
    virtual QStringList lastChangedSections() const { return {}; }

    // ---- sync settings and status ----
    // Migrates the device-wide settings, then reads every profile's; the active one's become
    // syncSettings().
    virtual QCoro::Task<> loadSyncSettings() { co_return; }
    virtual SyncSettings syncSettings() const { return {}; }
    virtual SyncSettings syncSettingsFor(const QString& profileId) const {
        Q_UNUSED(profileId);
        return {};
    }
    // Keeps them, stores them after the next frame and completes once stored.
    virtual QCoro::Task<> updateSyncSettings(SyncSettings settings);
    virtual QCoro::Task<> updateSyncSettingsFor(QString profileId, SyncSettings settings);
    // The profile's optional sync passphrase (secrets travel only with it; never synced). An empty
    // one removes it.
    virtual QCoro::Task<> updateSyncPassphraseFor(QString profileId, QString passphrase);
    virtual QCoro::Task<bool> hasSyncPassphrase(QString profileId);
    // None when the remote answers; else the message to show.
    virtual QCoro::Task<std::optional<QString>> testConnection(SyncSettings settings,
                                                               bool requireWrite = true);
    // The profile documents on the remote of the given settings (else the active profile's),
    // newest first; those already here are left out unless includeKnown.
    virtual QCoro::Task<QList<RemoteProfileEntry>>
    discoverRemoteProfiles(std::optional<SyncSettings> settings, bool includeKnown = false);
    virtual SyncStatus syncStatus() const { return SyncStatus::idle; }
    virtual std::optional<SyncPhase> syncPhase() const { return std::nullopt; }
    virtual std::optional<QString> lastSyncError() const { return std::nullopt; }
    // Sections the last sync left out because they could not be read here.
    virtual QStringList lastUnreadableSections() const { return {}; }
    virtual QString deviceId() const { return {}; }
    // Stores the active profile id and marks it unlocked for this run. A locked profile whose
    // PIN was not verified in this run is refused (ProfileLockedError).
    virtual QCoro::Task<> setActiveProfile(Profile profile);
    // While this lock restricts (a parental PIN set and not entered, or not loaded yet), sync
    // settings and passphrases can't change and no profile is restored or adopted
    // (ParentalLockClosedError). Refreshed tokens are still kept.
    virtual void guardSyncChangesWith(std::shared_ptr<ParentalLockProvider> lock) { Q_UNUSED(lock); }
    // The remotes send through these (the profile's proxy for its "metadata" scope); without
    // them, through clients of their own.
    virtual void sendSyncThrough(ProfileSyncClients clients) { Q_UNUSED(clients); }
    // The active profile's "metadata" client now, for the Drive sign-in; none without one.
    virtual HttpClientPtr syncMetadataClient() const { return nullptr; }
    // That lock restricts now.
    virtual bool syncChangesLocked() const { return false; }
    virtual bool isProfileLocked(const QString& profileId) const {
        Q_UNUSED(profileId);
        return false;
    }
    // False for a wrong PIN or none stored. Past five wrong tries the next one waits
    // (PinAttemptsThrottledError), as for the parental PIN.
    virtual QCoro::Task<bool> verifyLockPin(QString profileId, QString pin);
    virtual void markProfileUnlocked() {}
    // The active profile has a lock PIN and has not been unlocked in this run.
    virtual bool needsProfileUnlock() const { return false; }
    bool hasMultipleProfiles() const { return profiles().size() > 1; }
    // Stores the PIN's hash and marks the profile locked; the active profile stays unlocked.
    // InvalidPinError for a wrong shape; ProfileLockedError for a locked profile not opened
    // with its PIN in this run.
    virtual QCoro::Task<> setLockPin(QString profileId, QString pin);
    // False, changing nothing, for a wrong PIN; else the PIN and the mark go.
    virtual QCoro::Task<bool> clearLockPin(QString profileId, QString pin);
    // A name of spaces creates nothing (none).
    virtual QCoro::Task<std::optional<Profile>> createProfile(QString name);
    // Trims the name; an empty one changes nothing.
    virtual QCoro::Task<> renameProfile(QString profileId, QString name);
    // Never "default" nor the active profile: the profile's library data, secrets (source
    // passwords, lock and parental PINs, sync settings) and picture go, then its entry.
    virtual QCoro::Task<> deleteProfile(QString profileId);
    // Adds the remote profile unless one with its id exists, gives it the settings when given.
    // The parental guard applies; a present locked profile needs its PIN verified in this run
    // (ProfileLockedError).
    virtual QCoro::Task<Profile> adoptRemoteProfile(RemoteProfileEntry entry,
                                                    std::optional<SyncSettings> settings);
    // False when the bytes are no usable image (the old photo stays); else the photo is stored
    // scaled to 256 px on its longer side as JPEG, and the profile's avatar token (12 hex digits
    // of the photo's SHA-1) and photo time are set.
    virtual QCoro::Task<bool> setProfilePhoto(QString profileId, QByteArray imageBytes);
    // Deletes the photo, clears the token and stamps the photo time.
    virtual QCoro::Task<> clearProfilePhoto(QString profileId);

private:
    ChangeNotifier m_changes;
};

// Over the device's profile, lock, photo and sync-settings stores, with profile sync.
std::unique_ptr<ProfileProvider> createStoredProfileProvider();

} // namespace zelv
