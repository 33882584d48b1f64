#include "ui/models/live_channel_row_range.h"

#include <algorithm>

namespace zelv {

LiveChannelRowRange::LiveChannelRowRange(QObject* parent) : QSortFilterProxyModel(parent) {
    connect(this, &QAbstractItemModel::rowsInserted, this, &LiveChannelRowRange::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &LiveChannelRowRange::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &LiveChannelRowRange::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &LiveChannelRowRange::countChanged);
}

void LiveChannelRowRange::setRows(QAbstractItemModel* rows) {
    if (rows == sourceModel()) return;
    setSourceModel(rows);
    emit rangeChanged();
    emit countChanged();
}

void LiveChannelRowRange::setFirst(int first) {
    first = std::max(0, first);
    if (first == m_first) return;
    m_first = first;
    invalidateRowsFilter();
    emit rangeChanged();
    emit countChanged();
}

void LiveChannelRowRange::setRangeCount(int count) {
    count = std::max(0, count);
    if (count == m_count) return;
    m_count = count;
    invalidateRowsFilter();
    emit rangeChanged();
    emit countChanged();
}

bool LiveChannelRowRange::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return sourceRow >= m_first && sourceRow < m_first + m_count;
}

} // namespace zelv
