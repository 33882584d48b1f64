/*
 * Moves a download between its forms (task, JSON record, local media item) and answers which task
 * belongs to an item. asLocalItem and fromCompletedItem are a pair: one adds the "dl-" prefix and
 * puts the file in playUrl, the other takes both back, and the lookups accept the prefixed id as
 * well. Both ways of restoring a task check its id with isSafeDownloadId. The lookups return
 * copies, so changing a result leaves the list as it was.
 */
#include "models/downloads/download_task.h"

#include "models/downloads/catchup_air_date.h"
#include "models/downloads/download_sizes.h"
#include "models/torrents/torrent_links.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace zelv {

MediaItem DownloadTask::asLocalItem() const {
    MediaItem::Data d = item.data();
    d.id = kLocalIdPrefix + id;
    d.playUrl = localPath;
    d.kind = MediaKind::local;
    d.origin = MediaOrigin::download;
    d.group = QStringLiteral("Downloads");
    // A recording keeps when it aired: the local kind has no clip id to read it from.
    const std::optional<QString> aired = catchupAirDateLabelOf(item);
    QString subtitle = item.subtitle().value_or(QString()).trimmed();
    // The `contains` test lets this run twice without repeating the date: a task from
    // fromCompletedItem holds the local form as its item, with the date already in its subtitle
    // and release date.
    if (aired && !aired->isEmpty() && !subtitle.contains(*aired))
        subtitle = subtitle.isEmpty() ? *aired : subtitle + u" \u00b7 " + *aired;
    d.subtitle = subtitle.isEmpty() ? std::nullopt : std::optional<QString>(subtitle);
    if (aired) d.releaseDate = aired;
    return MediaItem(std::move(d));
}

std::optional<DownloadTask> DownloadTask::fromCompletedItem(const MediaItem& stored) {
    const QString path = stored.playUrl().trimmed();
    if (stored.origin() != MediaOrigin::download || path.isEmpty()) return std::nullopt;
    DownloadTask task;
    // "dl-abc" gives the task id "abc"; an id without the prefix is taken whole. A bare "dl-"
    // leaves an empty id, which the next check refuses.
    task.id = stored.id().startsWith(kLocalIdPrefix) ? stored.id().mid(kLocalIdPrefix.size()) : stored.id();
    if (!isSafeDownloadId(task.id)) return std::nullopt;
    task.item = stored;
    task.status = DownloadStatus::completed;
    task.localPath = path;
    task.progress = 1;
    return task;
}

namespace {

// Indexed by the enum's value when writing and cast back from the index when reading, so the order
// must follow DownloadStatus.
constexpr const char16_t* kStatusNames[] = {u"queued", u"downloading", u"paused", u"completed", u"failed"};

} // namespace

void DownloadTask::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", id);
    w.key("item");
    item.writeJson(w);
    w.field("status", QString::fromUtf16(kStatusNames[int(status)]));
    w.field("localPath", localPath);
    w.field("progress", progress);
    w.field("receivedBytes", receivedBytes);
    w.field("totalBytes", totalBytes);
    w.field("error", error);
    w.field("segmentsDone", int64_t(segmentsDone));
    w.field("committedBytes", committedBytes);
    w.field("validator", validator);
    w.endObject();
}

DownloadTask DownloadTask::fromJson(const JsonObject& obj) {
    DownloadTask task;
    task.id = obj.requireString("id").trimmed();
    if (!isSafeDownloadId(task.id)) throw JsonFormatError(QStringLiteral("A download task has no usable id"));
    const std::optional<JsonObject> item = obj.optObject("item");
    if (!item) throw JsonFormatError(QStringLiteral("A download task has no item"));
    task.item = MediaItem::fromJson(*item);
    const QString status = obj.stringOr("status", QString());
    // Stands when the loop finds no match, so a missing or unknown status name comes back as
    // paused.
    task.status = DownloadStatus::paused;
    for (int i = 0; i < int(std::size(kStatusNames)); ++i)
        if (status == QStringView(kStatusNames[i])) task.status = DownloadStatus(i);
    task.localPath = obj.stringOr("localPath", QString());
    task.progress = std::clamp(obj.doubleOr("progress", 0), 0.0, 1.0);
    task.receivedBytes = std::max<int64_t>(0, obj.intOr("receivedBytes", 0));
    task.totalBytes = obj.optInt("totalBytes");
    task.error = obj.stringOr("error", QString());
    // Clamped while still 64 bits wide, so the cast to int can't change the value.
    task.segmentsDone = int(std::clamp<int64_t>(obj.intOr("segmentsDone", 0), 0, 1 << 24));
    task.committedBytes = std::max<int64_t>(0, obj.intOr("committedBytes", 0));
    task.validator = obj.stringOr("validator", QString());
    // A finished task needs its file; anything else starts again when queued, paused until then.
    if (task.status == DownloadStatus::completed && task.localPath.trimmed().isEmpty())
        throw JsonFormatError(QStringLiteral("A finished download task has no file"));
    if (task.status == DownloadStatus::queued || task.status == DownloadStatus::downloading)
        task.status = DownloadStatus::paused;
    return task;
}

QList<MediaItem> completedItemsOf(const QList<DownloadTask>& tasks) {
    QList<MediaItem> out;
    for (const DownloadTask& task : tasks)
        if (task.status == DownloadStatus::completed) out.append(task.asLocalItem());
    return out;
}

void restoreCompletedTasks(QList<DownloadTask>& tasks, const QList<MediaItem>& items) {
    // Starts with the ids already held and grows with each one added, which also drops a repeat
    // within the stored items.
    QSet<QString> seen;
    for (const DownloadTask& t : std::as_const(tasks))
        seen.insert(t.id);
    for (const MediaItem& stored : items) {
        std::optional<DownloadTask> task = DownloadTask::fromCompletedItem(stored);
        if (!task || seen.contains(task->id)) continue;
        // The id has to be recorded before the task is moved from.
        seen.insert(task->id);
        tasks.append(std::move(*task));
    }
}

