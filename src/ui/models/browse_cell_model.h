#pragma once

// Poster-grid cells that carry their own second line and corner label (My List, favourite
// channels, downloaded series): the cell title and art of PosterGridModel, plus the subtitle,
// the bottom-right badge and whether the cell shows as live.

#include "ui/models/poster_grid_model.h"

#include <QtQml/qqmlregistration.h>

namespace zelv {

class BrowseCellModel : public zelv::PosterGridModel {
    Q_OBJECT
    QML_ELEMENT

public:
    enum CellRole { CellSubtitleRole = CellTitleRole + 1, CellBadgeRole, CellLiveRole, CellSeriesRole };

    struct Cell {
        MediaItem item;
        QString subtitle{};
        QString badge{};
        bool live = false;
    };

    explicit BrowseCellModel(QObject* parent = nullptr) : PosterGridModel(parent) {}

    // Replaces the cells when any differs from the shown ones; the same cells keep their
    // delegates.
    void showCells(QList<Cell> cells, bool portrait);
    const Cell* cellAt(int row) const;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Cell> m_cells;
    bool m_portrait = false;
};

} // namespace zelv
