/*
 * Holds the panel's rows as one list that is swapped whole and read back by role. setRows is the
 * only way in, and data and roleNames must cover the same roles for a delegate to see a value.
 */
#include "ui/models/player_browse_rows_model.h"

namespace zelv {

void PlayerBrowseRowsModel::setRows(QList<Row> rows) {
    if (rows == m_rows) return;
    // Compared before the move below, which leaves the old size unknown afterwards. A reset with
    // as many rows as before emits no countChanged.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges) Q_EMIT countChanged();
}

int PlayerBrowseRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PlayerBrowseRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        // Enums go out as plain ints, which QML can compare with the enum values.
        return int(r.kind);
    case TitleRole:
        return r.title;
    case LineRole:
        return r.line;
    case ArtUrlRole:
        return r.artUrl;
    case ToneRole:
        return int(r.tone);
    case IconRole:
        return int(r.icon);
    case BoldRole:
        return r.bold;
    case SourceRole:
        return r.source;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlayerBrowseRowsModel::roleNames() const {
    return {{KindRole, "kind"}, {TitleRole, "title"}, {LineRole, "line"}, {ArtUrlRole, "artUrl"},
            {ToneRole, "tone"}, {IconRole, "icon"},   {BoldRole, "bold"}, {SourceRole, "source"}};
}

} // namespace zelv
