// The custom catalogue and media-server stages of the source sync, and the paging of the
// remaining titles.

#include "library/core/library_provider.h"

#include <stdexcept>

namespace zelv {

QCoro::Task<std::optional<SourceSyncStageResult>>
LibraryProvider::syncCustomCatalogStage(std::shared_ptr<SourceSyncRun>) {
    throw std::runtime_error("Custom catalog sync is not available");
    co_return std::nullopt;
}

QCoro::Task<std::optional<SourceSyncStageResult>>
LibraryProvider::syncMediaServerStage(std::shared_ptr<SourceSyncRun>) {
    throw std::runtime_error("Media server sync is not available");
    co_return std::nullopt;
}

bool LibraryProvider::supportsDeepSync(IptvSourceType type) {
    return type == IptvSourceType::custom || type == IptvSourceType::jellyfin ||
           type == IptvSourceType::emby || type == IptvSourceType::plex;
}

void LibraryProvider::deepSyncSource(const QString& sourceId) {
    (void)sourceId;
}

} // namespace zelv
