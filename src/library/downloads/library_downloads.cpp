/*
 * Queues downloads, mirrors finished ones into the library, keeps notifications in step and
 * deletes downloads after they were watched. The download manager holds the tasks;
 * onDownloadsChanged reacts to its changes and compares hashes of task ids and statuses to tell
 * real changes from mere progress. Single items, episode lists and download-ahead meet in
 * enqueueDownload. Removal after watching goes through a delay timer and, when offline, a stored
 * pending list that flushPendingRemoveAfterWatch works off. The longer coroutines test a liveness
 * token after a co_await before touching members again, as the library may be gone by then.
 */
#include "library/downloads/library_downloads.h"

#include "base/language_subtags.h"
#include "base/log_hook.h"
#include "foundation/async/timer_source.h"
#include "foundation/host/desktop_ui.h"
#include "foundation/network/network_connectivity.h"
#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_theme.h"
#include "models/downloads/episode_choice.h"
#include "models/torrents/torrent_links.h"
#include "services/app_services/epg_reminder_service.h"
#include "services/downloads/download_manager.h"
#include "services/downloads/download_notification_service.h"
#include "storage/stores/library_store.h"

#include <QFile>

namespace zelv {

LibraryDownloads::LibraryDownloads(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

DownloadNotificationService& LibraryDownloads::notifications() {
    // Made at the first use: the reminder service's notifier is set up after the themes.
    if (!m_notifications)
        m_notifications = std::make_unique<DownloadNotificationService>(m_lib.reminders().sharedNotifier());
    return *m_notifications;
}

LibraryDownloads::~LibraryDownloads() = default;

void LibraryDownloads::dispose() {
    // The running delays are dropped; the stored pending list stays for the next start.
    m_disposed = true;
    m_progressNotifyTimer.reset();
    m_removeAfterWatchTimers.clear();
    m_removeAfterWatchScheduled.clear();
    m_pendingRemoveAfterWatch.clear();
    m_pendingOrder.clear();
}

// ---- restored downloads ----

void LibraryDownloads::restoreCompletedDownloads(QList<MediaItem> items) {
    m_lib.downloadManager().restoreCompletedTasks(std::move(items));
    // Takes the restored set as the baseline, so that a later change signal with the same ids and
    // statuses does not save the list again.
    m_completedSignature = completedSignature();
}

// Despite the name, this covers tasks in every status, not just completed ones. It hashes id and
// status in the manager's order and leaves progress out: a task going from queued to completed
// changes the value, one going from 10 to 20 percent does not.
std::size_t LibraryDownloads::completedSignature() const {
    std::size_t seed = 0;
    for (const DownloadTask& task : m_lib.downloadManager().tasks())
        seed = qHashMulti(seed, task.id, int(task.status));
    return seed;
}

QCoro::Task<> LibraryDownloads::persistDownloads() {
    // Until the stored downloads have been loaded, the manager's list may be incomplete, and
    // saving it would overwrite the stored one.
    if (!m_downloadsLoaded) co_return;
    // The local shared pointer keeps the store alive through the write even if the library goes
    // away meanwhile.
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveDownloads(m_lib.downloadManager().completedItems());
}

void LibraryDownloads::setDownloadsWifiOnly(bool wifiOnly) {
    m_wifiOnly = wifiOnly;
    m_lib.downloadManager().setWifiOnly(wifiOnly);
}

void LibraryDownloads::onDownloadsChanged() {
    if (m_disposed) return;
    const std::size_t completed = completedSignature();
    // Progress alone changes nothing stored: only a changed set of tasks or statuses is saved.
    if (completed != m_completedSignature) {
        m_completedSignature = completed;
        m_lib.taskScope().start(syncCompletedDownloadsToLibrary());
        m_lib.taskScope().start(persistDownloads());
    }
    std::size_t signature = 0;
    for (const DownloadTask& task : m_lib.downloadManager().tasks()) {
        signature = qHashMulti(signature, task.id, int(task.status));
        // Active tasks are noted right away, not in the delayed notification pass, so a download
        // that starts and ends within that delay can still be reported as active.
        if (isActiveDownload(task.status)) notifications().noteActive(task.id);
    }
    m_lib.taskScope().start(syncDownloadNotifications());
    Q_EMIT downloadsChanged();
    if (signature != m_downloadsSignature) {
        // Added, removed or a new status: shown at once, past the quiet gate.
        m_downloadsSignature = signature;
        m_lib.notifyPierceQuiet();
        return;
    }
    // Progress changes share one timer: the first starts it, those that come while it runs add
    // nothing, and its firing makes listeners read the latest state. A burst of progress thus
    // costs one notice per kProgressNotifyDelay.
    if (m_progressNotifyTimer && m_progressNotifyTimer->isActive()) return;
    if (!m_progressNotifyTimer)
        m_progressNotifyTimer = m_ctx.timers.newTimer([this] {
            if (!m_disposed) m_lib.notifyListeners();
        });
    m_progressNotifyTimer->start(kProgressNotifyDelay, false);
}

// Adds finished downloads that the local media list lacks, new ones in front. Ids go into the
// known set as they are added, so two completed items with one id yield one row. With rows a, b
// and completed b, c, c the list becomes c, a, b.
QCoro::Task<> LibraryDownloads::syncCompletedDownloadsToLibrary() {
    if (!m_downloadsLoaded || m_disposed) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    QSet<QString> known;
    for (const MediaItem& row : m_lib.localMedia())
        known.insert(row.id());
    QList<MediaItem> added;
    for (const MediaItem& item : m_lib.downloadManager().completedItems())
        if (!known.contains(item.id())) {
            known.insert(item.id());
            added.append(item);
        }
    if (added.isEmpty()) co_return;
    QList<MediaItem> local = added + m_lib.localMedia();
    m_lib.history().replaceLocalMediaForWrite(local);
    m_lib.notifyListeners();
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveLocalMedia(std::move(local));
    if (!alive) co_return;
}

QCoro::Task<> LibraryDownloads::syncDownloadNotifications() {
    // One pass loop at a time; a change meanwhile asks for one more pass.
    if (m_notificationsSyncing) {
        m_notificationsDirty = true;
        co_return;
    }
    m_notificationsSyncing = true;
    m_notificationsDirty = true;
    const LivenessToken alive = m_lib.livenessToken();
    while (m_notificationsDirty && !m_disposed) {
        // Cleared before the wait, not after: a change that arrives during the delay or the sync
        // sets it again and so gets another pass. Ten changes during one pass cost a single
        // further pass.
        m_notificationsDirty = false;
        co_await m_ctx.timers.sleep(kNotificationPassDelay);
        if (!alive || m_disposed) co_return;
        // The device's language, as the system's own notifications speak it.
        const CatalogLocale& locale = m_lib.vod().locale();
        const QString device = languages::currentLanguageCode(
            locale.platformLanguageCode ? locale.platformLanguageCode().trimmed() : QString());
        const AppLocalizations& l10n =
            appLocalizationsForEffectiveLanguage(device.isEmpty() ? QStringLiteral("en") : device);
        DownloadNotificationMessages messages{
            .queued = l10n.waitingEllipsis(),
            .complete = l10n.downloadComplete(),
            .downloadingPercent = [&l10n](int percent) { return l10n.downloadingPercent(percent); },
            .downloadingEllipsis = l10n.downloadingEllipsis(),
            .failedWithError = [&l10n](const QString& error) { return l10n.downloadFailedWithError(error); },
            .failed = l10n.downloadFailed(),
        };
        try {
            co_await notifications().sync(m_lib.downloadManager(), std::move(messages));
        } catch (const std::exception& e) {
            if (!alive) co_return;
            logW(u"downloads", u"Download notification sync failed: " + errorText(e));
            // A failed sync ends the loop but still reaches the reset below, so the next change
            // can start a new one. Returning here would leave the syncing flag set and block
            // further passes.
            break;
        }
        if (!alive) co_return;
    }
    m_notificationsSyncing = false;
}

// ---- queueing ----

QString LibraryDownloads::seriesKey(const MediaItem& series) {
    // The key identifies a series in the known episode ids and the offline lists. Changing the
    // order of the ids would detach the stored episode ids from their series, and old episodes
    // would be compared with an empty list.
    if (series.streamId()) return *series.streamId();
    if (series.seriesId()) return *series.seriesId();
    return series.id();
}

QCoro::Task<bool> LibraryDownloads::enqueueDownload(MediaItem item) {
    if (m_disposed) co_return false;
    const LivenessToken alive = m_lib.livenessToken();
    try {
        QString address = item.playUrl().trimmed();
        // Server items are resolved anew even when they carry an address. If the lookup yields
        // nothing or blanks, the address they had stays in use, and the eligibility check below
        // decides on it, empty or not.
        if (address.isEmpty() || item.serverItemId()) {
            const std::optional<QString> resolved = co_await m_lib.sources().resolveServerStreamUrl(item);
            if (!alive) co_return false;
            if (resolved && !resolved->trimmed().isEmpty()) address = resolved->trimmed();
        } else if (item.origin() == MediaOrigin::iptvXtream) {
            address = m_lib.sources().resolveXtreamStreamUrl(item);
        }
        DownloadManager& manager = m_lib.downloadManager();
        if (!manager.isEligible(item, address)) {
            logI(u"downloads", u"not downloadable: " + item.id());
            co_return false;
        }
        // The resolved address is tested as well as the origin, since an item of another origin
        // can still resolve to a torrent link. A false answer to the prompt stops here, before
        // permissions are requested or the item is queued.
        if (item.origin() == MediaOrigin::torrent || looksLikeTorrentPlayUrl(address)) {
            const bool goOn = co_await m_lib.sources().maybePromptTorrentVpnTip();
            if (!alive || !goOn) co_return false;
        }
        notifications().requestPermissionsIfNeeded();
        co_await manager.enqueue(std::move(item), std::move(address));
        if (!alive) co_return false;
        co_await persistDownloads();
        co_return true;
    } catch (const std::exception& e) {
        logW(u"downloads", u"not queued: " + errorText(e));
    }
    co_return false;
}

void LibraryDownloads::pauseDownload(const QString& taskId) {
    if (!m_disposed) m_lib.downloadManager().pause(taskId);
}

// Works through the episodes one after another and returns how many were newly queued. Of five
// episodes, where two have finished tasks and one has no address, the result is 2 if
// enqueueDownload accepts the rest. If the library goes away meanwhile, the count so far is
// returned.
QCoro::Task<int> LibraryDownloads::enqueueEpisodeDownloads(MediaItem series, QList<SeriesEpisode> episodes) {
    const LivenessToken alive = m_lib.livenessToken();
    int count = 0;
    for (const SeriesEpisode& episode : std::as_const(episodes)) {
        std::optional<MediaItem> item =
            co_await m_lib.details().episodes().ensureEpisodePlayable(episode, series);
        if (!alive) co_return count;
        if (!item) item = m_lib.details().episodes().episodeMediaItem(episode, series);
        if (!item || item->playUrl().trimmed().isEmpty()) continue;
        const std::optional<DownloadTask> task = m_lib.downloadManager().taskForItemId(item->id());
        // Failed tasks are queued again; tasks in other states, running or finished, are left
        // alone.
        if (task && task->status != DownloadStatus::failed) continue;
        if (co_await enqueueDownload(*item)) ++count;
        if (!alive) co_return count;
    }
    co_return count;
}

QCoro::Task<int> LibraryDownloads::enqueueDownloadEntireSeries(MediaItem series, SeriesInfo info) {
    co_return co_await enqueueEpisodeDownloads(std::move(series), EpisodeNavigation::flattenedEpisodes(info));
}

QCoro::Task<int> LibraryDownloads::enqueueDownloadRemainingInSeason(MediaItem series, SeriesInfo info,
                                                                    int64_t season,
                                                                    std::optional<int64_t> fromEpisodeNum) {
    co_return co_await enqueueEpisodeDownloads(std::move(series),
                                               remainingInSeason(fromEpisodeNum, info, season));
}

QCoro::Task<int> LibraryDownloads::enqueueDownloadNext(MediaItem series, SeriesEpisode episode,
                                                       SeriesInfo info, std::optional<int> count) {
    const int n = count ? *count : int(downloadSettings().aheadCountClamped());
    if (n <= 0) co_return 0;
    const QList<SeriesEpisode> next = EpisodeNavigation::episodesAfter(
        EpisodeNavigation::flattenedEpisodes(info), episode.seasonNumber(), episode.episodeNumber(), n);
    if (next.isEmpty()) co_return 0;
    co_return co_await enqueueEpisodeDownloads(std::move(series), next);
}

QCoro::Task<int> LibraryDownloads::enqueueDownloadAhead(MediaItem item) {
    if (m_disposed || !downloadSettings().downloadAheadWhileWatching() || !item.isEpisode()) co_return 0;
    // Tested and inserted before the first co_await, so two overlapping calls for one episode
    // cannot both go on.
    if (m_downloadAheadStarted.contains(item.id())) co_return 0;
    // Once per episode, whatever comes of it.
    m_downloadAheadStarted.insert(item.id());
    const LivenessToken alive = m_lib.livenessToken();
    try {
        const std::optional<MediaItem> series = m_lib.details().navigation().seriesForEpisode(item);
        if (!series) co_return 0;
        SeriesInfo info = co_await m_lib.details().series().loadSeriesInfo(*series);
        // Both numbers are dereferenced below, and without them there is no position to count on
        // from. When loadSeriesInfo finds nothing it throws, which the catch turns into 0.
        if (!alive || !item.seasonNumber() || !item.episodeNumber()) co_return 0;
        // A minimal episode is enough: enqueueDownloadNext reads the season and episode number
        // from it to find the position, and nothing else.
        const SeriesEpisode watched(SeriesEpisode::Data{
            .id = item.streamId() ? *item.streamId() : item.id(),
            .episodeNumber = *item.episodeNumber(),
            .seasonNumber = *item.seasonNumber(),
            .title = item.title(),
        });
        co_return co_await enqueueDownloadNext(*series, watched, std::move(info),
                                               int(downloadSettings().aheadCountClamped()));
    } catch (const std::exception& e) {
        logW(u"downloads", u"download ahead failed: " + errorText(e));
    }
    co_return 0;
}

QCoro::Task<int> LibraryDownloads::refreshWatchlistSeriesDownloads(QString sourceId) {
    const LivenessToken alive = m_lib.livenessToken();
    // The stored ids and the settings come with the deferred start-up: written before it, they
    // would replace the stored baseline with a first look.
    co_await m_lib.startup().bootstrapDeferredFinished();
    if (!alive || m_disposed) co_return 0;
    QList<MediaItem> shows;
    for (const MediaItem& row : m_lib.watchlist())
        if (row.kind() == MediaKind::series && row.sourceId() && *row.sourceId() == sourceId)
            shows.append(row);
    int total = 0;
    for (const MediaItem& series : std::as_const(shows)) {
        try {
            const SeriesInfo info = co_await m_lib.details().series().loadSeriesInfo(series);
            if (!alive) co_return total;
            const QList<SeriesEpisode> episodes = EpisodeNavigation::flattenedEpisodes(info);
            QStringList current;
            for (const SeriesEpisode& e : episodes)
                current.append(e.id());
            const QString key = seriesKey(series);
            // The map is read, changed and put back without a co_await in between, so an update to
            // another series' entry cannot get lost.
            QMap<QString, QStringList> known = m_lib.startup().sectionState().knownEpisodeIds;
            const QStringList fresh = newEpisodeIds(current, known.value(key));
            known.insert(key, current);
            m_lib.startup().sectionState().knownEpisodeIds = known;
            std::shared_ptr<LibraryStore> store = m_lib.storePtr();
            // Saved before the queueing, and also while the setting is off. Episodes seen now are
            // part of the baseline on the next run: with known 1, 2 and current 1, 2, 3, episode 3
            // counts as new this once, even if its download fails.
            co_await store->saveKnownEpisodeIds(std::move(known));
            if (!alive) co_return total;
            if (!downloadSettings().downloadNewOnUpdate() || fresh.isEmpty()) continue;
            QHash<QString, SeriesEpisode> byId;
            for (const SeriesEpisode& e : episodes)
                byId.insert(e.id(), e);
            QList<SeriesEpisode> queue;
            for (const QString& id : fresh)
                if (const auto it = byId.constFind(id); it != byId.cend()) queue.append(*it);
            total += co_await enqueueEpisodeDownloads(series, queue);
            if (!alive) co_return total;
        } catch (const std::exception& e) {
            // The try sits inside the loop, so a series that fails to load does not keep the rest
            // from being checked.
            logW(u"downloads", u"new episodes of " + series.id() + u" not checked: " + errorText(e));
        }
    }
    co_return total;
}

const DownloadSettings& LibraryDownloads::downloadSettings() const {
    return m_lib.startup().sectionState().downloadSettings;
}

QCoro::Task<> LibraryDownloads::saveDownloadSettings(DownloadSettings settings) {
    m_lib.startup().sectionState().downloadSettings = settings;
    // On desktop the limit is switched off for the running manager, while the stored settings keep
    // the value that was passed in.
    setDownloadsWifiOnly(DesktopUi::enabled() ? false : settings.wifiOnly());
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
    const DownloadManager& manager = m_lib.downloadManager();
    if (std::optional<DownloadTask> task = manager.taskForItemId(item.id())) return task;
    return bestTaskFor(manager.tasks(), item);
}

std::optional<DownloadTask> LibraryDownloads::completedDownloadTaskFor(const MediaItem& item) const {
    const QList<DownloadTask> tasks = m_lib.downloadManager().tasks();
    if (std::optional<DownloadTask> task = bestTaskFor(tasks, item, true)) return task;
    // The id of a local copy is the prefix plus the task id. With the prefix cut off, the rest is
    // compared with the task ids, so the prefix followed by t7 finds task t7, provided that task
    // is completed.
    if (item.id().startsWith(DownloadTask::kLocalIdPrefix)) {
        const QString id = item.id().mid(DownloadTask::kLocalIdPrefix.size());
        for (const DownloadTask& task : tasks)
            if (task.id == id && task.status == DownloadStatus::completed) return task;
    }
    return std::nullopt;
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

// Either number or a non-blank series id is enough to make an item an episode. A series id of
// spaces does not count, and a series itself is excluded.
bool isOfflineEpisode(const MediaItem& item) {
    return item.kind() != MediaKind::series &&
           (item.seasonNumber() || item.episodeNumber() || !nonBlank(item.seriesId()).isEmpty());
}

} // namespace

// Builds one entry per seriesKey, in the order in which the first downloaded episode of each
// series turns up; three episodes of one show give one entry. Episodes without a shell are left to
// offlineItemsOutsideSeries.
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

QList<MediaItem> LibraryDownloads::offlineItemsOutsideSeries() {
    QList<MediaItem> out;
    for (const MediaItem& item : offlineLibraryItems())
        if (!isOfflineEpisode(item) || !m_lib.details().navigation().seriesShellForEpisode(item))
            out.append(item);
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

// Takes the item out of local media, history and watchlist in memory first, then removes the
// download and writes the lists. The task is looked up before its removal, because afterwards its
// ids could no longer be found for the tombstones.
QCoro::Task<> LibraryDownloads::removeOfflineLibraryItem(MediaItem item) {
    const LivenessToken alive = m_lib.livenessToken();
    cancelScheduledRemoveDownload(item);
    HistoryTheme& history = m_lib.history();
    const QString target = item.playUrl().trimmed();
    const auto sameStream = [&](const MediaItem& row) {
        if (row.id() == item.id()) return true;
        // Rows with other ids count as the same when their origin is keyed by address and the
        // trimmed addresses are equal. Without the empty test, an item with no address would match
        // such rows that have none either.
        return HistoryTheme::isUrlKeyedOrigin(row.origin()) && !target.isEmpty() &&
               row.playUrl().trimmed() == target;
    };
    const std::optional<DownloadTask> task = completedDownloadTaskFor(item);
    QStringList ids{item.id()};
    // The same video can be recorded under the local copy's id and under the id it was queued
    // with. Both are tombstoned, along with the ids of the matching history rows.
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
    // Without a task, a download item is still passed to the manager by its own id, provided a
    // file exists at its address.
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
    // The task id comes first, so the original item and its local copy share one timer and one
    // pending entry.
    if (task && !task->id.isEmpty()) return task->id;
    return item.id();
}

QCoro::Task<bool> LibraryDownloads::scheduleRemoveDownloadAfterWatch(MediaItem item) {
    if (m_disposed || !downloadSettings().removeAfterWatch() || m_removedAfterWatch.contains(item.id()))
        co_return false;
    const std::optional<DownloadTask> task = completedDownloadTaskFor(item);
    if (!task) co_return false;
    const QString key = removeScheduleKey(task, item);
    // An earlier removal may have been recorded under another id than this item's, so the task's
    // key and the queued item's id are checked too.
    if (m_removedAfterWatch.contains(key) || m_removedAfterWatch.contains(task->item.id())) co_return false;
    m_removeAfterWatchTimers.remove(key);
    m_removeAfterWatchScheduled.insert(key, item);
    // The new delay replaces a removal that was waiting for the network. Left in the list, it
    // could be flushed and delete the download before the delay is over.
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
    // The setting is read again, as it may have been switched off during the delay.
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
    // Offline, the item is queued even if no task was found; the key is then the item's id. An
    // online flush drops the entry if there is still no download.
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
    // Recorded before the co_await, under the ids the same video may come back with, so a second
    // call during the removal returns false.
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
    // A key that is already waiting keeps its place while its item is replaced. The map and the
    // order list have to hold the same keys: one found in the order alone would be saved as a
    // default item.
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
    // The list is built before the co_await. QCoro runs a coroutine at once up to its first
    // suspension, so what gets written is the state at the time of the call.
    QList<MediaItem> items;
    for (const QString& key : std::as_const(m_pendingOrder))
        items.append(m_pendingRemoveAfterWatch.value(key));
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->savePendingRemoveAfterWatch(std::move(items));
}

void LibraryDownloads::restorePendingRemovals(QMap<QString, MediaItem> pending) {
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const MediaItem& item = it.value();
        // Keys are worked out again from the current tasks. Finished downloads have to be restored
        // before this: without its task an item falls back to its own id, and an online flush
        // would drop the entry without deleting the download.
        const QString key = removeScheduleKey(completedDownloadTaskFor(item), item);
        if (!m_pendingRemoveAfterWatch.contains(key)) m_pendingOrder.append(key);
        m_pendingRemoveAfterWatch.insert(key, item);
    }
    m_lib.taskScope().start(flushPendingRemoveAfterWatch());
}

QCoro::Task<> LibraryDownloads::flushPendingRemoveAfterWatch() {
    if (m_disposed || m_pendingOrder.isEmpty()) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    // Switching the setting off cancels the waiting removals; the empty list is then written at
    // the end.
    if (!downloadSettings().removeAfterWatch()) {
        m_pendingRemoveAfterWatch.clear();
        m_pendingOrder.clear();
    } else {
        if (!hasNetworkConnectivity()) co_return;
        // A copy, because dropPending and newly queued removals change m_pendingOrder while the
        // loop is suspended. Keys that vanish meanwhile are skipped below.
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
            // Compares the address of the data, not the ids: an item queued again under the same
            // key has to count as a new entry.
            if (held != m_pendingRemoveAfterWatch.cend() && &held->data() == &item->data()) dropPending(key);
        }
    }
    co_await persistPendingRemoveAfterWatch();
}

void LibraryDownloads::cancelScheduledRemoveDownload(const MediaItem& item) {
    // Timers, pending entries and the removed set may hold the item under different ids, so the
    // possible forms are gathered: its own id, the task's key, the queued item's id and the id
    // without the local prefix.
    QStringList keys{item.id()};
    if (const std::optional<DownloadTask> task = completedDownloadTaskFor(item))
        keys << removeScheduleKey(task, item) << task->item.id();
    if (item.id().startsWith(DownloadTask::kLocalIdPrefix))
        keys << item.id().mid(DownloadTask::kLocalIdPrefix.size());
    bool dropped = false;
    for (const QString& key : std::as_const(keys)) {
        m_removeAfterWatchTimers.remove(key);
        // The call to remove stands left of the ||, so it runs even when dropped is already true.
        // The other way round, short-circuiting would leave later keys in the map.
        dropped = m_removeAfterWatchScheduled.remove(key) > 0 || dropped;
        if (m_pendingRemoveAfterWatch.contains(key)) {
            dropPending(key);
            dropped = true;
        }
        // Forgetting the key lets the item be scheduled again if it is downloaded and watched once
        // more.
        m_removedAfterWatch.remove(key);
    }
    if (dropped) startPersistPending();
}

} // namespace zelv
