/*
 * Provides profile handling in two layers: defaults of ProfileProvider that refuse or answer
 * empty, and StoredProfileProvider, which keeps profiles, PIN locks, photos and sync settings in
 * their stores with a copy in memory. bootstrap must run first, because the other calls work on
 * the list, active id and locked ids it loads; loadSyncSettings then needs that list. Profile list
 * changes are written to the store before the copy in memory is replaced, and listeners are told
 * last. A sync runs once at a time through a shared task, reports its phase through the same
 * members the getters read, and checks a liveness token after its waits. Two gates guard changes:
 * the parental lock for sync settings, and a profile's own PIN for switching to it, replacing that
 * PIN or adopting settings into it.
 */
#include "library/profiles/profile_provider.h"

#include "base/zelv_error.h"
#include "foundation/async/async_semaphore.h"
#include "foundation/async/liveness.h"
#include "foundation/async/shared_task.h"
#include "foundation/async/task_scope.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_core.h"
#include "services/app_services/pin_attempt_throttle.h"
#include "services/app_services/stored_parental_lock_provider.h"
#include "services/profile_sync/sync_remote_factory.h"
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
    // Runs a plain sync and reports no local change. A subclass whose syncNow calls this method,
    // as the stored one does, has to override it, or the two would call each other without end.
    co_await syncNow();
    co_return false;
}

QCoro::Task<> ProfileProvider::updateSyncSettings(SyncSettings settings) {
    // The call is virtual, so a subclass that overrides only updateSyncSettingsFor gets this
    // variant for the active profile as well.
    co_await updateSyncSettingsFor(activeProfileId(), std::move(settings));
}

QCoro::Task<> ProfileProvider::updateSyncSettingsFor(QString profileId, SyncSettings settings) {
    Q_UNUSED(settings);
    throw ZelvError(u"Profile sync is not available for " + profileId);
    // Never reached, but a co_return makes the function a coroutine: the error is then kept in the
    // task and thrown where it is awaited, not at the call. The other refusing defaults below do
    // the same.
    co_return;
}

QCoro::Task<> ProfileProvider::updateSyncPassphraseFor(QString profileId, QString passphrase) {
    Q_UNUSED(passphrase);
    throw ZelvError(u"Profile sync is not available for " + profileId);
    co_return;
}

QCoro::Task<bool> ProfileProvider::hasSyncPassphrase(QString profileId) {
    Q_UNUSED(profileId);
    co_return false;
}

QCoro::Task<std::optional<QString>> ProfileProvider::testConnection(SyncSettings settings,
                                                                    bool requireWrite) {
    Q_UNUSED(settings);
    Q_UNUSED(requireWrite);
    // The answer is the reason for failure; an empty optional would mean that the connection
    // works.
    co_return QStringLiteral("Sync is not configured yet.");
}

