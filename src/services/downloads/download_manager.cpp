#include "services/downloads/download_manager.h"

namespace zelv {

// Nothing downloads without the manager: the caller reports the item as not queued.
QCoro::Task<bool> UnavailableDownloadManager::enqueueDownload(MediaItem item) {
    Q_UNUSED(item);
    co_return false;
}

} // namespace zelv
