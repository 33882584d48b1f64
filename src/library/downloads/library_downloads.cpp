#include "library/downloads/library_downloads.h"

#include "base/log_hook.h"
#include "foundation/async/timer_source.h"
#include "foundation/network/network_connectivity.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "library/startup/startup_theme.h"
#include "services/downloads/download_manager.h"
#include "storage/stores/library_store.h"

#include <QFile>

namespace zelv {

LibraryDownloads::LibraryDownloads(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LibraryDownloads::~LibraryDownloads() = default;

void LibraryDownloads::dispose() {
    // The running delays are dropped; the stored pending list stays for the next start.
    m_disposed = true;
    m_removeAfterWatchTimers.clear();
    m_removeAfterWatchScheduled.clear();
    m_pendingRemoveAfterWatch.clear();
    m_pendingOrder.clear();
}

// ---- restored downloads ----

void LibraryDownloads::restoreCompletedDownloads(QList<MediaItem> items) {
    m_lib.downloadManager().restoreCompletedTasks(std::move(items));
    m_completedSignature = completedSignature();
}

std::size_t LibraryDownloads::completedSignature() const {
    std::size_t seed = 0;
    for (const DownloadTask& task : m_lib.downloadManager().tasks())
        seed = qHashMulti(seed, task.id, int(task.status));
    return seed;
}

QCoro::Task<> LibraryDownloads::persistDownloads() {
    if (!m_downloadsLoaded) co_return;
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveDownloads(m_lib.downloadManager().completedItems());
}

void LibraryDownloads::onDownloadsChanged() {
    if (m_disposed) return;
    const std::size_t signature = completedSignature();
    // Progress alone changes nothing stored: only a changed set of tasks or statuses is saved.
    if (signature != m_completedSignature) {
        m_completedSignature = signature;
        m_lib.taskScope().start(persistDownloads());
        m_lib.notifyPierceQuiet();
    }
    Q_EMIT downloadsChanged();
}

const DownloadSettings& LibraryDownloads::downloadSettings() const {
    return m_lib.startup().sectionState().downloadSettings;
}

QCoro::Task<> LibraryDownloads::saveDownloadSettings(DownloadSettings settings) {
    m_lib.startup().sectionState().downloadSettings = settings;
    m_lib.notifyListenersAfterIdle();
    const LivenessToken alive = m_lib.livenessToken();
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveDownloadSettings(std::move(settings));
    if (!alive) co_return;
    m_lib.downloadManager().onNetworkChanged();
    m_lib.noteSyncableChange();
}

// ---- lookups ----

std::optional<DownloadTask> LibraryDownloads::downloadTaskFor(const MediaItem& item) const {
    return bestTaskFor(m_lib.downloadManager().tasks(), item);
}

std::optional<DownloadTask> LibraryDownloads::completedDownloadTaskFor(const MediaItem& item) const {
    return bestTaskFor(m_lib.downloadManager().tasks(), item, true);
}

std::optional<QString> LibraryDownloads::offlinePlayPathFor(const MediaItem& item) const {
    return m_lib.downloadManager().offlinePlayPathFor(item);
}

QList<MediaItem> LibraryDownloads::offlineLibraryItems() const {
    QList<MediaItem> out;
    QSet<QString> seen;
    for (const MediaItem& item : m_lib.downloadManager().completedItems())
        if (isOfflineItem(item) && !seen.contains(item.id())) {
            seen.insert(item.id());
            out.append(item);
        }
    return out;
}

namespace {

QString nonBlank(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

bool isOfflineEpisode(const MediaItem& item) {
    return item.kind() != MediaKind::series &&
           (item.seasonNumber() || item.episodeNumber() || !nonBlank(item.seriesId()).isEmpty());
}

QString seriesKey(const MediaItem& shell) {
    if (const QString stream = nonBlank(shell.streamId()); !stream.isEmpty()) return stream;
    if (const QString series = nonBlank(shell.seriesId()); !series.isEmpty()) return series;
    return shell.id();
}

} // namespace

QList<MediaItem> LibraryDownloads::downloadedSeriesItems() {
    QList<MediaItem> out;
    QSet<QString> seen;
    for (const MediaItem& item : offlineLibraryItems()) {
        if (!isOfflineEpisode(item)) continue;
        const std::optional<MediaItem> shell = m_lib.details().navigation().seriesShellForEpisode(item);
        if (!shell) continue;
        const QString key = seriesKey(*shell);
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append(*shell);
    }
    return out;
}

QList<MediaItem> LibraryDownloads::downloadedEpisodesForSeries(const MediaItem& series) {
    const QString key = seriesKey(series);
    QList<MediaItem> out;
    for (const MediaItem& item : offlineLibraryItems()) {
        if (!isOfflineEpisode(item)) continue;
        const std::optional<MediaItem> shell = m_lib.details().navigation().seriesShellForEpisode(item);
        if (shell && seriesKey(*shell) == key) out.append(item);
    }
    return out;
}

QCoro::Task<> LibraryDownloads::removeOfflineLibraryItem(MediaItem item) {
    const LivenessToken alive = m_lib.livenessToken();
    cancelScheduledRemoveDownload(item);
    HistoryTheme& history = m_lib.history();
    const QString target = item.playUrl().trimmed();
    const auto sameStream = [&](const MediaItem& row) {
        if (row.id() == item.id()) return true;
        return HistoryTheme::isUrlKeyedOrigin(row.origin()) && !target.isEmpty() &&
               row.playUrl().trimmed() == target;
    };
    const std::optional<DownloadTask> task = completedDownloadTaskFor(item);
    QStringList ids{item.id()};
    if (task) ids << task->asLocalItem().id() << task->item.id();
    QList<MediaItem> local;
    for (const MediaItem& row : m_lib.localMedia())
        if (!sameStream(row)) local.append(row);
    QList<MediaItem> kept;
    for (const MediaItem& row : history.history()) {
        if (sameStream(row))
            ids << row.id();
        else
            kept.append(row);
    }
    QList<MediaItem> watchlist;
    for (const MediaItem& row : m_lib.watchlist())
        if (!sameStream(row)) watchlist.append(row);
    const bool watchlistShorter = watchlist.size() != m_lib.watchlist().size();
    history.replaceLocalMediaForWrite(local);
    history.replaceHistoryForWrite(kept);
    // Pending too until the writes below are done: a quit meanwhile (they stop once the
    // library goes) still writes the lists without the item at its final flush.
    m_lib.schedulePersist(PersistTarget::localMedia);
    m_lib.schedulePersist(PersistTarget::history);
    if (watchlistShorter) m_lib.setWatchlist(watchlist);
    m_lib.notifyListeners();
    if (task) {
        co_await m_lib.downloadManager().remove(task->id);
    } else if (item.origin() == MediaOrigin::download && !target.isEmpty() && QFile::exists(target)) {
        co_await m_lib.downloadManager().remove(item.id());
    }
    if (!alive) co_return;
    co_await persistDownloads();
    if (!alive) co_return;
    co_await history.persistLocalMediaNow(local);
    if (!alive) co_return;
    co_await history.persistHistoryNow(kept);
    if (!alive) co_return;
    co_await history.tombstoneHistoryIds(ids, target.isEmpty() ? QStringList() : QStringList{target});
    if (!alive) co_return;
    if (watchlistShorter) {
        std::shared_ptr<LibraryStore> store = m_lib.storePtr();
        co_await store->saveWatchlist(watchlist);
        if (!alive) co_return;
    }
    m_lib.noteSyncableChange();
    m_lib.notifyListeners();
}

// ---- removal after watching ----

bool LibraryDownloads::hasNetworkConnectivity() const {
    return isOnline(m_lib.connectivity().currentLinks());
}

QString LibraryDownloads::removeScheduleKey(const std::optional<DownloadTask>& task,
                                            const MediaItem& item) const {
    if (task && !task->id.isEmpty()) return task->id;
    return item.id();
}

QCoro::Task<bool> LibraryDownloads::scheduleRemoveDownloadAfterWatch(MediaItem item) {
    if (m_disposed || !downloadSettings().removeAfterWatch() || m_removedAfterWatch.contains(item.id()))
        co_return false;
    const std::optional<DownloadTask> task = completedDownloadTaskFor(item);
    if (!task) co_return false;
    const QString key = removeScheduleKey(task, item);
    if (m_removedAfterWatch.contains(key) || m_removedAfterWatch.contains(task->item.id())) co_return false;
    m_removeAfterWatchTimers.remove(key);
    m_removeAfterWatchScheduled.insert(key, item);
    if (m_pendingRemoveAfterWatch.contains(key)) {
        dropPending(key);
        startPersistPending();
    }
    // One delay per key: scheduling again restarts it.
    std::shared_ptr<LoopTimer> timer =
        m_ctx.timers.newTimer([this, key] { m_lib.taskScope().start(runScheduledRemoveAfterWatch(key)); });
    timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(kRemoveAfterWatchDelay), false);
    m_removeAfterWatchTimers.insert(key, std::move(timer));
    co_return true;
}

QCoro::Task<> LibraryDownloads::runScheduledRemoveAfterWatch(QString key) {
    // The timer is still running this callback: it is kept until the next one fires.
    m_firedTimer = m_removeAfterWatchTimers.take(key);
    const std::optional<MediaItem> item =
        m_removeAfterWatchScheduled.contains(key)
            ? std::optional<MediaItem>(m_removeAfterWatchScheduled.take(key))
            : std::nullopt;
    if (!item || !downloadSettings().removeAfterWatch()) co_return;
    if (hasNetworkConnectivity())
        co_await maybeRemoveDownloadAfterWatch(*item);
    else
        queuePendingRemoveWhenOnline(key, *item);
}

QCoro::Task<bool> LibraryDownloads::maybeRemoveDownloadAfterWatch(MediaItem item) {
    if (m_disposed || !downloadSettings().removeAfterWatch() || m_removedAfterWatch.contains(item.id()))
        co_return false;
    const std::optional<DownloadTask> task = completedDownloadTaskFor(item);
    if (!hasNetworkConnectivity()) {
        queuePendingRemoveWhenOnline(removeScheduleKey(task, item), item);
        co_return false;
    }
    if (!task) co_return false;
    const LivenessToken alive = m_lib.livenessToken();
    const QString key = removeScheduleKey(task, item);
    m_removeAfterWatchTimers.remove(key);
    m_removeAfterWatchScheduled.remove(key);
    dropPending(key);
    startPersistPending();
    m_removedAfterWatch << item.id() << task->item.id() << key;
    co_await m_lib.downloadManager().remove(task->id);
    if (!alive) co_return false;
    // History and My List keep their rows; nothing is tombstoned.
    const QString localId = task->asLocalItem().id();
    QList<MediaItem> local;
    for (const MediaItem& row : m_lib.localMedia())
        if (row.id() != localId) local.append(row);
    m_lib.history().replaceLocalMediaForWrite(local);
    co_await persistDownloads();
    if (!alive) co_return false;
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveLocalMedia(std::move(local));
    if (!alive) co_return false;
    m_lib.notifyListeners();
    logI(u"downloads", u"removed after watching: " + task->id);
    co_return true;
}

void LibraryDownloads::queuePendingRemoveWhenOnline(const QString& key, const MediaItem& item) {
    if (m_disposed) return;
    if (!m_pendingRemoveAfterWatch.contains(key)) m_pendingOrder.append(key);
    m_pendingRemoveAfterWatch.insert(key, item);
    startPersistPending();
}

void LibraryDownloads::dropPending(const QString& key) {
    m_pendingRemoveAfterWatch.remove(key);
    m_pendingOrder.removeAll(key);
}

void LibraryDownloads::startPersistPending() {
    m_lib.taskScope().start(persistPendingRemoveAfterWatch());
}

QCoro::Task<> LibraryDownloads::persistPendingRemoveAfterWatch() {
    QList<MediaItem> items;
    for (const QString& key : std::as_const(m_pendingOrder))
        items.append(m_pendingRemoveAfterWatch.value(key));
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->savePendingRemoveAfterWatch(std::move(items));
}

void LibraryDownloads::restorePendingRemovals(QMap<QString, MediaItem> pending) {
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const MediaItem& item = it.value();
        const QString key = removeScheduleKey(completedDownloadTaskFor(item), item);
        if (!m_pendingRemoveAfterWatch.contains(key)) m_pendingOrder.append(key);
        m_pendingRemoveAfterWatch.insert(key, item);
    }
    m_lib.taskScope().start(flushPendingRemoveAfterWatch());
}

QCoro::Task<> LibraryDownloads::flushPendingRemoveAfterWatch() {
    if (m_disposed || m_pendingOrder.isEmpty()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    if (!downloadSettings().removeAfterWatch()) {
        m_pendingRemoveAfterWatch.clear();
        m_pendingOrder.clear();
    } else {
        if (!hasNetworkConnectivity()) co_return;
        const QStringList keys = m_pendingOrder;
        for (const QString& key : keys) {
            if (!hasNetworkConnectivity()) break;
            const std::optional<MediaItem> item =
                m_pendingRemoveAfterWatch.contains(key)
                    ? std::optional<MediaItem>(m_pendingRemoveAfterWatch.value(key))
                    : std::nullopt;
            if (!item) continue;
            const bool removed = co_await maybeRemoveDownloadAfterWatch(*item);
            if (!alive) co_return;
            // A removal that found no download any more is dropped too, but only while the
            // entry is still the one processed: one queued meanwhile stays for the next pass.
            if (!removed && completedDownloadTaskFor(*item)) continue;
            const auto held = m_pendingRemoveAfterWatch.constFind(key);
            if (held != m_pendingRemoveAfterWatch.cend() && &held->data() == &item->data()) dropPending(key);
        }
    }
    co_await persistPendingRemoveAfterWatch();
}

void LibraryDownloads::cancelScheduledRemoveDownload(const MediaItem& item) {
    QStringList keys{item.id()};
    if (const std::optional<DownloadTask> task = completedDownloadTaskFor(item))
        keys << removeScheduleKey(task, item) << task->item.id();
    if (item.id().startsWith(DownloadTask::kLocalIdPrefix))
        keys << item.id().mid(DownloadTask::kLocalIdPrefix.size());
    bool dropped = false;
    for (const QString& key : std::as_const(keys)) {
        m_removeAfterWatchTimers.remove(key);
        dropped = m_removeAfterWatchScheduled.remove(key) > 0 || dropped;
        if (m_pendingRemoveAfterWatch.contains(key)) {
            dropPending(key);
            dropped = true;
        }
        m_removedAfterWatch.remove(key);
    }
    if (dropped) startPersistPending();
}

} // namespace zelv
