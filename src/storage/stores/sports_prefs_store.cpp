#include "storage/stores/sports_prefs_store.h"

#include "base/json.h"
#include "foundation/diagnostics/log_redactor.h"

namespace zelv {

SportsPrefsStore::SportsPrefsStore() : m_secrets(SecretStore::instance()) {}

QCoro::Task<QString> SportsPrefsStore::loadApiKey() {
    try {
        auto reading = m_secrets->read(kApiKeyEntry);
        const std::optional<QString> stored = co_await std::move(reading);
        const QString key = stored.value_or(QString()).trimmed();
        if (!key.isEmpty()) {
            LogRedactor::instance().registerSecret(key);
            co_return key;
        }
    } catch (...) {
        // Falls back to the legacy preference.
    }
    try {
        auto opening = PreferenceStore::instance();
        std::shared_ptr<PreferenceStore> prefs = co_await std::move(opening);
        const QString text = prefs->getString(kLegacyPrefs).value_or(QString());
        if (text.isEmpty()) co_return QString();
        const QByteArray utf8 = text.toUtf8();
        auto doc = JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (!doc || !doc->root().isObject()) co_return QString();
        const JsonValue apiKey = doc->root().toObject().value("apiKey");
        if (!apiKey.isString()) co_return QString();
        const QString key = apiKey.toString().trimmed();
        if (key.isEmpty()) co_return QString();
        LogRedactor::instance().registerSecret(key);
        auto saving = saveApiKey(key);
        co_await std::move(saving);
        co_return key;
    } catch (...) {
    }
    co_return QString();
}

QCoro::Task<> SportsPrefsStore::saveApiKey(QString key) {
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        auto removing = m_secrets->remove(kApiKeyEntry);
        co_await std::move(removing);
        co_return;
    }
    auto writing = m_secrets->write(kApiKeyEntry, trimmed);
    co_await std::move(writing);
    LogRedactor::instance().registerSecret(trimmed);
}

} // namespace zelv
