#pragma once

// The rows of the download queue: every task not finished, in the manager's order, each with
// what its row shows (title, the line under it, the status and its glyph, progress, whether it
// may start on any network now).

#include "models/downloads/download_task.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace zelv {

struct DownloadQueueRow {
    QString taskId{};
    QString title{};
    // The status line, the subtitle, the air date, the status, the percent while running and
    // the failure, joined with " · ".
    QString line{};
    // queued, downloading, paused or failed.
    QString status{};
    double progress = 0;
    // Queued while the Wi-Fi rule holds the queue: "Download anyway" is offered.
    bool canStartAnyway = false;
};

class DownloadQueueModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The downloads page owns its queue.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TaskIdRole = Qt::UserRole + 1,
        TitleRole,
        LineRole,
        StatusRole,
        ProgressRole,
        CanStartAnywayRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    // The queue's row of a task.
    static DownloadQueueRow rowOf(const DownloadTask& task, bool waitingForNetwork);
    // Rows of the same tasks in the same order change in place; any other change resets.
    void setRows(QList<DownloadQueueRow> rows);
    const QList<DownloadQueueRow>& rows() const { return m_rows; }

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<DownloadQueueRow> m_rows;
};

} // namespace zelv
