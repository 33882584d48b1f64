#pragma once

// Locks a profile behind a PIN: the PIN hash record in secure storage under
// "profile.<id>.lock_pin_v1" and the flag "profile.<id>.has_lock_pin" in the preference store
// (the prefix is used for "default" too). Only the flags are read to list the locked profiles.

#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace zelv {

class ProfileLockStore {
public:
    // Profile ids must pass requireSafeFileId.
    static QString pinKey(const QString& profileId);
    static QString flagKey(const QString& profileId);

    ProfileLockStore();

    // InvalidPinError for a wrong shape, before anything is written.
    QCoro::Task<> setPin(QString profileId, QString pin);
    // False when no record is stored (without deriving anything).
    QCoro::Task<bool> verifyPin(QString profileId, QString pin);
    QCoro::Task<> clearPin(QString profileId);
    QCoro::Task<QSet<QString>> loadLockedIds(QStringList profileIds);

private:
    QCoro::Task<std::shared_ptr<PreferenceStore>> prefs();
    std::shared_ptr<PreferenceStore> m_prefs;
    std::shared_ptr<SecretStore> m_secrets;
};

} // namespace zelv
