import QtQuick
import Zelv.Ui

// One cell of a poster grid: the cover over a diagonal gradient (the gradient alone without
// art) and the cell's caption on at most two lines. A tap opens the item; a right click or a
// hold opens its actions (none on the television shell, where a long select does).
Item {
    id: cell

    required property int index
    required property string cellTitle
    required property string artUrl
    required property bool portrait

    property PosterGridModel gridModel: null

    signal tapped(int index)

    objectName: "posterCell"
    readonly property string text: cellTitle
    readonly property bool tvShell: UiEnvironment.tvShell
    readonly property DesktopHoverTile desktopTile: input.item as DesktopHoverTile

    // The cover's place. On the desktop the cover itself sits in the hover tile, so that it lifts
    // over the tile's shadow instead of under it.
    Item {
        id: frameBox
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: caption.top; bottomMargin: 6 }
    }

    Rectangle {
        id: frame
        objectName: "posterCover"
        parent: cell.desktopTile ? cell.desktopTile.contentHolder : frameBox
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        radius: 10
        clip: true
        color: "transparent"
        DiagonalPlaceholder {
            objectName: "posterPlaceholder"
            anchors.fill: parent
            radius: parent.radius
        }
        ZelvArt {
            anchors.fill: parent
            url: cell.artUrl
            decodeWidth: 240
        }
    }

    // Two lines at rest; one line that scrolls while the cell is hovered.
    HoverMarqueeText {
        id: caption
        objectName: "posterCaption"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Math.min(implicitHeight, 2 * 12 * 1.15 * 1.3)
        text: cell.cellTitle
        color: AppTheme.text
        font.pixelSize: 12
        font.weight: Font.Bold
        lineHeight: 1.15
        maxLines: 2
        hovered: cell.desktopTile ? cell.desktopTile.hovered : false
    }

    Loader {
        id: input
        anchors.fill: frameBox
        sourceComponent: cell.tvShell ? tvInput : desktopInput
    }
    Component {
        id: desktopInput
        DesktopHoverTile {
            radius: 10
            lift: true
            hasContextAction: true
            onTap: cell.tapped(cell.index)
            onContextAt: (position) => {
                if (cell.gridModel) MediaItemMenus.show(cell.gridModel, cell.index, position, true)
            }
        }
    }
    Component {
        id: tvInput
        TvFocusable {
            radius: 10
            lift: true
            selectAction: function() { cell.tapped(cell.index) }
            longSelectAction: function() {
                if (cell.gridModel) MediaItemMenus.show(cell.gridModel, cell.index, Qt.point(0, 0), false)
            }
        }
    }
}
