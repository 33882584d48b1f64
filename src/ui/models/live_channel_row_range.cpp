/*
 * Maps a window onto another item model by adding m_first to each row and clamping the count to
 * what the source has. Changes to the source's structure, or to the window itself, pass through
 * reset(), while changed data is shifted and clipped in sourceDataChanged. LiveChannelSection owns
 * one such window and passes its rangeChanged on.
 */
#include "ui/models/live_channel_row_range.h"

#include <algorithm>

namespace zelv {

LiveChannelRowRange::LiveChannelRowRange(QObject* parent) : QAbstractListModel(parent) {}

LiveChannelSection::LiveChannelSection(QObject* parent)
    : QObject(parent), m_range(new LiveChannelRowRange(this)) {
    // The section's setters only forward to the range, so its own properties notify through this
    // relay.
    connect(m_range, &LiveChannelRowRange::rangeChanged, this, &LiveChannelSection::rangeChanged);
}

// An object that is not an item model casts to null, which leaves the range empty.
void LiveChannelRowRange::setRows(QObject* rows) {
    auto* source = qobject_cast<QAbstractItemModel*>(rows);
    if (source == m_source) return;
    // Without this the former source would go on resetting the range.
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    beginResetModel();
    m_source = source;
    if (source) {
        m_connections << connect(source, &QAbstractItemModel::modelReset, this, &LiveChannelRowRange::reset)
                      << connect(source, &QAbstractItemModel::rowsInserted, this, &LiveChannelRowRange::reset)
                      << connect(source, &QAbstractItemModel::rowsRemoved, this, &LiveChannelRowRange::reset)
                      << connect(source, &QAbstractItemModel::rowsMoved, this, &LiveChannelRowRange::reset)
                      << connect(source, &QAbstractItemModel::layoutChanged, this,
                                 &LiveChannelRowRange::reset)
                      << connect(source, &QAbstractItemModel::dataChanged, this,
                                 &LiveChannelRowRange::sourceDataChanged);
    }
    endResetModel();
    m_held = rowCount();
    emit rangeChanged();
    emit countChanged();
}

void LiveChannelRowRange::setFirst(int first) {
    // Clamped before the comparison, so setting -3 while first is 0 changes nothing.
    first = std::max(0, first);
    if (first == m_first) return;
    m_first = first;
    reset();
    emit rangeChanged();
}

void LiveChannelRowRange::setRangeCount(int count) {
    count = std::max(0, count);
    if (count == m_count) return;
    m_count = count;
    reset();
    emit rangeChanged();
}

// Nothing stands between the two calls because the rows live in the source; the pair only makes
// views read again. m_held is the count last announced, so countChanged is emitted here only when
// it differs.
void LiveChannelRowRange::reset() {
    beginResetModel();
    endResetModel();
    const int held = rowCount();
    if (held != m_held) {
        m_held = held;
        emit countChanged();
    }
}

int LiveChannelRowRange::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_source) return 0;
    // With 10 source rows, first 8 and size 5 this gives 2; with first 12 the difference is -2 and
    // gives 0.
    return std::clamp(m_source->rowCount() - m_first, 0, m_count);
}

QVariant LiveChannelRowRange::data(const QModelIndex& index, int role) const {
    if (!m_source || !index.isValid() || index.row() >= rowCount()) return {};
    return m_source->data(m_source->index(m_first + index.row(), 0), role);
}

QHash<int, QByteArray> LiveChannelRowRange::roleNames() const {
    return m_source ? m_source->roleNames() : QAbstractListModel::roleNames();
}

void LiveChannelRowRange::sourceDataChanged(const QModelIndex& from, const QModelIndex& to,
                                            const QList<int>& roles) {
    // With first 10 and five rows held, a change to source rows 8 to 12 becomes 0 to 2. A change
    // to rows 0 to 5 gives last = -5, below first, and is not passed on.
    const int first = std::max(from.row() - m_first, 0);
    const int last = std::min(to.row() - m_first, rowCount() - 1);
    if (first <= last) emit dataChanged(index(first), index(last), roles);
}

} // namespace zelv
