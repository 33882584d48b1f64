#pragma once

#include "base/date_time.h"
#include "base/json.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace zelv {

class AppLocalizations;

// The profile-sync back-end. Stored by name; the order is the order of the values list.
enum class SyncBackend { none, folder, webdav, googleDrive };

QString toName(SyncBackend v);
// Exact match of a value name; null, empty or any other text gives `none`.
SyncBackend syncBackendFromName(const std::optional<QString>& name);
std::optional<SyncBackend> syncBackendFromExactName(QStringView name);
// "SyncBackend.webdav"
QString toDiagnosticString(SyncBackend v);
// Display name of a back-end ("WebDAV" and "Google Drive" are product names, not translated).
QString localizedLabel(SyncBackend v, const AppLocalizations& l10n);

// One profile's choice of sync back-end and what that back-end needs. It holds a password and
// OAuth tokens: the store keeps it in secure storage and nothing may log it.
class SyncSettings {
public:
    SyncSettings() = default;

    SyncBackend backend() const { return m_backend; }
    const QString& folderPath() const { return m_folderPath; }
    const QString& webdavUrl() const { return m_webdavUrl; }
    const QString& username() const { return m_username; }
    const QString& password() const { return m_password; }
    bool syncOnOpen() const { return m_syncOnOpen; }
    bool showActivityStatusBar() const { return m_showActivityStatusBar; }
    const QString& googleClientId() const { return m_googleClientId; }
    const QString& googleClientSecret() const { return m_googleClientSecret; }
    const QString& googleAccessToken() const { return m_googleAccessToken; }
    const QString& googleRefreshToken() const { return m_googleRefreshToken; }
    const std::optional<DateTime>& googleTokenExpiresAt() const { return m_googleTokenExpiresAt; }

    // Whether the chosen back-end has what it needs to sync (Google Drive: a token).
    bool isConfigured() const;
    // The user's own client id and secret (trimmed); empty when none is set, and the build's
    // client of the sync service stands in.
    QString effectiveGoogleClientId() const;
    QString effectiveGoogleClientSecret() const;

    struct Changes {
        std::optional<SyncBackend> backend{};
        std::optional<QString> folderPath{};
        std::optional<QString> webdavUrl{};
        std::optional<QString> username{};
        std::optional<QString> password{};
        std::optional<bool> syncOnOpen{};
        std::optional<bool> showActivityStatusBar{};
        std::optional<QString> googleClientId{};
        std::optional<QString> googleClientSecret{};
        std::optional<QString> googleAccessToken{};
        std::optional<QString> googleRefreshToken{};
        std::optional<DateTime> googleTokenExpiresAt{};
        // Empties both tokens and drops the expiry, whatever token arguments say.
        bool clearGoogleTokens = false;
    };
    SyncSettings copyWith(const Changes& c) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // A value of the wrong type throws JsonFormatError.
    static SyncSettings fromJson(const JsonObject& o);

private:
    SyncBackend m_backend = SyncBackend::none;
    QString m_folderPath;
    QString m_webdavUrl;
    QString m_username;
    QString m_password;
    bool m_syncOnOpen = true;
    bool m_showActivityStatusBar = false;
    QString m_googleClientId;
    QString m_googleClientSecret;
    QString m_googleAccessToken;
    QString m_googleRefreshToken;
    std::optional<DateTime> m_googleTokenExpiresAt;
};

} // namespace zelv
