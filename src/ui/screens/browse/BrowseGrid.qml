import QtQuick
import Zelv.Ui

// The poster grid of the library pages: the shared column rule over the content width, 10
// between columns and 12 between rows, cells of the given orientation, built as they scroll in.
GridView {
    id: grid

    property BrowseCellModel cells: null
    property bool portrait: true
    property bool menuEnabled: true

    signal opened(int row)

    readonly property int columns: cells ? cells.columnsFor(width) : 3
    readonly property real aspect: cells ? cells.aspectFor(portrait) : 0.55

    clip: true
    cellWidth: width / columns
    // The art keeps its aspect; the two caption lines sit under it.
    cellHeight: (cellWidth - 10) / aspect + 34 + 12
    model: cells
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: 400
    delegate: BrowsePosterCell {
        width: grid.cellWidth - 10
        height: grid.cellHeight - 12
        gridModel: grid.cells
        menuEnabled: grid.menuEnabled
        onTapped: function(row) { grid.opened(row) }
    }
    footer: MiniPlayerScrollClearance {}
}
