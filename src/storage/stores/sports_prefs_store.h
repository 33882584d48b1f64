#pragma once

// The device-wide TheSportsDB API key, in secure storage under "sports_thesportsdb_api_key"
// (no profile prefix). A key that an older version kept in the legacy preference
// "sports_prefs_v1" is moved there on the first load (the legacy preference is left as it is).

#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zelv {

class SportsPrefsStore {
public:
    static inline const QString kApiKeyEntry = QStringLiteral("sports_thesportsdb_api_key");
    static inline const QString kLegacyPrefs = QStringLiteral("sports_prefs_v1");

    SportsPrefsStore();

    // The trimmed key, or the empty text when none is set; never fails.
    QCoro::Task<QString> loadApiKey();
    // Trimmed; the empty text deletes the entry. Secure storage errors reach the caller.
    QCoro::Task<> saveApiKey(QString key);

private:
    std::shared_ptr<SecretStore> m_secrets;
};

} // namespace zelv