namespace {

// Gives the trimmed text, and an empty string for none or blank, so callers need only one
// emptiness test.
QString nonBlank(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

// Kept apart from the enum's own order, in which failed comes last and would win a direct
// comparison.
int statusRank(DownloadStatus status) {
    switch (status) {
    case DownloadStatus::completed:
        return 4;
    case DownloadStatus::downloading:
        return 3;
    case DownloadStatus::queued:
        return 2;
    case DownloadStatus::paused:
        return 1;
    case DownloadStatus::failed:
        return 0;
    }
    return 0;
}

} // namespace

bool DownloadTask::matches(const MediaItem& other) const {
    // Three ids stand for the task: the downloaded item's, the bare task id and the prefixed local
    // one.
    if (other.id() == item.id() || other.id() == id || other.id() == kLocalIdPrefix + id) return true;
    const QString series = nonBlank(item.seriesId());
    if (!series.isEmpty() && series == nonBlank(other.seriesId()) && item.seasonNumber() &&
        item.episodeNumber() && other.seasonNumber() && other.episodeNumber()) {
        const QString mine = nonBlank(item.sourceId());
        const QString theirs = nonBlank(other.sourceId());
        // Once both sides have the same series and full episode numbers, this answer is final and
        // addresses aren't compared. Season 1 episode 2 matches the same episode from another item
        // if the sources are equal or one is unknown; sources "a" and "b" don't match, and neither
        // does episode 3.
        return *item.seasonNumber() == *other.seasonNumber() &&
               *item.episodeNumber() == *other.episodeNumber() &&
               (mine.isEmpty() || theirs.isEmpty() || mine == theirs);
    }
    const QString address = other.playUrl().trimmed();
    // A blank address must stop here: remoteUrl is empty in a restored task, so two blanks would
    // count as the same file.
    if (address.isEmpty()) return false;
    return address == remoteUrl.trimmed() || address == item.playUrl().trimmed() ||
           (!localPath.isEmpty() && address == localPath);
}

std::optional<DownloadTask> bestTaskFor(const QList<DownloadTask>& tasks, const MediaItem& item,
                                        bool completedOnly) {
    const DownloadTask* best = nullptr;
    for (const DownloadTask& task : tasks) {
        if (completedOnly && task.status != DownloadStatus::completed) continue;
        if (!task.matches(item)) continue;
        // A tie keeps the earlier task, except between two completed ones, where the progress of
        // the item, not of the transfer, decides: 0.6 later in the list replaces 0.3.
        if (!best || statusRank(task.status) > statusRank(best->status) ||
            (task.status == DownloadStatus::completed && best->status == DownloadStatus::completed &&
             task.item.progress() > best->item.progress()))
            best = &task;
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<DownloadTask> taskForItemId(const QList<DownloadTask>& tasks, const QString& id) {
    const DownloadTask* best = nullptr;
    for (const DownloadTask& task : tasks) {
        // Narrower than matches: neither the bare task id nor an episode or address counts here.
        if (task.item.id() != id && DownloadTask::kLocalIdPrefix + task.id != id) continue;
        // `>=` lets the later task win a tie, unlike the strict comparison in bestTaskFor.
        if (!best || statusRank(task.status) >= statusRank(best->status)) best = &task;
    }
    if (!best) return std::nullopt;
    return *best;
}

bool isActiveDownload(DownloadStatus status) {
    return status == DownloadStatus::queued || status == DownloadStatus::downloading;
}

bool isDownloadEligible(const MediaItem& item, const QString& address, bool headersIndicateDrm,
                        bool allowLoopback) {
    if (item.kind() == MediaKind::live) return false;
    const QString trimmed = address.trimmed();
    // Comes before the DRM, scheme and loopback tests, since a magnet link has no http scheme and
    // would be refused there. An item of torrent origin passes whatever its address is.
    if (item.origin() == MediaOrigin::torrent || looksLikeTorrentPlayUrl(trimmed)) return true;
    if (headersIndicateDrm) return false;
    const QUrl url(trimmed);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return false;
    const QString host = url.host().toLower();
    if (!allowLoopback && (host == u"127.0.0.1" || host == u"localhost")) return false;
    const QString path = url.path().toLower();
    // A DASH manifest is refused for every kind of item that gets this far.
    if (path.endsWith(u".mpd")) return false;
    if (item.kind() != MediaKind::catchup || path.endsWith(u".m3u8")) return true;
    const QString lower = trimmed.toLower();
    if (lower.contains(u"timeshift.php") || lower.contains(u"/timeshift/")) return true;
    for (const char16_t* ext : {u".ts", u".mp4", u".mkv", u".webm", u".avi", u".mov"})
        if (path.endsWith(QStringView(ext))) return true;
    return false;
}

QStringList newEpisodeIds(const QStringList& current, const QStringList& known) {
    if (known.isEmpty()) return {};
    // Used only for lookup, so the order comes from current: with a and b known, the list b, d, c
    // gives d, c. An id repeated in current is repeated in the result.
    const QSet<QString> seen(known.cbegin(), known.cend());
    QStringList out;
    for (const QString& id : current)
        if (!seen.contains(id)) out.append(id);
    return out;
}

bool isOfflineItem(const MediaItem& item) {
    const QString address = item.playUrl().trimmed();
    if (address.isEmpty() || looksLikeTorrentPlayUrl(address)) return false;
    const QString lower = address.toLower();
    return !lower.startsWith(u"http://") && !lower.startsWith(u"https://");
}

} // namespace zelv
