/*
 * Turns stored sync settings into the remote that serves them, and gives null where no remote can
 * be built, so callers must check the result. The folder remote needs only its path. WebDAV and
 * Drive also get the client source, and Drive gets a listener that hands renewed tokens back as
 * complete settings.
 */
#include "services/profile_sync/sync_remote_factory.h"

#include "services/profile_sync/google_drive_remote.h"
#include "services/profile_sync/local_folder_remote.h"
#include "services/profile_sync/webdav_remote.h"

namespace zelv {

std::unique_ptr<SyncRemote> createSyncRemote(const SyncSettings& settings, SyncTokenListener onTokens,
                                             SyncClientSource clients) {
    if (!settings.isConfigured()) return nullptr;
    switch (settings.backend()) {
    case SyncBackend::folder:
        return std::make_unique<LocalFolderRemote>(settings.folderPath().trimmed());
    case SyncBackend::webdav: {
        const QString user = settings.username().trimmed();
        // Blank credentials become absent ones, which lets the remote tell "no user" from an empty
        // name. The password is not trimmed, as spaces may belong to it.
        return std::make_unique<WebDavRemote>(
            QUrl(settings.webdavUrl().trimmed()),
            user.isEmpty() ? std::nullopt : std::optional<QString>(user),
            settings.password().isEmpty() ? std::nullopt : std::optional<QString>(settings.password()),
            nullptr, std::move(clients));
    }
    case SyncBackend::googleDrive: {
        // The user's own client, else the build's; a build without one has no Drive sync.
        const QString clientId =
            GoogleDriveAuth::effectiveDesktopClientId(settings.effectiveGoogleClientId());
        const QString secret = GoogleDriveAuth::effectiveClientSecret(settings.effectiveGoogleClientSecret());
        if (clientId.isEmpty() || secret.isEmpty()) return nullptr;
        GoogleDriveRemote::TokenListener listener;
        // The listener keeps its own copy of the settings, so it may outlive the caller's. Each
        // call starts from that copy and replaces only the three token fields. Without onTokens it
        // stays empty.
        if (onTokens)
            listener = [settings, onTokens](const GoogleOAuthTokens& t) {
                onTokens(settings.copyWith({.googleAccessToken = t.accessToken,
                                            .googleRefreshToken = t.refreshToken,
                                            .googleTokenExpiresAt = t.expiresAt}));
            };
        return std::make_unique<GoogleDriveRemote>(
            GoogleDriveRemote::Tokens{.accessToken = settings.googleAccessToken(),
                                      .refreshToken = settings.googleRefreshToken(),
                                      .expiresAt = settings.googleTokenExpiresAt()},
            clientId, secret, std::move(listener), nullptr, std::move(clients));
    }
    case SyncBackend::none:
        break;
    }
    return nullptr;
}

} // namespace zelv
