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
        auto opening = PreferenceStore::instance();
        m_prefs = co_await std::move(opening);
    }
    std::shared_ptr<PreferenceStore> store = m_prefs; // QCoro moves from a co_returned lvalue
    co_return store;
}

QCoro::Task<> ProfileLockStore::setPin(QString profileId, QString pin) {
    const QString secure = pinKey(profileId);
    const QString flag = flagKey(profileId);
    auto encoding = PinHash::encode(pin);
    const QString record = co_await std::move(encoding);
    auto writing = m_secrets->write(secure, record);
    co_await std::move(writing);
    auto opening = prefs();
    std::shared_ptr<PreferenceStore> store = co_await std::move(opening);
    auto flagging = store->setBool(flag, true);
    co_await std::move(flagging);
}

QCoro::Task<bool> ProfileLockStore::verifyPin(QString profileId, QString pin) {
    auto reading = m_secrets->read(pinKey(profileId));
    const std::optional<QString> record = co_await std::move(reading);
    if (!record || record->isEmpty()) co_return false;
    auto verifying = PinHash::verify(pin, *record);
    co_return co_await std::move(verifying);
}

QCoro::Task<> ProfileLockStore::clearPin(QString profileId) {
    const QString secure = pinKey(profileId);
    const QString flag = flagKey(profileId);
    auto removing = m_secrets->remove(secure);
    co_await std::move(removing);
    auto opening = prefs();
    std::shared_ptr<PreferenceStore> store = co_await std::move(opening);
    auto unflagging = store->remove(flag);
    co_await std::move(unflagging);
}

QCoro::Task<QSet<QString>> ProfileLockStore::loadLockedIds(QStringList profileIds) {
    auto opening = prefs();
    std::shared_ptr<PreferenceStore> store = co_await std::move(opening);
    QSet<QString> locked;
    for (const QString& id : profileIds) {
        if (!isSafeFileId(id)) continue;
        if (store->getBool(flagKey(id)).value_or(false)) locked.insert(id);
    }
    co_return locked;
}

} // namespace zelv
