#pragma once

// Each profile's profile-sync configuration (it holds a password and tokens) in secure storage
// under "profile.<id>.sync_settings"; the device-wide record of older versions
// ("sync_settings") is copied to the profiles and then removed. Never in the preference file.

#include "models/sync_settings.h"
#include "storage/stores/secret_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace zelv {

class SyncSettingsStore {
public:
    static inline const QString kLegacyKey = QStringLiteral("sync_settings");
    // The profile id must pass requireSafeFileId.
    static QString keyFor(const QString& profileId);

    SyncSettingsStore();

    QCoro::Task<> save(QString profileId, SyncSettings settings);
    // The defaults when nothing readable is stored; never fails.
    QCoro::Task<SyncSettings> load(QString profileId);
    // Copies the legacy record to the profiles without settings, then deletes it; never fails.
    QCoro::Task<> migrateLegacy(QStringList profileIds);
    // Never fails; the passphrase goes too.
    QCoro::Task<> remove(QString profileId);

    // The profile's optional sync passphrase (secrets travel only with it), in secure storage
    // under "profile.<id>.sync_passphrase"; never synced. Empty when none; saving "" removes it.
    static QString passphraseKeyFor(const QString& profileId);
    QCoro::Task<QString> loadPassphrase(QString profileId);
    QCoro::Task<> savePassphrase(QString profileId, QString passphrase);

private:
    std::shared_ptr<SecretStore> m_secrets;
};

} // namespace zelv
