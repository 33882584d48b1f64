#pragma once

// The outside addresses and the OAuth client of profile sync's Google Drive back-end: the Drive
// API host (it serves "/drive/v3" and "/upload/drive/v3"), the consent page, the token endpoint
// and the scope. Google's public addresses are the defaults, written once at start-up; tests
// install 127.0.0.1 ones. The client id and secret are the build's values (empty by default):
// without both the build offers no Drive sync.

#include <QString>
#include <QUrl>

namespace zelv {

struct ProfileSyncServiceSettings {
    QUrl driveApiBase = QUrl(QStringLiteral("https://www.googleapis.com"));
    QUrl authorizeEndpoint = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    QUrl tokenEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    QString driveScope = QStringLiteral("https://www.googleapis.com/auth/drive.file");
    QString googleClientId{};
    QString googleClientSecret{};

    bool googleDriveConfigured() const {
        return !googleClientId.trimmed().isEmpty() && !googleClientSecret.trimmed().isEmpty();
    }

    // Google's addresses and the build's client.
    static ProfileSyncServiceSettings buildDefaults();
    static const ProfileSyncServiceSettings& current();
    // Also tells the host's capabilities whether Drive sync can be offered.
    static void install(ProfileSyncServiceSettings settings);
    static void restoreDefaults();
};

} // namespace zelv
