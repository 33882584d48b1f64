/*
 * Keeps a list of cells beside the base model's rows, one cell per row in the same order, and
 * answers the extra roles from the cells while the other roles go to the base class. New cells are
 * first compared with the shown ones, and the rows are rebuilt only on a difference.
 */
#include "ui/models/browse_cell_model.h"

namespace zelv {

namespace {

// Decides whether new cells reach the view: a change in the item beyond its id and title counts as
// no change, so a newly shown field must be compared here too.
bool sameCell(const BrowseCellModel::Cell& a, const BrowseCellModel::Cell& b) {
    return a.item.id() == b.item.id() && a.item.title() == b.item.title() && a.subtitle == b.subtitle &&
           a.badge == b.badge && a.live == b.live;
}

} // namespace

void BrowseCellModel::showCells(QList<Cell> cells, bool portrait) {
    bool same = portrait == m_portrait && cells.size() == m_cells.size();
    for (qsizetype i = 0; same && i < cells.size(); ++i)
        same = sameCell(cells[i], m_cells[i]);
    if (same) return;
    // Stored before setRows, so that a role read while the rows change finds the new cells.
    m_cells = std::move(cells);
    m_portrait = portrait;
    QList<Row> rows;
    rows.reserve(m_cells.size());
    for (const Cell& cell : std::as_const(m_cells)) {
        Row row{cell.item};
        row.inputs.portrait = portrait && !cell.live;
        rows << row;
    }
    setRows(std::move(rows));
}

// The pointer holds until showCells next replaces the list.
const BrowseCellModel::Cell* BrowseCellModel::cellAt(int row) const {
    return row >= 0 && row < m_cells.size() ? &m_cells[row] : nullptr;
}

QVariant BrowseCellModel::data(const QModelIndex& index, int role) const {
    const Cell* cell = cellAt(index.row());
    switch (role) {
    case CellSubtitleRole:
        return cell ? cell->subtitle : QString();
    case CellBadgeRole:
        return cell ? cell->badge : QString();
    case CellLiveRole:
        return cell && cell->live;
    case CellSeriesRole:
        return cell && !cell->live && cell->item.kind() == MediaKind::series;
    default:
        return PosterGridModel::data(index, role);
    }
}

QHash<int, QByteArray> BrowseCellModel::roleNames() const {
    QHash<int, QByteArray> names = PosterGridModel::roleNames();
    names.insert(CellSubtitleRole, "cellSubtitle");
    names.insert(CellBadgeRole, "cellBadge");
    names.insert(CellLiveRole, "cellLive");
    names.insert(CellSeriesRole, "cellSeries");
    return names;
}

} // namespace zelv
