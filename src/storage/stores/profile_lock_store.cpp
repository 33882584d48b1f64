/*
 * Keeps an optional lock PIN per profile as a hash record in the secret store, with a plain flag
 * beside it in the preference store. The flag lets loadLockedIds() answer from the preference
 * cache without reading the secret store, while verifyPin() goes by the record alone. setPin() and
 * clearPin() change both, the record first.
 */
#include "storage/stores/profile_lock_store.h"

#include "foundation/files/file_id.h"
#include "storage/stores/pin_hash.h"

namespace zelv {

QString ProfileLockStore::pinKey(const QString& profileId) {
    requireSafeFileId(profileId);
    return QStringLiteral("profile.") + profileId + QStringLiteral(".lock_pin_v1");
}

QString ProfileLockStore::flagKey(const QString& profileId) {
    requireSafeFileId(profileId);
    return QStringLiteral("profile.") + profileId + QStringLiteral(".has_lock_pin");
}

ProfileLockStore::ProfileLockStore() : m_secrets(SecretStore::instance()) {}

QCoro::Task<std::shared_ptr<PreferenceStore>> ProfileLockStore::prefs() {
    if (!m_prefs) {
        m_prefs = co_await PreferenceStore::instance();
    }
    std::shared_ptr<PreferenceStore> store = m_prefs; // QCoro moves from a co_returned lvalue
    co_return store;
}

QCoro::Task<> ProfileLockStore::setPin(QString profileId, QString pin) {
    // Both keys are built before the first wait, so an unusable id throws before the PIN is hashed
    // or anything is stored.
    const QString secure = pinKey(profileId);
    const QString flag = flagKey(profileId);
    const QString record = co_await PinHash::encode(pin);
    co_await m_secrets->write(secure, record);
    std::shared_ptr<PreferenceStore> store = co_await prefs();
    // Reached only once the record is written: if encoding or the secret store throws, the flag
    // keeps its earlier value.
    co_await store->setBool(flag, true);
}

QCoro::Task<bool> ProfileLockStore::verifyPin(QString profileId, QString pin) {
    const std::optional<QString> record = co_await m_secrets->read(pinKey(profileId));
    if (!record || record->isEmpty()) co_return false;
    co_return co_await PinHash::verify(pin, *record);
}

QCoro::Task<> ProfileLockStore::clearPin(QString profileId) {
    const QString secure = pinKey(profileId);
    const QString flag = flagKey(profileId);
    // If this removal throws, the flag stays set and the profile is still listed as locked.
    co_await m_secrets->remove(secure);
    std::shared_ptr<PreferenceStore> store = co_await prefs();
    co_await store->remove(flag);
}

QCoro::Task<QSet<QString>> ProfileLockStore::loadLockedIds(QStringList profileIds) {
    std::shared_ptr<PreferenceStore> store = co_await prefs();
    QSet<QString> locked;
    for (const QString& id : profileIds) {
        // flagKey() throws for such an id, which would lose the answer for all the others, so it
        // is skipped and counts as not locked.
        if (!isSafeFileId(id)) continue;
        // A missing flag means not locked.
        if (store->getBool(flagKey(id)).value_or(false)) locked.insert(id);
    }
    co_return locked;
}

} // namespace zelv
