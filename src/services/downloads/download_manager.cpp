#include "services/downloads/download_manager.h"

#include "models/torrents/torrent_links.h"

#include <QFileInfo>
#include <QUrl>

namespace zelv {

std::optional<QString> localPlayPathOf(const MediaItem& item) {
    if (item.origin() != MediaOrigin::download && item.kind() != MediaKind::local) return std::nullopt;
    const QString address = item.playUrl().trimmed();
    if (address.isEmpty() || looksLikeTorrentPlayUrl(address)) return std::nullopt;
    const QString lower = address.toLower();
    if (lower.startsWith(u"http://") || lower.startsWith(u"https://")) return std::nullopt;
    const QString path = lower.startsWith(u"file:") ? QUrl(address).toLocalFile() : address;
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    return address;
}

// Nothing downloads without the manager: the caller reports the item as not queued.
QCoro::Task<bool> UnavailableDownloadManager::enqueueDownload(MediaItem item) {
    Q_UNUSED(item);
    co_return false;
}

} // namespace zelv
