#pragma once

// "/downloads": the download queue (every task not finished, newest first, with its status,
// progress, and Retry or Cancel), the offline copies below it, and the status line of the
// downloads icon (active count, waiting for Wi-Fi). Retry queues the failed item again.

#include "ui/models/media_item_list_model.h"
#include "ui/screens/browse/library_page_state.h"

#include <QVariantList>

#include <memory>

namespace zelv {

class AppLocalizations;
struct DownloadTask;

class DownloadsState : public zelv::LibraryPageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList queue READ queue NOTIFY listChanged)
    Q_PROPERTY(zelv::MediaItemListModel* offline READ offline CONSTANT)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY listChanged)
    Q_PROPERTY(bool hasSeries READ hasSeries NOTIFY listChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY listChanged)

public:
    explicit DownloadsState(QObject* parent = nullptr);
    ~DownloadsState() override;

    // A queue row's status: "Queued", "Downloading 42%", "Download failed — HTTP 404", "Paused".
    static QString statusText(const AppLocalizations& l10n, const DownloadTask& task);

    QVariantList queue() const { return m_queue; }
    MediaItemListModel* offline() const { return m_offline.get(); }
    QString statusLine() const { return m_statusLine; }
    bool hasSeries() const { return m_hasSeries; }
    bool empty() const { return m_queue.isEmpty() && m_offline->count() == 0; }

    Q_INVOKABLE void retry(const QString& taskId);
    Q_INVOKABLE void cancel(const QString& taskId);

Q_SIGNALS:
    void listChanged();

private:
    void refresh() override;

    QVariantList m_queue;
    std::unique_ptr<MediaItemListModel> m_offline;
    QString m_statusLine;
    bool m_hasSeries = false;
};

} // namespace zelv
