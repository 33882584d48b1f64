/*
 * Loads and saves one API key, held in the secret store. Loading tries the secure entry first,
 * then the JSON text of the legacy preference, and a key found there is written to the secure
 * entry through saveApiKey. Both paths register the key with the log redactor.
 */
#include "storage/stores/sports_prefs_store.h"

#include "base/json.h"
#include "foundation/diagnostics/log_redactor.h"

namespace zelv {

SportsPrefsStore::SportsPrefsStore() : m_secrets(SecretStore::instance()) {}

QCoro::Task<QString> SportsPrefsStore::loadApiKey() {
    try {
        const std::optional<QString> stored = co_await m_secrets->read(kApiKeyEntry);
        const QString key = stored.value_or(QString()).trimmed();
        // A missing entry and one with only white space are treated alike: both go on to the
        // legacy preference.
        if (!key.isEmpty()) {
            LogRedactor::instance().registerSecret(key);
            co_return key;
        }
    } catch (...) {
        // Falls back to the legacy preference.
    }
    try {
        std::shared_ptr<PreferenceStore> prefs = co_await PreferenceStore::instance();
        const QString text = prefs->getString(kLegacyPrefs).value_or(QString());
        if (text.isEmpty()) co_return QString();
        const QByteArray utf8 = text.toUtf8();
        auto doc = JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (!doc || !doc->root().isObject()) co_return QString();
        const JsonValue apiKey = doc->root().toObject().value("apiKey");
        if (!apiKey.isString()) co_return QString();
        const QString key = apiKey.toString().trimmed();
        if (key.isEmpty()) co_return QString();
        // Registered ahead of the save, so the redactor already knows the key while it is being
        // written.
        LogRedactor::instance().registerSecret(key);
        co_await saveApiKey(key);
        co_return key;
    } catch (...) {
    }
    co_return QString();
}

QCoro::Task<> SportsPrefsStore::saveApiKey(QString key) {
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        co_await m_secrets->remove(kApiKeyEntry);
        co_return;
    }
    co_await m_secrets->write(kApiKeyEntry, trimmed);
    LogRedactor::instance().registerSecret(trimmed);
}

} // namespace zelv
