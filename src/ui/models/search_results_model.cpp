/*
 * Serves finished search rows to the view and records which query they answer. setRows replaces
 * rows and query together, and data reads through rowAt, which does the bounds check for both the
 * view and direct callers.
 */
#include "ui/models/search_results_model.h"

namespace zelv {

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractListModel(parent) {}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, for which rowAt gives null.
    const SearchResultRow* row = rowAt(index.row());
    if (!row || index.parent().isValid()) return {};
    switch (role) {
    case TitleRole:
        return row->title;
    case SubtitleRole:
        return row->subtitle;
    case ArtUrlRole:
        return row->artUrl;
    case GlyphRole:
        return row->glyph;
    case BadgeRole:
        return row->badge;
    case DotColorsRole: {
        QStringList colors;
        for (qsizetype i = 0; i < row->dots.size() && i < kShownDots; ++i)
            colors.append(row->dots[i].color);
        return colors;
    }
    case DotsMoreRole:
        // Six dots show four colours and "+2"; exactly four give an empty text. The label role
        // below still names all six.
        return row->dots.size() > kShownDots ? QStringLiteral("+%1").arg(row->dots.size() - kShownDots)
                                             : QString();
    case DotsLabelRole: {
        QStringList labels;
        for (const SearchSourceDot& dot : row->dots)
            labels.append(dot.label);
        return labels.join(QStringLiteral(", "));
    }
    case KindRole:
        // Kind and id describe the shown item, which can differ from the hit.
        return toName(row->shown.kind());
    case ItemIdRole:
        return row->shown.id();
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const {
    return {{TitleRole, "title"},       {SubtitleRole, "subtitle"},   {ArtUrlRole, "artUrl"},
            {GlyphRole, "glyph"},       {BadgeRole, "badge"},         {DotColorsRole, "dotColors"},
            {DotsMoreRole, "dotsMore"}, {DotsLabelRole, "dotsLabel"}, {KindRole, "kind"},
            {ItemIdRole, "itemId"}};
}

void SearchResultsModel::setRows(QList<SearchResultRow> rows, const QString& query) {
    beginResetModel();
    m_rows = std::move(rows);
    // Set inside the reset, so no view reads new rows with the old query.
    m_query = query;
    endResetModel();
    m_shownQueries.append(query);
    // Emitted even for an equal count, because the query property shares this signal.
    Q_EMIT countChanged();
}

// The pointer holds only until the next setRows, which replaces the list it points into.
const SearchResultRow* SearchResultsModel::rowAt(int row) const {
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

} // namespace zelv
