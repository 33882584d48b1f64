/*
 * Turns download tasks into flat, display-ready rows and serves them to QML by role. rowOf does
 * the text work up front, so data only hands out a stored field. setRows then compares task ids
 * with the rows held and either reports changed data or resets the model, which decides whether a
 * view can keep its delegates.
 */
#include "ui/screens/browse/download_queue_model.h"

#include "models/downloads/catchup_air_date.h"

#include <cmath>

namespace zelv {

namespace {

// These are fixed identifiers, not translated text. DownloadsState::downloadAnyway looks for
// "queued" among the rows, so a changed spelling must be changed there too.
QString statusName(DownloadStatus status) {
    switch (status) {
    case DownloadStatus::queued:
        return QStringLiteral("queued");
    case DownloadStatus::downloading:
        return QStringLiteral("downloading");
    case DownloadStatus::paused:
        return QStringLiteral("paused");
    case DownloadStatus::completed:
        return QStringLiteral("completed");
    case DownloadStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

bool sameTasks(const QList<DownloadQueueRow>& a, const QList<DownloadQueueRow>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).taskId != b.at(i).taskId) return false;
    return true;
}

} // namespace

DownloadQueueRow DownloadQueueModel::rowOf(const DownloadTask& task, bool waitingForNetwork) {
    DownloadQueueRow row;
    row.taskId = task.id;
    row.title = task.item.title();
    row.status = statusName(task.status);
    row.progress = std::clamp(task.progress, 0.0, 1.0);
    row.canStartAnyway = waitingForNetwork && task.status == DownloadStatus::queued;
    QStringList parts;
    const auto add = [&parts](const QString& part) {
        if (!part.trimmed().isEmpty()) parts.append(part.trimmed());
    };
    add(task.detail);
    const QString subtitle = task.item.subtitle().value_or(QString()).trimmed();
    add(subtitle);
    const QString aired = catchupAirDateLabelOf(task.item).value_or(QString());
    // The date is left out when the subtitle already contains it, so it does not show twice.
    if (!aired.isEmpty() && !subtitle.contains(aired)) add(aired);
    add(row.status);
    // The percent uses the clamped value: a progress of 0.426 gives 43%, and 1.2 gives 100%.
    if (task.status == DownloadStatus::downloading)
        add(QString::number(std::lround(row.progress * 100)) + u'%');
    add(task.error);
    row.line = parts.join(u" \u00b7 ");
    return row;
}

void DownloadQueueModel::setRows(QList<DownloadQueueRow> rows) {
    if (sameTasks(m_rows, rows)) {
        m_rows = std::move(rows);
        // The rows are replaced first because views read them back on the signal. Two empty lists
        // also count as the same tasks, and then there is no index to report.
        if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    // Sent on every reset, even when only the order changed and the count did not.
    Q_EMIT countChanged();
}

int DownloadQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownloadQueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const DownloadQueueRow& row = m_rows.at(index.row());
    switch (role) {
    case TaskIdRole:
        return row.taskId;
    case TitleRole:
    case Qt::DisplayRole:
        return row.title;
    case LineRole:
        return row.line;
    case StatusRole:
        return row.status;
    case ProgressRole:
        return row.progress;
    case CanStartAnywayRole:
        return row.canStartAnyway;
    default:
        return {};
    }
}

QHash<int, QByteArray> DownloadQueueModel::roleNames() const {
    return {{TaskIdRole, "taskId"}, {TitleRole, "title"},       {LineRole, "line"},
            {StatusRole, "status"}, {ProgressRole, "progress"}, {CanStartAnywayRole, "canStartAnyway"}};
}

} // namespace zelv
