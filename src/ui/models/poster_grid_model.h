#pragma once

// The cells of a poster grid (a catalogue category, My List, downloaded series): the tile roles
// of MediaItemListModel plus the cell's caption (the family's display title for films and
// series, the channel's or programme's for live and catch-up items). The column rule of every
// poster grid lives here.

#include "ui/models/media_item_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace zelv {

class PosterGridModel : public MediaItemListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    enum ExtraRole { CellTitleRole = ItemIdRole + 100 };

    explicit PosterGridModel(QObject* parent = nullptr);

    // Columns by content width: 8 from 1400, 7 from 1200, 6 from 1000, 5 from 820, 4 from 620,
    // else 3.
    Q_INVOKABLE static int columnsFor(double contentWidth);
    // Width to height of a cell.
    Q_INVOKABLE static double aspectFor(bool portrait) { return portrait ? 0.55 : 1.35; }
    static constexpr int kRowSpacing = 12;
    static constexpr int kColumnSpacing = 10;

    QString cellTitle(int row) const;
    // The grid's items: rows already shown stay (a longer page appends, a page of the same
    // length updates in place); any other list replaces them.
    void showItems(const QList<MediaItem>& items, bool portrait);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace zelv
