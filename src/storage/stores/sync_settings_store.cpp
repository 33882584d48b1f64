#include "storage/stores/sync_settings_store.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/files/file_id.h"

namespace zelv {

namespace {

SyncSettings decode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    JsonDocument doc = JsonDocument::parse(utf8);
    if (!doc.root().isObject()) throw JsonFormatError(QStringLiteral("sync settings: not a JSON object"));
    SyncSettings s = SyncSettings::fromJson(doc.root().toObject());
    LogRedactor::instance().registerSecrets(
        QStringList{s.password(), s.googleClientSecret(), s.googleAccessToken(), s.googleRefreshToken()});
    return s;
}

} // namespace

QString SyncSettingsStore::keyFor(const QString& profileId) {
    requireSafeFileId(profileId);
    return QStringLiteral("profile.") + profileId + QStringLiteral(".sync_settings");
}

SyncSettingsStore::SyncSettingsStore() : m_secrets(SecretStore::instance()) {}

QCoro::Task<> SyncSettingsStore::save(QString profileId, SyncSettings settings) {
    auto writing = m_secrets->write(keyFor(profileId), QString::fromStdString(settings.toJson()));
    co_await std::move(writing);
}

QCoro::Task<SyncSettings> SyncSettingsStore::load(QString profileId) {
    try {
        const QString key = keyFor(profileId);
        auto reading = m_secrets->read(key);
        const std::optional<QString> own = co_await std::move(reading);
        if (own && !own->isEmpty()) co_return decode(*own);
        auto readingLegacy = m_secrets->read(kLegacyKey);
        const std::optional<QString> legacy = co_await std::move(readingLegacy);
        if (!legacy || legacy->isEmpty()) co_return SyncSettings();
        auto copying = m_secrets->write(key, *legacy);
        co_await std::move(copying);
        co_return decode(*legacy);
    } catch (const std::exception& e) {
        logW(u"sync", QStringLiteral("Sync settings of a profile can't be read; using the defaults: ") +
                          QString::fromUtf8(e.what()));
    }
    co_return SyncSettings();
}

QCoro::Task<> SyncSettingsStore::migrateLegacy(QStringList profileIds) {
    try {
        auto readingLegacy = m_secrets->read(kLegacyKey);
        const std::optional<QString> legacy = co_await std::move(readingLegacy);
        if (!legacy || legacy->isEmpty()) co_return;
        for (const QString& id : profileIds) {
            if (!isSafeFileId(id)) continue;
            auto reading = m_secrets->read(keyFor(id));
            const std::optional<QString> own = co_await std::move(reading);
            if (own && !own->isEmpty()) continue;
            auto copying = m_secrets->write(keyFor(id), *legacy);
            co_await std::move(copying);
        }
        auto removing = m_secrets->remove(kLegacyKey);
        co_await std::move(removing);
    } catch (const std::exception& e) {
        logW(u"sync", QStringLiteral("Moving the old sync settings stopped: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> SyncSettingsStore::remove(QString profileId) {
    try {
        auto removing = m_secrets->remove(keyFor(profileId));
        co_await std::move(removing);
    } catch (const std::exception& e) {
        logW(u"sync",
             QStringLiteral("Sync settings of a profile were not deleted: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelv
