#include "services/profile_sync/sync_remote_factory.h"

#include "services/profile_sync/local_folder_remote.h"
#include "services/profile_sync/webdav_remote.h"

namespace zelv {

std::unique_ptr<SyncRemote> createSyncRemote(const SyncSettings& settings, SyncTokenListener onTokens) {
    Q_UNUSED(onTokens);
    if (!settings.isConfigured()) return nullptr;
    switch (settings.backend()) {
    case SyncBackend::folder:
        return std::make_unique<LocalFolderRemote>(settings.folderPath().trimmed());
    case SyncBackend::webdav: {
        const QString user = settings.username().trimmed();
        return std::make_unique<WebDavRemote>(
            QUrl(settings.webdavUrl().trimmed()),
            user.isEmpty() ? std::nullopt : std::optional<QString>(user),
            settings.password().isEmpty() ? std::nullopt : std::optional<QString>(settings.password()));
    }
    case SyncBackend::none:
    case SyncBackend::googleDrive:
        break;
    }
    return nullptr;
}

} // namespace zelv
