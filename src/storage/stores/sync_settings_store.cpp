/*
 * Keeps two secure-storage entries per profile, one with the settings as JSON text and one with
 * the passphrase as typed, under keys built from a checked profile id. Settings text read back
 * goes through decode(), and a profile without its own text is served from the legacy record.
 * load(), migrateLegacy() and remove() log a storage failure and go on, while save() and the two
 * passphrase calls let it reach the caller.
 */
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
    // Registered before the settings are returned, so the redactor knows these values before a
    // caller has the chance to log them.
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
    co_await m_secrets->write(keyFor(profileId), QString::fromStdString(settings.toJson()));
}

QCoro::Task<SyncSettings> SyncSettingsStore::load(QString profileId) {
    try {
        const QString key = keyFor(profileId);
        const std::optional<QString> own = co_await m_secrets->read(key);
        // An entry with empty text counts as absent, here and in migrateLegacy().
        if (own && !own->isEmpty()) co_return decode(*own);
        const std::optional<QString> legacy = co_await m_secrets->read(kLegacyKey);
        if (!legacy || legacy->isEmpty()) co_return SyncSettings();
        // The text is copied as stored. The legacy record stays, since other profiles may still
        // need it; only migrateLegacy() deletes it.
        co_await m_secrets->write(key, *legacy);
        co_return decode(*legacy);
    } catch (const std::exception& e) {
        logW(u"sync", QStringLiteral("Sync settings of a profile can't be read; using the defaults: ") +
                          QString::fromUtf8(e.what()));
    }
    co_return SyncSettings();
}

QCoro::Task<> SyncSettingsStore::migrateLegacy(QStringList profileIds) {
    try {
        const std::optional<QString> legacy = co_await m_secrets->read(kLegacyKey);
        if (!legacy || legacy->isEmpty()) co_return;
        for (const QString& id : profileIds) {
            if (!isSafeFileId(id)) continue;
            const std::optional<QString> own = co_await m_secrets->read(keyFor(id));
            // A profile with its own settings keeps them, so a run repeated after an interruption
            // does not overwrite what was saved since.
            if (own && !own->isEmpty()) continue;
            co_await m_secrets->write(keyFor(id), *legacy);
        }
        // Comes after the loop: a failed read or write above skips it, and the record is still
        // there for the next run.
        co_await m_secrets->remove(kLegacyKey);
    } catch (const std::exception& e) {
        logW(u"sync", QStringLiteral("Moving the old sync settings stopped: ") + QString::fromUtf8(e.what()));
    }
}

QString SyncSettingsStore::passphraseKeyFor(const QString& profileId) {
    requireSafeFileId(profileId);
    return QStringLiteral("profile.") + profileId + QStringLiteral(".sync_passphrase");
}

QCoro::Task<QString> SyncSettingsStore::loadPassphrase(QString profileId) {
    const std::optional<QString> stored = co_await m_secrets->read(passphraseKeyFor(profileId));
    // The passphrase is a secret like those in decode(), so the redactor learns it before the
    // caller gets it.
    if (stored && !stored->isEmpty()) LogRedactor::instance().registerSecrets(QStringList{*stored});
    co_return stored.value_or(QString());
}

QCoro::Task<> SyncSettingsStore::savePassphrase(QString profileId, QString passphrase) {
    if (passphrase.isEmpty())
        co_await m_secrets->remove(passphraseKeyFor(profileId));
    else
        co_await m_secrets->write(passphraseKeyFor(profileId), passphrase);
}

QCoro::Task<> SyncSettingsStore::remove(QString profileId) {
    try {
        co_await m_secrets->remove(passphraseKeyFor(profileId));
        co_await m_secrets->remove(keyFor(profileId));
    } catch (const std::exception& e) {
        logW(u"sync",
             QStringLiteral("Sync settings of a profile were not deleted: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelv
