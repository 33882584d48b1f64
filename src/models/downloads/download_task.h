#pragma once

// A download of the offline manager and the pure rules around it: the local item a finished
// task is listed as, which task an item stands for, and what counts as an offline item.

#include "models/media_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelv {

enum class DownloadStatus { queued, downloading, paused, completed, failed };

struct DownloadTask {
    QString id{};
    // The item that was downloaded.
    MediaItem item{};
    DownloadStatus status = DownloadStatus::queued;
    // The finished file.
    QString localPath{};

    static inline const QString kLocalIdPrefix = QStringLiteral("dl-");

    // "dl-" and the task id, the file as its address, kind local, origin download, group
    // "Downloads", the rest from the downloaded item.
    MediaItem asLocalItem() const;
    // A stored completed item (its local form) back as a completed task.
    static std::optional<DownloadTask> fromCompletedItem(const MediaItem& stored);
    // The item stands for this task: the downloaded item, the task's local item, or the same
    // file.
    bool matches(const MediaItem& item) const;
};

// The task of an item (a completed one before any other), none without one.
std::optional<DownloadTask> bestTaskFor(const QList<DownloadTask>& tasks, const MediaItem& item,
                                        bool completedOnly = false);
// A trimmed address that is no http(s) address and no torrent.
bool isOfflineItem(const MediaItem& item);

} // namespace zelv
