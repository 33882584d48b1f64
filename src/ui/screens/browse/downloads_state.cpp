/*
 * Gathers the download manager's tasks and the offline items into the two models and the summary
 * fields of the downloads page. refresh collects the queue and the texts in locals, fills the
 * models, stores the fields and then sends one listChanged for all of them. Retry, cancel and
 * download anyway act on the manager or the library's downloads and do not touch the models
 * themselves, so the page's fields change only with a later refresh.
 */
#include "ui/screens/browse/downloads_state.h"

#include "base/zelv_error.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "models/downloads/download_task.h"
#include "services/downloads/download_manager.h"
#include "ui/widgets/ui_localization.h"

#include <cmath>

namespace zelv {

DownloadsState::DownloadsState(QObject* parent)
    : LibraryPageState(parent), m_queue(std::make_unique<DownloadQueueModel>()),
      m_offline(std::make_unique<MediaItemListModel>()) {}

DownloadsState::~DownloadsState() = default;

QString DownloadsState::statusText(const AppLocalizations& l10n, const DownloadTask& task) {
    switch (task.status) {
    case DownloadStatus::queued:
        return l10n.queued();
    case DownloadStatus::downloading:
        // Zero progress shows the running text without a percent; 0.42 gives 42.
        return task.progress > 0 ? l10n.downloadingPercent(std::lround(task.progress * 100))
                                 : l10n.downloadingEllipsis();
    case DownloadStatus::paused:
        return l10n.download();
    case DownloadStatus::failed:
        return task.error.isEmpty() ? l10n.downloadFailed() : l10n.downloadFailedWithError(task.error);
    case DownloadStatus::completed:
        return l10n.downloaded();
    }
    return {};
}

void DownloadsState::refresh() {
    m_offline->setLibrary(m_library);
    QList<DownloadQueueRow> queue;
    QString status;
    QString heading;
    bool hasSeries = false;
    bool waiting = false;
    bool mayRemove = false;
    if (m_library) {
        const AppLocalizations& l10n = uiLocalization().catalogue();
        const DownloadManager& manager = m_library->downloadManager();
        const bool held = manager.waitingForWifi();
        for (const DownloadTask& task : manager.tasks()) {
            if (task.status == DownloadStatus::completed) continue;
            queue.append(DownloadQueueModel::rowOf(task, held));
            // True only when a queued row can be started: a held queue with nothing but paused
            // tasks leaves it false.
            waiting = waiting || queue.last().canStartAnyway;
        }
        // Set before the status and heading below, which read this model's count.
        m_offline->setItems(m_library->downloads().offlineLibraryItems());
        hasSeries = !m_library->downloads().downloadedSeriesItems().isEmpty();
        mayRemove = m_library->downloads().downloadSettings().removeAfterWatch();
        const int active = manager.activeCount();
        // The first match wins: waiting for Wi-Fi hides the active count, and the offline count
        // shows only when nothing is active.
        if (held)
            status = l10n.downloadsWaitingWifi();
        else if (active > 0)
            status = l10n.downloadsActiveCount(active);
        else if (m_offline->count() > 0)
            status = l10n.nAvailableOffline(m_offline->count());
        else
            status = l10n.offlineCopiesAndQueue();
        heading = queue.isEmpty() ? l10n.availableOffline() : l10n.nAvailableOffline(m_offline->count());
    } else {
        m_offline->setItems({});
    }
    m_queue->setRows(std::move(queue));
    m_statusLine = std::move(status);
    m_offlineHeading = std::move(heading);
    m_hasSeries = hasSeries;
    m_waitingForWifi = waiting;
    m_mayRemoveAfterWatch = mayRemove;
    // Sent after the models and fields are set, since QML then reads the properties again and
    // empty() counts both models.
    Q_EMIT listChanged();
}

void DownloadsState::downloadAnyway(const QString& taskId) {
    if (!m_library) return;
    QString id = taskId;
    // Takes the first queued row in list order; if none is queued, the id stays empty and nothing
    // is started.
    if (id.isEmpty())
        for (const DownloadQueueRow& row : m_queue->rows())
            if (row.status == u"queued") {
                id = row.taskId;
                break;
            }
    if (!id.isEmpty()) m_library->downloadManager().downloadAnyway(id);
}

void DownloadsState::retry(const QString& taskId) {
    if (!m_library) return;
    const std::optional<DownloadTask> task = [&]() -> std::optional<DownloadTask> {
        for (const DownloadTask& t : m_library->downloadManager().tasks())
            if (t.id == taskId) return t;
        return std::nullopt;
    }();
    if (!task) return;
    LibraryDownloads& downloads = m_library->downloads();
    const QString refused = uiLocalization().catalogue().downloadNotAvailable();
    // The coroutine lambda captures nothing: captures would live in the temporary lambda, gone
    // once this statement ends, while parameters are kept in the coroutine frame. d is a
    // reference, so the downloads object must outlive the coroutine.
    run(
        [](LibraryDownloads& d, MediaItem item, QString message) -> QCoro::Task<> {
            // A false result becomes an exception carrying the text fetched above, so a refusal
            // ends the coroutine as a failure.
            if (!co_await d.enqueueDownload(std::move(item))) throw ZelvError(message);
        }(downloads, task->item, refused),
        QStringLiteral("retry download"));
}

void DownloadsState::cancel(const QString& taskId) {
    if (!m_library) return;
    run(m_library->downloadManager().remove(taskId), QStringLiteral("cancel download"));
}

} // namespace zelv