QCoro::Task<QList<RemoteProfileEntry>>
ProfileProvider::discoverRemoteProfiles(std::optional<SyncSettings> settings, bool includeKnown) {
    Q_UNUSED(settings);
    Q_UNUSED(includeKnown);
    co_return QList<RemoteProfileEntry>{};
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

// Profiles backed by the stores. Coroutines here may outlive a change of the active profile or the
// provider itself, so the long ones fix the profile id at the start and check m_liveness after
// waiting.
class StoredProfileProvider final : public ProfileProvider {
public:
    QCoro::Task<> bootstrap() override {
        const ProfileBootstrap boot = co_await m_store.loadBootstrap();
        m_activeId = boot.activeProfileId;
        m_profiles = boot.profiles;
        m_deviceId = boot.deviceId;
        // Needs m_profiles filled in already, since ids() reads the list from there.
        m_locked = co_await m_locks.loadLockedIds(ids());
        // A locked profile asks for its PIN at every start.
        m_unlocked = false;
        changes().notifyListeners();
    }
    QString activeProfileId() const override { return m_activeId; }
    QList<Profile> profiles() const override { return m_profiles; }
    QCoro::Task<> syncNow() override { co_await syncChangingLocal(true); }
    QString deviceId() const override { return m_deviceId; }

    // ---- sync settings and the sync ----
    QCoro::Task<> loadSyncSettings() override {
        const LivenessToken alive = m_liveness.token();
        SyncSettingsStore store;
        // Old settings are moved over before the first load, so the loop below finds them in their
        // new place.
        co_await store.migrateLegacy(ids());
        std::map<QString, SyncSettings> next;
        for (const Profile& p : m_profiles) {
            next[p.id()] = co_await store.load(p.id());
            if (!alive) co_return;
        }
        // The map is built aside and swapped in whole, so a getter called during the loading sees
        // the old settings, not half of the new ones.
        m_settings = std::move(next);
        m_syncSettings = syncSettingsFor(idOrDefault(m_activeId));
        changes().notifyListeners();
    }
    SyncSettings syncSettings() const override { return m_syncSettings; }
    SyncSettings syncSettingsFor(const QString& profileId) const override {
        const auto it = m_settings.find(idOrDefault(profileId));
        // A profile without an entry gets default settings, so callers need no separate check for
        // an unknown id.
        return it == m_settings.end() ? SyncSettings{} : it->second;
    }
    bool autoSyncEnabled() const override {
        // Both are needed: a profile set to sync on opening but without a configured remote does
        // not sync by itself.
        return m_syncSettings.syncOnOpen() && m_syncSettings.isConfigured();
    }
    bool syncConfigured() const override { return m_syncSettings.isConfigured(); }
    std::optional<SyncSettings> configuredSyncSettings() const override {
        if (!m_syncSettings.isConfigured()) return std::nullopt;
        return m_syncSettings;
    }
    std::optional<DateTime> lastSyncAt() const override { return m_lastSyncAt; }
    QStringList lastChangedSections() const override { return m_lastChanged; }
    SyncStatus syncStatus() const override { return m_status; }
    std::optional<SyncPhase> syncPhase() const override { return m_phase; }
    std::optional<QString> lastSyncError() const override { return m_lastError; }
    QStringList lastUnreadableSections() const override { return m_unreadable; }

    void guardSyncChangesWith(std::shared_ptr<ParentalLockProvider> lock) override { m_parental = lock; }
    void sendSyncThrough(ProfileSyncClients clients) override { m_clients = std::move(clients); }
    HttpClientPtr syncMetadataClient() const override {
        // No client source, or one with nothing for the active profile, gives a null client.
        const std::optional<SyncClients> c = m_clients ? m_clients(idOrDefault(m_activeId)) : std::nullopt;
        return c ? c->metadata : nullptr;
    }
    bool syncChangesLocked() const override {
        // The lock provider is held weakly, so this class does not keep it alive; without one
        // there is no restriction to apply.
        const std::shared_ptr<ParentalLockProvider> lock = m_parental.lock();
        return lock && lock->restricts();
    }

    QCoro::Task<> updateSyncSettingsFor(QString profileId, SyncSettings settings) override {
        // Checked before anything changes, so a refused call leaves both the memory and the store
        // as they were.
        requireParentalOpen();
        const QString id = idOrDefault(profileId);
        m_settings[id] = settings;
        // m_syncSettings is a second copy of the active profile's entry and has to follow it; for
        // another profile only the map changes.
        if (id == idOrDefault(m_activeId)) m_syncSettings = settings;
        changes().notifyListeners();
        co_await SyncSettingsStore().save(id, std::move(settings));
    }

    QCoro::Task<> updateSyncPassphraseFor(QString profileId, QString passphrase) override {
        requireParentalOpen();
        // The passphrase is kept out of SyncSettings and of this object's members; it is read from
        // the store when a sync needs it.
        co_await SyncSettingsStore().savePassphrase(idOrDefault(profileId), std::move(passphrase));
    }
    QCoro::Task<bool> hasSyncPassphrase(QString profileId) override {
        co_return !(co_await SyncSettingsStore().loadPassphrase(idOrDefault(profileId))).isEmpty();
    }

    QCoro::Task<std::optional<QString>> testConnection(SyncSettings settings, bool requireWrite) override {
        // Tokens refreshed by a test are not kept.
        std::unique_ptr<SyncRemote> remote =
            createSyncRemote(settings, {}, clientsFor(idOrDefault(m_activeId)));
        if (!remote) co_return QStringLiteral("Sync is not configured yet.");
        // Stays empty when the probe succeeds, which is how callers tell success from a message to
        // show.
        std::optional<QString> failure;
        try {
            co_await remote->probe(requireWrite);
        } catch (const SyncRemoteException& e) {
            failure = e.message();
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        // Reached after success and failure alike, as both handlers above only note the message.
        remote->close();
        co_return failure;
    }

    QCoro::Task<QList<RemoteProfileEntry>> discoverRemoteProfiles(std::optional<SyncSettings> settings,
                                                                  bool includeKnown) override {
        const LivenessToken alive = m_liveness.token();
        std::unique_ptr<SyncRemote> remote =
            settings ? createSyncRemote(*settings, {}, clientsFor(idOrDefault(m_activeId)))
                     : createSyncRemote(m_syncSettings, tokenListener(idOrDefault(m_activeId)),
                                        clientsFor(idOrDefault(m_activeId)));
        if (!remote) co_return QList<RemoteProfileEntry>{};
        QList<RemoteProfileEntry> found;
        try {
            found = co_await ProfileSyncService::listRemoteProfiles(*remote);
        } catch (...) {
            remote->close();
            throw;
        }
        remote->close();
        // With the provider gone the profile list can't be read any more, so the result goes back
        // unfiltered.
        if (!alive || includeKnown) co_return found;
        QList<RemoteProfileEntry> unknown;
        for (const RemoteProfileEntry& e : found)
            if (!hasProfile(e.id)) unknown.append(e);
        co_return unknown;
    }

    // One sync at a time: a second call joins the running one.
    QCoro::Task<bool> syncChangingLocal(bool apply) override {
        // A joining call shares the running sync with the apply value it was started with; its own
        // value is not used. Once that sync completes, the next call starts a new one.
        if (!m_inFlight.isValid() || m_inFlight.isCompleted()) m_inFlight = SharedTask<bool>(runSync(apply));
        // A copy of its own keeps the awaited task valid if m_inFlight is replaced before this
        // caller resumes.
        const SharedTask<bool> running = m_inFlight;
        co_return co_await running;
    }

    QCoro::Task<> setActiveProfile(Profile profile) override {
        // A locked target must have passed verifyLockPin in this run, otherwise the switch throws
        // before anything is stored.
        requireOpened(profile.id());
        // Stored before the memory changes: if this fails, the previous profile stays active.
        co_await m_store.saveActiveProfileId(profile.id());
        m_activeId = profile.id();
        // The time, phase, error and status belong to the previous profile's sync and would be
        // misread as the new one's.
        m_lastSyncAt.reset();
        m_phase.reset();
        m_lastError.reset();
        m_status = SyncStatus::idle;
        // A profile that is already in the map keeps the copy in memory; the store is read only
        // for one not seen yet.
        if (m_settings.find(profile.id()) == m_settings.end())
            m_settings[profile.id()] = co_await SyncSettingsStore().load(profile.id());
        m_syncSettings = syncSettingsFor(profile.id());
        // Becoming active through a switch counts as unlocked (the switch asked for the PIN).
        m_unlocked = true;
        changes().notifyListeners();
    }

    bool isProfileLocked(const QString& profileId) const override {
        return m_locked.contains(idOrDefault(profileId));
    }
    // Concerns the active profile only, and a profile without a PIN never asks.
    bool needsProfileUnlock() const override { return isProfileLocked(m_activeId) && !m_unlocked; }
    void markProfileUnlocked() override {
        if (m_unlocked) return;
        // This opens the active profile alone and is not noted in m_opened. After a switch to
        // another profile, coming back needs a PIN check unless verifyLockPin has already matched.
        m_unlocked = true;
        changes().notifyListeners();
    }

    QCoro::Task<bool> verifyLockPin(QString profileId, QString pin) override {
        const QString id = idOrDefault(profileId);
        PinAttemptThrottle& throttle = throttleFor(id);
        // The count of wrong PINs from earlier runs is loaded before it is checked, so a restart
        // does not begin again at zero.
        co_await loadThrottle(id, throttle);
        // Its result is not used, so a refusal can only come as an exception; it reaches the
        // caller before any PIN is compared.
        throttle.check();
        bool matches = false;
        try {
            matches = co_await m_locks.verifyPin(id, pin.trimmed());
        } catch (...) {
            matches = false; // an unreadable record counts as a mismatch
        }
        // A match opens the profile for the rest of the run; setActiveProfile, setLockPin and
        // adoptRemoteProfile rely on this mark.
        if (matches) m_opened.insert(id);
        try {
            if (matches)
                co_await throttle.noteSuccess();
            else if (m_locked.contains(id))
                co_await throttle.noteFailure();
        } catch (...) {
            // The answer is already settled here, so a count that can't be saved is logged and
            // does not turn a match into an error.
            ZelvLog::w(QStringLiteral("profiles"), QStringLiteral("could not save the wrong-PIN count"),
                       errorText(std::current_exception()));
        }
        co_return matches;
    }

    QCoro::Task<> setLockPin(QString profileId, QString pin) override {
        const QString id = idOrDefault(profileId);
        // A PIN is replaced only by whoever opened the profile with it.
        requireOpened(id);
        // Trimmed here as in verifyLockPin, so a PIN typed with a space at either end still
        // matches.
        co_await m_locks.setPin(id, pin.trimmed());
        m_locked.insert(id);
        // Whoever sets the PIN knows it.
        m_opened.insert(id);
        // Without this the active profile would ask at once for the PIN just set, because it now
        // counts as locked.
        if (id == idOrDefault(m_activeId)) m_unlocked = true;
        changes().notifyListeners();
    }

    QCoro::Task<bool> clearLockPin(QString profileId, QString pin) override {
        const QString id = idOrDefault(profileId);
        // Goes through the normal check, so wrong PINs given here are counted like those at the
        // lock screen, and the throttle can refuse with an exception instead of an answer of
        // false.
        const bool matches = co_await verifyLockPin(id, pin);
        if (!matches) co_return false;
        // The stored PIN goes first: if that fails, the profile still counts as locked in memory,
        // as it does in the store.
        co_await m_locks.clearPin(id);
        m_locked.remove(id);
        if (id == idOrDefault(m_activeId)) m_unlocked = true;
        changes().notifyListeners();
        co_return true;
    }

    QCoro::Task<std::optional<Profile>> createProfile(QString name) override {
        const QString trimmed = name.trimmed();
        // A name of nothing but spaces creates no profile, and the empty answer says so.
        if (trimmed.isEmpty()) co_return std::nullopt;
        const Profile created = co_await m_store.createProfile(trimmed);
        // Read back from the store, so the list in memory has the order and content that were
        // stored.
        m_profiles = co_await m_store.loadProfiles();
        // A new profile syncs nowhere; nothing needs storing for that.
        m_settings[created.id()] = SyncSettings{};
        changes().notifyListeners();
        co_return created;
    }

    QCoro::Task<> renameProfile(QString profileId, QString name) override {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty()) co_return;
        // The change is made on a copy, which replaces the list only after it was stored; a failed
        // save leaves the old name showing.
        QList<Profile> next = m_profiles;
        bool found = false;
        for (Profile& p : next) {
            if (p.id() != profileId) continue;
            // The profile is built anew with each of its other values passed on. A field added to
            // Profile must be passed here too, or renaming would lose it.
            p = Profile(p.id(), trimmed, p.createdAt(), p.colorValue(), p.avatarEmoji(), p.avatarToken(),
                        p.avatarUpdatedAt());
            found = true;
        }
        // An unknown id writes nothing and notifies nobody.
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
        // The list without the profile comes from the store; the lock and settings in memory are
        // dropped only after this has succeeded.
        m_profiles = co_await m_store.deleteProfile(profileId);
        m_locked.remove(profileId);
        m_settings.erase(profileId);
        changes().notifyListeners();
    }

    QCoro::Task<Profile> adoptRemoteProfile(RemoteProfileEntry entry,
                                            std::optional<SyncSettings> settings) override {
        requireParentalOpen();
        // Two cases follow. A profile already on this device is kept as it is and only gets the
        // settings; an unknown one is created under the remote entry's own id, after which
        // discoverRemoteProfiles no longer lists it as unknown.
        std::optional<Profile> adopted;
        for (const Profile& p : m_profiles)
            if (p.id() == entry.id) adopted = p;
        // A present profile behind its own PIN takes no settings from anyone who doesn't know it.
        if (adopted) requireOpened(adopted->id());
        if (!adopted) {
            Profile created(entry.id, entry.name, Clock::system().nowUtc());
            QList<Profile> next = m_profiles;
            next.append(created);
            // The list is stored first: a refused id (unsafe as a file name) adds nothing.
            co_await m_store.saveProfiles(next);
            m_profiles = next;
            adopted = created;
        }
        // Without settings the profile is adopted but has no entry in the map, so syncSettingsFor
        // answers defaults for it.
        if (settings) co_await updateSyncSettingsFor(entry.id, *settings);
        changes().notifyListeners();
        co_return *adopted;
    }

    QCoro::Task<bool> setProfilePhoto(QString profileId, QByteArray imageBytes) override {
        co_await m_avatarTurn.acquire();
        // Declared only after the turn was acquired, so it gives back exactly what was taken, on
        // an early return or an exception too.
        const AvatarTurn turn{m_avatarTurn};
        // Checked after the wait for the turn, as the profile may have been deleted in the
        // meantime.
        if (!hasProfile(profileId) || imageBytes.isEmpty()) co_return false;
        const std::optional<QByteArray> stored = co_await m_avatars.save(profileId, std::move(imageBytes));
        if (!stored) co_return false;
        // The token is the first 12 hex digits of the hash of the bytes as stored, not as passed
        // in, so the same stored picture always gives the same token.
        const QString token =
            QString::fromLatin1(QCryptographicHash::hash(*stored, QCryptographicHash::Sha1).toHex().left(12));
        co_await updateProfile(profileId,
                               {.avatarToken = token, .avatarUpdatedAt = Clock::system().nowUtc()});
        co_return true;
    }

    QCoro::Task<> clearProfilePhoto(QString profileId) override {
        co_await m_avatarTurn.acquire();
        const AvatarTurn turn{m_avatarTurn};
        if (!hasProfile(profileId)) co_return;
        co_await m_avatars.remove(profileId);
        // A removal is dated too. applySyncedAvatar compares this time and so notices a photo
        // removed during a sync.
        co_await updateProfile(profileId, {.avatarUpdatedAt = Clock::system().nowUtc(), .clearAvatar = true});
    }

private:
    // Photo changes, the synced one included, run one at a time in call order, so a photo set
    // here while a sync applies its own is compared against and never overwritten; a failed
    // change hands the turn on too.
    struct AvatarTurn {
        AsyncSemaphore& turn;
        ~AvatarTurn() { turn.release(); }
    };

    void requireParentalOpen() const {
        if (syncChangesLocked())
            throw ParentalLockClosedError(QStringLiteral("Enter the parental PIN to change profile sync"));
    }
    // The active profile opened at start, or any profile whose PIN was checked in this run.
    void requireOpened(const QString& profileId) const {
        const QString id = idOrDefault(profileId);
        // Passes when the profile has no PIN or its PIN was matched in this run. A first PIN can
        // therefore be set without an earlier check.
        if (!m_locked.contains(id) || m_opened.contains(id)) return;
        if (id == idOrDefault(m_activeId) && m_unlocked) return;
        throw ProfileLockedError(QStringLiteral("This profile is locked. Enter its PIN first."));
    }

    // Asked at each request of the remote, so a proxy change during a sync takes effect.
    SyncClientSource clientsFor(const QString& profileId) {
        // The token is tested before m_clients, because the function may be called after this
        // object is gone. The profile id is captured by value and stays the synced one after a
        // switch.
        return [this, profileId, alive = m_liveness.token()]() -> std::optional<SyncClients> {
            if (!alive || !m_clients) return std::nullopt;
            return m_clients(profileId);
        };
    }

    // Refreshed Google tokens are kept for the profile that was synced.
    SyncTokenListener tokenListener(const QString& profileId) {
        return [this, profileId, alive = m_liveness.token()](const SyncSettings& refreshed) {
            if (!alive) return;
            m_settings[profileId] = refreshed;
            // If the user switched profiles during the sync, the refreshed tokens go to the synced
            // profile's entry and leave the active settings alone.
            if (profileId == idOrDefault(m_activeId)) m_syncSettings = refreshed;
            // The listener can't wait, so the save runs in the scope. If it fails, the new tokens
            // still serve from memory for this run.
            m_serviceScope.start(
                SyncSettingsStore().save(profileId, refreshed), [](std::exception_ptr error) {
                    ZelvLog::w(QStringLiteral("sync"), QStringLiteral("refreshed tokens not stored"),
                               errorText(error));
                });
        };
    }

    Profile profileOr(const QString& id, const Profile& fallback) const {
        for (const Profile& p : m_profiles)
            if (p.id() == id) return p;
        return fallback;
    }

    QCoro::Task<bool> runSync(bool apply) {
        const LivenessToken alive = m_liveness.token();
        // Fixed for the whole run: m_activeId may change at any wait, but the remote, passphrase,
        // store and photo must all belong to one profile.
        const QString id = idOrDefault(m_activeId);
        const Profile profile = profileOr(id, Profile(id, QStringLiteral("Me"), Clock::system().nowUtc()));
        std::unique_ptr<SyncRemote> remote =
            createSyncRemote(m_syncSettings, tokenListener(id), clientsFor(id));
        // Without a usable remote nothing was started, so the status and the last error stay as
        // they are.
        if (!remote) co_return false;
        m_status = SyncStatus::running;
        m_phase = SyncPhase::downloading;
        // Results of the previous run are cleared before listeners hear of the new one. The time
        // of the last sync stays, as it is still true if this run fails.
        m_lastError.reset();
        m_lastChanged.clear();
        changes().notifyListeners();
        QString passphrase;
        try {
            passphrase = co_await SyncSettingsStore().loadPassphrase(id);
        } catch (...) {
            // Without the keyring the secrets stay out of this sync; the rest goes on.
            ZelvLog::w(QStringLiteral("sync"), QStringLiteral("sync passphrase unreadable"),
                       errorText(std::current_exception()));
        }
        if (!alive) co_return false;
        auto store = std::make_shared<LibraryStore>(id);
        // A damaged section is left out of the sync, never sent or replaced as its default.
        store->setStrictReads(true);
        ProfileSyncService service(
            {.store = store,
             .profile = profile,
             .deviceId = m_deviceId,
             .currentProfile = [this, id, profile,
                                alive] { return alive ? profileOr(id, profile) : profile; },
             .clock = &Clock::system(),
             .passphrase = passphrase});
        std::optional<SyncOutcome> outcome;
        std::optional<QString> failure;
        try {
            outcome = co_await service.sync(*remote, apply, [this, alive](SyncPhase p) {
                // The service may report the same phase repeatedly; listeners are told only when
                // it changes.
                if (!alive || m_phase == p) return;
                m_phase = p;
                changes().notifyListeners();
            });
        } catch (const SyncRemoteException& e) {
            failure = e.message();
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        // Closed before the liveness check, so the remote is shut down even when the provider is
        // gone.
        remote->close();
        if (!alive) co_return false;
        if (failure) {
            // A failed run keeps the time of the last good sync and the unreadable sections of
            // that run; only the error, status and phase change.
            m_lastError = failure;
            m_status = SyncStatus::failed;
            m_phase.reset();
            changes().notifyListeners();
            co_return false;
        }
        // outcome holds a value here: an exception from the sync would have filled failure, and
        // that case has returned above.
        m_lastSyncAt = outcome->syncedAt;
        m_lastChanged = outcome->changedSections;
        m_unreadable = outcome->unreadableSections;
        // The sections are already synced at this point, so a photo that can't be applied is
        // logged and the run still ends as ok.
        if (outcome->avatarChanged) {
            try {
                co_await applySyncedAvatar(id, *outcome);
            } catch (...) {
                ZelvLog::w(QStringLiteral("sync"), QStringLiteral("synced photo not applied"),
                           errorText(std::current_exception()));
            }
            if (!alive) co_return false;
        }
        m_status = SyncStatus::ok;
        m_phase.reset();
        changes().notifyListeners();
        // True only when sections changed; a changed photo alone answers false.
        co_return !outcome->changedSections.isEmpty();
    }

    // The merged photo, unless this device changed its own while the sync ran.
    QCoro::Task<> applySyncedAvatar(QString id, SyncOutcome outcome) {
        co_await m_avatarTurn.acquire();
        const AvatarTurn turn{m_avatarTurn};
        std::optional<Profile> current;
        // Looked up after the turn was acquired, so a photo change that was ahead in the queue is
        // already visible in the comparison below.
        for (const Profile& p : m_profiles)
            if (p.id() == id) current = p;
        if (!current) co_return;
        const auto utc = [](const std::optional<DateTime>& t) {
            return t ? std::optional<qint64>(t->micros()) : std::nullopt;
        };
        // Both values must still be those the sync started from. The token alone is not enough: a
        // photo removed and set again during the sync has the same token but a later time, and
        // that local change must win.
        if (current->avatarToken() != outcome.localAvatarToken ||
            utc(current->avatarUpdatedAt()) != utc(outcome.localAvatarUpdatedAt) || !outcome.avatarUpdatedAt)
            co_return;
        const QString photo = outcome.avatarPhoto.value_or(QString()).trimmed();
        // An empty photo with a time is a removal made elsewhere, and it is carried out here as
        // one.
        if (photo.isEmpty()) {
            co_await m_avatars.remove(id);
            co_await updateProfile(id, {.avatarUpdatedAt = *outcome.avatarUpdatedAt, .clearAvatar = true});
            co_return;
        }
        const std::optional<QByteArray> bytes = ProfileAvatarStore::tryDecodeBase64(photo);
        // A synced photo is decoded and encoded again here, never stored as it came.
        if (!bytes || bytes->isEmpty() || bytes->size() > kMaxSyncedPhotoBytes) co_return;
        const std::optional<QByteArray> stored = co_await m_avatars.save(id, *bytes);
        if (!stored) co_return;
        const QString token =
            QString::fromLatin1(QCryptographicHash::hash(*stored, QCryptographicHash::Sha1).toHex().left(12));
        // Keeps the merged time instead of the current one, so applying the photo does not look
        // like a newer change made on this device.
        co_await updateProfile(id, {.avatarToken = token, .avatarUpdatedAt = *outcome.avatarUpdatedAt});
    }
    // Measured on the decoded bytes: 1048576 bytes still pass, one more and the photo is ignored
    // while the current one stays.
    static constexpr qsizetype kMaxSyncedPhotoBytes = 1024 * 1024;

    bool hasProfile(const QString& id) const {
        for (const Profile& p : m_profiles)
            if (p.id() == id) return true;
        return false;
    }
    QCoro::Task<> updateProfile(QString profileId, Profile::Changes edit) {
        QList<Profile> next = m_profiles;
        for (Profile& p : next)
            if (p.id() == profileId) p = p.copyWith(edit);
        // Stored first, so a failed save leaves the list in memory unchanged and the error goes to
        // the caller.
        co_await m_store.saveProfiles(next);
        m_profiles = next;
        changes().notifyListeners();
    }
    // An empty id stands for the default profile. Lookups of locks, settings and throttles go
    // through this, so both spellings reach the same entry.
    static QString idOrDefault(const QString& id) { return id.isEmpty() ? Profile::kDefaultId : id; }
    QStringList ids() const {
        QStringList out;
        for (const Profile& p : m_profiles)
            out.append(p.id());
        return out;
    }
    PinAttemptThrottle& throttleFor(const QString& id) {
        // One throttle for each profile, so wrong PINs for one do not block another; id 42 counts
        // under profile.42.lock_pin_failures. The reference stays valid while entries are added,
        // as std::map does not move them, and verifyLockPin holds it across its waits.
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
        // Marked only after the load succeeded: if it throws, the next attempt loads again.
        // Loading once also keeps a count from this run from being replaced by the stored one.
        m_throttlesLoaded.insert(id);
    }

    ProfileStore m_store;
    ProfileLockStore m_locks;
    ProfileAvatarStore m_avatars;
    AsyncSemaphore m_avatarTurn{1};
    // May be empty, which means the default profile; it is compared through idOrDefault.
    QString m_activeId;
    QList<Profile> m_profiles;
    QSet<QString> m_locked;
    // Whether the active profile is open; it says nothing of the others, which are looked up in
    // m_opened.
    bool m_unlocked = false;
    std::map<QString, std::unique_ptr<PinAttemptThrottle>> m_throttles;
    QSet<QString> m_throttlesLoaded;
    // Ids whose PIN was matched or set in this run. It is not stored, so each start asks again.
    QSet<QString> m_opened;
    std::weak_ptr<ParentalLockProvider> m_parental;

    QString m_deviceId;
    std::map<QString, SyncSettings> m_settings;
    // The active profile's entry of m_settings, kept apart for the getters; each change of that
    // entry or of the active profile has to update it.
    SyncSettings m_syncSettings;
    SyncStatus m_status = SyncStatus::idle;
    std::optional<SyncPhase> m_phase;
    std::optional<DateTime> m_lastSyncAt;
    std::optional<QString> m_lastError;
    QStringList m_lastChanged;
    QStringList m_unreadable;
    SharedTask<bool> m_inFlight;
    TaskScope m_serviceScope;
    ProfileSyncClients m_clients;
    // Declared last and so destroyed first, before the members that waiting coroutines and
    // callbacks use it to guard.
    Liveness m_liveness;
};

} // namespace

std::unique_ptr<ProfileProvider> createStoredProfileProvider() {
    // The new provider is empty until its bootstrap has been awaited.
    return std::make_unique<StoredProfileProvider>();
}

ProfileSyncClients syncClientsOfLibrary(std::function<const LibraryCore*()> library) {
    return [library = std::move(library)](const QString& profileId) -> std::optional<SyncClients> {
        const LibraryCore* open = library ? library() : nullptr;
        // Clients are given out only for the profile whose library is open. After a switch from
        // one profile to another, a sync still running for the first gets none rather than the
        // second one's connections.
        if (!open || open->profileId() != profileId) return std::nullopt;
        return SyncClients{.metadata = open->metadataHttp(), .direct = open->directHttpClient()};
    };
}

} // namespace zelv
