/*
 * Adds a caption role to the base tile list and decides how a new page of items reaches it.
 * showItems compares ids with the rows on show and then updates, appends or replaces through the
 * base class, while data answers the caption itself and leaves the other roles to the base.
 */
#include "ui/models/poster_grid_model.h"

#include "ingest/rules/vod_grouping.h"
#include "library/core/library_provider.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"

namespace zelv {

PosterGridModel::PosterGridModel(QObject* parent) : MediaItemListModel(parent) {
    setCompact(true);
}

// Tested from the widest down, so the first bound reached wins: 1100 misses 1200 but reaches 1000
// and gives 6.
int PosterGridModel::columnsFor(double contentWidth) {
    if (contentWidth >= 1400) return 8;
    if (contentWidth >= 1200) return 7;
    if (contentWidth >= 1000) return 6;
    if (contentWidth >= 820) return 5;
    if (contentWidth >= 620) return 4;
    return 3;
}

QString PosterGridModel::cellTitle(int row) const {
    const MediaItem* item = itemAt(row);
    if (!item) return {};
    switch (item->kind()) {
    case MediaKind::live:
    case MediaKind::catchup:
        // Without a library the item's own title stands in.
        return library() ? library()->epg().catchup().liveOrCatchupDisplayTitle(*item) : item->title();
    case MediaKind::vod:
    case MediaKind::series:
        return VodGrouping::displayTitle(*item);
    default:
        return item->title();
    }
}

void PosterGridModel::showItems(const QList<MediaItem>& items, bool portrait) {
    QList<Row> rows;
    rows.reserve(items.size());
    for (const MediaItem& item : items) {
        Row row{item};
        // Live items stay landscape even in a portrait grid.
        row.inputs.portrait = portrait && item.kind() != MediaKind::live;
        rows << row;
    }
    // The size test comes first and keeps items[i] in range. With A, B shown, the list A, B, C
    // updates two rows and appends C, while A, C replaces everything. Only ids are compared, so
    // changed details arrive through the update.
    bool prefix = rows.size() >= count();
    for (int i = 0; prefix && i < count(); ++i)
        prefix = itemAt(i)->id() == items[i].id();
    if (!prefix) {
        setRows(std::move(rows));
        return;
    }
    if (rows.size() == count()) {
        updateRows(std::move(rows));
        return;
    }
    QList<Row> head = rows.mid(0, count());
    QList<Row> tail = rows.mid(count());
    if (!head.isEmpty()) updateRows(std::move(head));
    appendRows(std::move(tail));
}

QVariant PosterGridModel::data(const QModelIndex& index, int role) const {
    if (role == CellTitleRole) return cellTitle(index.row());
    return MediaItemListModel::data(index, role);
}

QHash<int, QByteArray> PosterGridModel::roleNames() const {
    QHash<int, QByteArray> names = MediaItemListModel::roleNames();
    names.insert(CellTitleRole, "cellTitle");
    return names;
}

} // namespace zelv
