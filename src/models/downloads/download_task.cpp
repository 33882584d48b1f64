#include "models/downloads/download_task.h"

#include "models/torrents/torrent_links.h"

namespace zelv {

MediaItem DownloadTask::asLocalItem() const {
    MediaItem::Data d = item.data();
    d.id = kLocalIdPrefix + id;
    d.playUrl = localPath;
    d.kind = MediaKind::local;
    d.origin = MediaOrigin::download;
    d.group = QStringLiteral("Downloads");
    return MediaItem(std::move(d));
}

std::optional<DownloadTask> DownloadTask::fromCompletedItem(const MediaItem& stored) {
    const QString path = stored.playUrl().trimmed();
    if (stored.origin() != MediaOrigin::download || path.isEmpty()) return std::nullopt;
    DownloadTask task;
    task.id = stored.id().startsWith(kLocalIdPrefix) ? stored.id().mid(kLocalIdPrefix.size()) : stored.id();
    if (task.id.isEmpty()) return std::nullopt;
    task.item = stored;
    task.status = DownloadStatus::completed;
    task.localPath = path;
    return task;
}

bool DownloadTask::matches(const MediaItem& other) const {
    if (other.id() == item.id() || other.id() == id || other.id() == kLocalIdPrefix + id) return true;
    const QString path = other.playUrl().trimmed();
    return !path.isEmpty() && !localPath.isEmpty() && path == localPath;
}

std::optional<DownloadTask> bestTaskFor(const QList<DownloadTask>& tasks, const MediaItem& item,
                                        bool completedOnly) {
    std::optional<DownloadTask> other;
    for (const DownloadTask& task : tasks) {
        if (!task.matches(item)) continue;
        if (task.status == DownloadStatus::completed) return task;
        if (!other) other = task;
    }
    if (completedOnly) return std::nullopt;
    return other;
}

bool isOfflineItem(const MediaItem& item) {
    const QString address = item.playUrl().trimmed();
    if (address.isEmpty() || looksLikeTorrentPlayUrl(address)) return false;
    const QString lower = address.toLower();
    return !lower.startsWith(u"http://") && !lower.startsWith(u"https://");
}

} // namespace zelv
