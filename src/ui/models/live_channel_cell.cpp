/*
 * Keeps a copy of one list row's role values and reads it again whenever the list, the row number
 * or the row's data changes. Every trigger ends in read(), which builds a fresh set of values and
 * replaces the held one only if they differ.
 */
#include "ui/models/live_channel_cell.h"

#include "ui/models/live_channel_list_model.h"

namespace zelv {

LiveChannelCell::LiveChannelCell(QObject* parent) : QObject(parent) {}

LiveChannelListModel* LiveChannelCell::rows() const {
    return m_rows.data();
}

void LiveChannelCell::setRows(LiveChannelListModel* rows) {
    if (rows == m_rows) return;
    // Without this the former list would go on triggering reads of the new one.
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_rows = rows;
    if (rows) {
        // Any of these structural changes can put another item at the same row number, so they
        // read again without checking which rows moved.
        const auto again = [this] { read(); };
        m_connections << connect(rows, &QAbstractItemModel::modelReset, this, again)
                      << connect(rows, &QAbstractItemModel::rowsInserted, this, again)
                      << connect(rows, &QAbstractItemModel::rowsRemoved, this, again)
                      << connect(rows, &QAbstractItemModel::rowsMoved, this, again)
                      << connect(rows, &QAbstractItemModel::layoutChanged, this, again)
                      << connect(rows, &QAbstractItemModel::dataChanged, this,
                                 [this](const QModelIndex& from, const QModelIndex& to) {
                                     rowsChangedData(from.row(), to.row());
                                 });
    }
    emit placeChanged();
    read();
}

void LiveChannelCell::setRow(int row) {
    if (row == m_row) return;
    m_row = row;
    emit placeChanged();
    read();
}

// Both ends are inclusive: for row 5 a change of rows 2 to 4 is ignored, one of rows 4 to 6 is
// read.
void LiveChannelCell::rowsChangedData(int from, int to) {
    if (m_row >= from && m_row <= to) read();
}

void LiveChannelCell::read() {
    // Starts from the defaults, so with no list, row -1 or a row past the end, valid is false and
    // progress is -1.
    Values v;
    if (m_rows && m_row >= 0 && m_row < m_rows->rowCount()) {
        const QModelIndex at = m_rows->index(m_row);
        const auto role = [&](int r) { return m_rows->data(at, r); };
        v.valid = true;
        v.title = role(MediaItemListModel::TitleRole).toString();
        v.caption = role(MediaItemListModel::CaptionRole).toString();
        v.progress = role(MediaItemListModel::ProgressRole).toDouble();
        v.artUrl = role(MediaItemListModel::ArtUrlRole).toString();
        v.decodeWidth = role(MediaItemListModel::DecodeWidthRole).toInt();
        v.artContain = role(MediaItemListModel::ArtContainRole).toBool();
        v.liveBadge = role(MediaItemListModel::LiveBadgeRole).toBool();
        v.variantCount = role(MediaItemListModel::VariantCountRole).toInt();
        v.sourceBadge = role(MediaItemListModel::SourceBadgeRole).toString();
        v.nextLine = role(LiveChannelListModel::NextLineRole).toString();
        v.favorite = role(LiveChannelListModel::FavoriteRole).toBool();
        v.startOver = role(LiveChannelListModel::StartOverRole).toBool();
    }
    // A row inserted below this one causes a read but no signal. One signal serves all value
    // properties, so a single difference makes every binding to them evaluate again.
    if (v == m_values) return;
    m_values = std::move(v);
    emit valuesChanged();
}

} // namespace zelv
