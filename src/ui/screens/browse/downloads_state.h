#pragma once

// "/downloads": the download queue (every task not finished, newest first, with its status,
// progress, and Retry or Cancel), the Wi-Fi wait and its "Download anyway", the offline copies
// below it, and the status line of the downloads icon (active count, waiting for Wi-Fi). Retry
// queues the failed item again.

#include "ui/models/media_item_list_model.h"
#include "ui/screens/browse/download_queue_model.h"
#include "ui/screens/browse/library_page_state.h"

#include <memory>

namespace zelv {

class AppLocalizations;
struct DownloadTask;

class DownloadsState : public zelv::LibraryPageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelv::DownloadQueueModel* queue READ queue CONSTANT)
    Q_PROPERTY(zelv::MediaItemListModel* offline READ offline CONSTANT)
    Q_PROPERTY(bool waitingForWifi READ waitingForWifi NOTIFY listChanged)
    Q_PROPERTY(QString offlineHeading READ offlineHeading NOTIFY listChanged)
    Q_PROPERTY(bool mayRemoveAfterWatch READ mayRemoveAfterWatch NOTIFY listChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY listChanged)
    Q_PROPERTY(bool hasSeries READ hasSeries NOTIFY listChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY listChanged)

public:
    explicit DownloadsState(QObject* parent = nullptr);
    ~DownloadsState() override;

    // A queue row's status: "Queued", "Downloading 42%", "Download failed — HTTP 404", "Paused".
    static QString statusText(const AppLocalizations& l10n, const DownloadTask& task);

    DownloadQueueModel* queue() const { return m_queue.get(); }
    MediaItemListModel* offline() const { return m_offline.get(); }
    QString statusLine() const { return m_statusLine; }
    bool hasSeries() const { return m_hasSeries; }
    bool empty() const { return m_queue->count() == 0 && m_offline->count() == 0; }
    // The manager holds a queued task back for want of Wi-Fi.
    bool waitingForWifi() const { return m_waitingForWifi; }
    // "Available offline", or "2 available offline" under a queue.
    QString offlineHeading() const { return m_offlineHeading; }
    bool mayRemoveAfterWatch() const { return m_mayRemoveAfterWatch; }

    Q_INVOKABLE void retry(const QString& taskId);
    Q_INVOKABLE void cancel(const QString& taskId);
    // The task starts on whatever network there is; without an id, the first queued one.
    Q_INVOKABLE void downloadAnyway(const QString& taskId = {});

Q_SIGNALS:
    void listChanged();

private:
    void refresh() override;

    std::unique_ptr<DownloadQueueModel> m_queue;
    std::unique_ptr<MediaItemListModel> m_offline;
    QString m_statusLine;
    QString m_offlineHeading;
    bool m_hasSeries = false;
    bool m_waitingForWifi = false;
    bool m_mayRemoveAfterWatch = false;
};

} // namespace zelv
