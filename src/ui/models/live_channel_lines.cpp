/*
 * Presents a flat list as lines of several columns, telling views only how many lines there are.
 * LiveChannelLineRows computes the line count from m_held, its own record of the source's length,
 * which moves only inside its reset or insert notifications. LiveChannelLines wraps it for QML and
 * passes its count signal on.
 */
#include "ui/models/live_channel_lines.h"

#include "ui/models/live_channel_list_model.h"

#include <algorithm>

namespace zelv {

LiveChannelLineRows::LiveChannelLineRows(QObject* parent) : QAbstractListModel(parent) {}

void LiveChannelLineRows::setRows(QAbstractItemModel* rows) {
    if (rows == m_source) return;
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_source = rows;
    if (rows) {
        // dataChanged is left out on purpose: lines carry no data, and changed values do not alter
        // their number.
        m_connections << connect(rows, &QAbstractItemModel::modelReset, this, &LiveChannelLineRows::reset)
                      << connect(rows, &QAbstractItemModel::rowsInserted, this,
                                 &LiveChannelLineRows::sourceRowsInserted)
                      << connect(rows, &QAbstractItemModel::rowsRemoved, this, &LiveChannelLineRows::reset)
                      << connect(rows, &QAbstractItemModel::rowsMoved, this, &LiveChannelLineRows::reset)
                      << connect(rows, &QAbstractItemModel::layoutChanged, this, &LiveChannelLineRows::reset);
    }
    reset();
}

void LiveChannelLineRows::setColumns(int columns) {
    // linesOf divides by the column count, so it must never be below 1.
    columns = std::max(1, columns);
    if (columns == m_columns) return;
    m_columns = columns;
    reset();
}

void LiveChannelLineRows::reset() {
    const int lines = rowCount();
    const int held = m_held;
    beginResetModel();
    m_held = m_source ? m_source->rowCount() : 0;
    endResetModel();
    if (rowCount() != lines || m_held != held) emit countChanged();
}

void LiveChannelLineRows::sourceRowsInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid()) return;
    // Only rows added after the last keep the lines before them where they are.
    if (first != m_held) {
        reset();
        return;
    }
    const int before = rowCount();
    const int after = linesOf(m_held + last - first + 1);
    if (after > before) beginInsertRows({}, before, after - 1);
    // rowCount follows m_held, so it has to change between the begin and end calls.
    m_held += last - first + 1;
    if (after > before) endInsertRows();
    // Sent even when no line was added, because the number of held rows has changed.
    emit countChanged();
}

int LiveChannelLineRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : linesOf(m_held);
}

QVariant LiveChannelLineRows::data(const QModelIndex&, int) const {
    return {};
}

QHash<int, QByteArray> LiveChannelLineRows::roleNames() const {
    return {};
}

LiveChannelLines::LiveChannelLines(QObject* parent)
    : QObject(parent), m_lines(new LiveChannelLineRows(this)) {
    connect(m_lines, &LiveChannelLineRows::countChanged, this, &LiveChannelLines::countChanged);
}

void LiveChannelLines::setRows(LiveChannelListModel* rows) {
    if (rows == m_rows) return;
    // Set before the lines are, since their reset can emit countChanged and a handler may then
    // read rows.
    m_rows = rows;
    m_lines->setRows(rows);
    emit rowsChanged();
}

void LiveChannelLines::setColumns(int columns) {
    // Compares the clamped value, so asking for 0 columns while there is 1 signals nothing.
    if (std::max(1, columns) == m_lines->columns()) return;
    m_lines->setColumns(columns);
    emit columnsChanged();
}

} // namespace zelv
