/*
 * Finds the local file an item can play from, decides whether an address may be downloaded, and
 * deletes the files of a removed task; it also holds the process-wide network settings and the
 * manager that refuses new downloads. A playback lookup runs from offlinePlayPathFor into
 * localPlayPathOf, first for the item itself and then for its best task. Removal takes the task
 * out of the list, deletes its files and only then tells the listeners.
 */
#include "services/downloads/download_manager.h"

#include "ingest/playback/drm_detect.h"
#include "models/torrents/torrent_links.h"
#include "storage/stores/app_documents.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace zelv {

std::optional<QString> localPlayPathOf(const MediaItem& item) {
    if (item.origin() != MediaOrigin::download && item.kind() != MediaKind::local) return std::nullopt;
    const QString address = item.playUrl().trimmed();
    if (address.isEmpty() || looksLikeTorrentPlayUrl(address)) return std::nullopt;
    const QString lower = address.toLower();
    if (lower.startsWith(u"http://") || lower.startsWith(u"https://")) return std::nullopt;
    const QString path = lower.startsWith(u"file:") ? QUrl(address).toLocalFile() : address;
    if (path.isEmpty()) return std::nullopt;
    // The converted path serves only the existence test: the address goes back in its stored form,
    // so a "file:" address stays one.
    if (QFileInfo(path).isFile()) return address;
    // Stored before the app data folder moved: the file is found at its new place.
    const QString moved = AppDocuments::tryRelocateSync(path);
    if (moved != path && QFileInfo(moved).isFile()) return moved;
    return std::nullopt;
}

namespace {

// Built on first use, so it doesn't depend on the initialization order of other globals. current()
// hands out a reference to this object, so a caller that keeps it sees a later install().
DownloadNetworkSettings& networkSettings() {
    static DownloadNetworkSettings settings;
    return settings;
}

} // namespace

const DownloadNetworkSettings& DownloadNetworkSettings::current() {
    return networkSettings();
}

void DownloadNetworkSettings::install(DownloadNetworkSettings settings) {
    networkSettings() = settings;
}

void DownloadNetworkSettings::restoreDefaults() {
    networkSettings() = DownloadNetworkSettings();
}

bool DownloadManager::isEligible(const MediaItem& item, const QString& address) const {
    // The settings are read on each call, so an install() counts from the next check on.
    return isDownloadEligible(item, address, headersIndicateDrm(item.httpHeaders()),
                              DownloadNetworkSettings::current().allowLoopbackHosts);
}

QCoro::Task<> DownloadManager::remove(QString taskId) {
    Q_UNUSED(taskId);
    co_return;
}

// Nothing downloads without the manager: the caller reports the item as not queued.
QCoro::Task<DownloadTask> UnavailableDownloadManager::enqueue(MediaItem item, QString address) {
    Q_UNUSED(address);
    logW(u"downloads", u"not queued (downloading is not available in this build): " + item.id());
    throw ZelvError(QStringLiteral("Downloading is not available in this build"));
    // The co_return makes this function a coroutine, so the exception above is kept in the
    // returned task and thrown where the caller awaits it.
    co_return DownloadTask{};
}

void UnavailableDownloadManager::setListener(const void* owner, std::function<void()> listener) {
    // A second call of an owner replaces its listener.
    m_listeners.remove(owner);
    if (listener) m_listeners.add(owner, std::move(listener));
}

void UnavailableDownloadManager::removeListener(const void* owner) {
    m_listeners.remove(owner);
}

void UnavailableDownloadManager::notifyListeners() const {
    m_listeners.notify();
}

std::optional<QString> DownloadManager::offlinePlayPathFor(const MediaItem& item) const {
    if (std::optional<QString> own = localPlayPathOf(item)) return own;
    const std::optional<DownloadTask> task = bestTaskFor(tasks(), item, true);
    if (!task) return std::nullopt;
    // The task's item goes through the same tests as the item itself, so a task whose file has
    // vanished gives none.
    return localPlayPathOf(task->asLocalItem());
}

std::optional<MediaItem> DownloadManager::bestDownloadItemFor(const MediaItem& item) const {
    const std::optional<DownloadTask> task = bestTaskFor(tasks(), item);
    if (!task) return std::nullopt;
    return task->item;
}

void deleteDownloadFile(const DownloadTask& task, const QString& downloadsFolder) {
    // canonicalFilePath resolves symbolic links and "..", and gives an empty string for a path
    // that doesn't exist. Without an existing folder, under() is false for every path and nothing
    // is deleted.
    const QString folder =
        downloadsFolder.isEmpty() ? QString() : QFileInfo(downloadsFolder).canonicalFilePath();
    const auto under = [&](const QString& file) {
        // The added slash keeps siblings out: with the folder "/data/dl", the file
        // "/data/dl-old/a.mp4" isn't under it.
        return !file.isEmpty() && !folder.isEmpty() && file.startsWith(folder + u'/');
    };
    // An empty id would yield the bare names ".part" and "hls-", which point to no particular
    // task.
    if (!folder.isEmpty() && !task.id.isEmpty()) {
        const QString part = QFileInfo(QDir(folder).filePath(task.id + u".part")).canonicalFilePath();
        if (under(part)) QFile::remove(part);
        const QString segments = QFileInfo(QDir(folder).filePath(u"hls-" + task.id)).canonicalFilePath();
        if (under(segments) && !QDir(segments).removeRecursively())
            logW(u"downloads", u"could not delete the segments of " + task.id);
    }
    if (task.localPath.isEmpty()) return;
    const QString path =
        task.localPath.startsWith(u"file:") ? QUrl(task.localPath).toLocalFile() : task.localPath;
    const QString file = QFileInfo(path).canonicalFilePath();
    if (under(file)) {
        if (!QFile::remove(file)) logW(u"downloads", u"could not delete the file of " + task.id);
    } else if (!file.isEmpty()) {
        logW(u"downloads", u"kept a file outside the downloads folder: " + task.id);
    }
    // A delivered torrent's folder; a half fetched one stays for the next try.
    if (folder.isEmpty() || task.id.isEmpty()) return;
    const QString torrent = QFileInfo(QDir(folder).filePath(u"torrent-" + task.id)).canonicalFilePath();
    if (under(torrent) && QFileInfo(torrent).isDir() && !QDir(torrent).removeRecursively())
        logW(u"downloads", u"could not delete the torrent folder of " + task.id);
}

QCoro::Task<> UnavailableDownloadManager::remove(QString taskId) {
    const auto it =
        std::find_if(m_tasks.cbegin(), m_tasks.cend(), [&](const DownloadTask& t) { return t.id == taskId; });
    if (it == m_tasks.cend()) co_return;
    // The copy is needed because erase invalidates the iterator. The list is already shorter when
    // the listeners run, so one that reads tasks() no longer finds the task.
    const DownloadTask task = *it;
    m_tasks.erase(it);
    deleteDownloadFile(task, m_folder);
    notifyListeners();
}

} // namespace zelv
