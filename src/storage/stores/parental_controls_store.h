#pragma once

// One profile's parental controls: hidden sources and live categories, whether items a source
// marks as adult are hidden, whether the lock returns on resume, and the parental PIN as a PIN
// hash record in secure storage. Every key is "profile.<id>." + name, for "default" too.

#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace zelv {

class ParentalControlsStore {
public:
    // The id must pass requireSafeFileId (InvalidFileIdError otherwise).
    explicit ParentalControlsStore(QString profileId);

    static QString pinKey(const QString& profileId);

    QCoro::Task<QStringList> loadHiddenSourceIds();
    QCoro::Task<> saveHiddenSourceIds(QStringList ids);
    QCoro::Task<QStringList> loadHiddenLiveCategoryIds();
    QCoro::Task<> saveHiddenLiveCategoryIds(QStringList ids);
    // Category id to name; damaged text gives the empty map.
    QCoro::Task<QMap<QString, QString>> loadHiddenLiveCategoryNames();
    // The empty map removes the key.
    QCoro::Task<> saveHiddenLiveCategoryNames(QMap<QString, QString> names);
    QCoro::Task<bool> loadHideSourceAdult(); // true when absent
    QCoro::Task<> saveHideSourceAdult(bool value);
    QCoro::Task<bool> loadLockOnResume(); // false when absent
    QCoro::Task<> saveLockOnResume(bool value);

    QCoro::Task<bool> hasPin();
    // InvalidPinError for a wrong shape; the stored PIN is then unchanged.
    QCoro::Task<> setPin(QString pin);
    QCoro::Task<bool> verifyPin(QString pin);
    QCoro::Task<> clearPin();

private:
    QString key(const char16_t* name) const;
    QCoro::Task<std::shared_ptr<PreferenceStore>> prefs();

    QString m_profileId;
    std::shared_ptr<PreferenceStore> m_prefs;
    std::shared_ptr<SecretStore> m_secrets;
};

} // namespace zelv
