#pragma once

// A download of the offline manager and the pure rules around it: the local item a finished
// task is listed as, which task an item stands for, what may be downloaded, and what counts as an
// offline item.

#include "base/json.h"
#include "models/media_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelv {

enum class DownloadStatus { queued, downloading, paused, completed, failed };

struct DownloadTask {
    QString id{};
    // The item that was downloaded.
    MediaItem item{};
    // The address the file is fetched from.
    QString remoteUrl{};
    DownloadStatus status = DownloadStatus::queued;
    // The finished file.
    QString localPath{};
    // 0..1; unknown sizes stay at 0 until the end.
    double progress = 0;
    int64_t receivedBytes = 0;
    std::optional<int64_t> totalBytes{};
    // Why a failed task failed.
    QString error{};
    // A segmented (HLS) transfer's checkpoint: this many entries (the initialisation section
    // counts as one) fill the first committedBytes of the half file; it goes on from there.
    int segmentsDone = 0;
    int64_t committedBytes = 0;
    // The first answer's strong validator (an ETag not marked weak, else Last-Modified): a resume
    // asks for the rest only while the file is still this one.
    QString validator{};
    // One line of status for screens and notifications: the bytes received, a retry notice.
    QString detail{};

    static inline const QString kLocalIdPrefix = QStringLiteral("dl-");

    // "dl-" and the task id, the file as its address, kind local, origin download, group
    // "Downloads", the rest from the downloaded item; its air date (release date, else a
    // recording's start) is the release date and ends the subtitle.
    MediaItem asLocalItem() const;
    // A stored completed item (its local form) back as a completed task; none for an id that
    // can't name a file.
    static std::optional<DownloadTask> fromCompletedItem(const MediaItem& stored);
    // The item stands for this task: the downloaded item, the task's local item, or the same
    // file.
    bool matches(const MediaItem& item) const;

    // The task as the manager keeps it between runs. The address is left out (it may carry the
    // source's credentials): an unfinished task comes back paused and takes a freshly resolved
    // address when it is queued again. A finished one keeps its file.
    void writeJson(JsonWriter& w) const;
    // Throws JsonFormatError on a record it can't read, and on an id that can't name a file.
    static DownloadTask fromJson(const JsonObject& obj);
};

// The local items of the completed tasks, in list order.
QList<MediaItem> completedItemsOf(const QList<DownloadTask>& tasks);
// The stored completed items (their local forms) appended to the tasks as completed tasks, each
// task id once: a task already held keeps its own record.
void restoreCompletedTasks(QList<DownloadTask>& tasks, const QList<MediaItem>& items);

// The task of an item (a completed one before any other), none without one.
std::optional<DownloadTask> bestTaskFor(const QList<DownloadTask>& tasks, const MediaItem& item,
                                        bool completedOnly = false);
// The task whose item id or local item id is the id; the most advanced status wins (completed,
// downloading, queued, paused, failed), the later in the list on a tie.
std::optional<DownloadTask> taskForItemId(const QList<DownloadTask>& tasks, const QString& id);
// Queued or downloading.
bool isActiveDownload(DownloadStatus status);

// Whether the item can be fetched from the address for offline use. headersIndicateDrm: the
// item's HTTP headers name a DRM scheme. Loopback hosts are refused unless allowed: they are
// local relays (the torrent engine, a proxy) that are gone when the copy is played.
bool isDownloadEligible(const MediaItem& item, const QString& address, bool headersIndicateDrm,
                        bool allowLoopback = false);
// The ids of current, in order, that are not in known; none while known is empty (the first
// look at a series only records it).
QStringList newEpisodeIds(const QStringList& current, const QStringList& known);
// A trimmed address that is no http(s) address and no torrent.
bool isOfflineItem(const MediaItem& item);

} // namespace zelv
