import QtQuick
import Zelv.Ui

// A poster-grid cell with its own second line and corner label (My List, favourite channels,
// downloaded series): the art over a diagonal gradient, a LIVE or SERIES tag, the badge at the
// bottom right, the title (one line under a subtitle, else two) and the grey subtitle.
Item {
    id: cell

    required property int index
    required property string cellTitle
    required property string cellSubtitle
    required property string cellBadge
    required property bool cellLive
    required property bool cellSeries
    required property string artUrl
    required property bool portrait

    property MediaItemListModel gridModel: null
    // Whether a secondary click or a hold opens the item's actions.
    property bool menuEnabled: true

    signal tapped(int index)

    objectName: "browseCell"
    readonly property string text: cellTitle
    readonly property bool tvShell: UiEnvironment.tvShell

    Rectangle {
        id: frame
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: captions.top; bottomMargin: 6 }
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
            decodeWidth: cell.portrait ? 320 : 420
        }
        Rectangle {
            visible: cell.cellLive || cell.cellSeries
            x: 6
            y: 6
            width: tag.implicitWidth + 10
            height: tag.implicitHeight + 4
            radius: 4
            color: cell.cellLive ? AppTheme.accent : "#cc000000"
            border.width: cell.cellLive ? 0 : 1
            border.color: "#66ffffff"
            Text {
                id: tag
                anchors.centerIn: parent
                text: L10n.languageCode, cell.cellLive ? L10n.message("liveBadge") : L10n.message("series").toUpperCase()
                color: "#ffffff"
                font.pixelSize: 9
                font.weight: Font.Black
            }
        }
        Rectangle {
            objectName: "browseCellBadge"
            readonly property string text: cell.cellBadge
            visible: cell.cellBadge !== ""
            anchors { right: parent.right; bottom: parent.bottom; margins: 6 }
            width: Math.min(96, badge.implicitWidth + 10)
            height: badge.implicitHeight + 4
            radius: 4
            color: Qt.rgba(0, 0, 0, 0.72)
            Text {
                id: badge
                anchors { fill: parent; leftMargin: 5; rightMargin: 5 }
                verticalAlignment: Text.AlignVCenter
                text: cell.cellBadge
                color: "#ffffff"
                font.pixelSize: 10
                elide: Text.ElideRight
            }
        }
    }

    Column {
        id: captions
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        // One or two lines at rest; one line that scrolls while the cell is hovered.
        HoverMarqueeText {
            objectName: "browseCellTitle"
            width: parent.width
            text: cell.cellTitle
            color: AppTheme.text
            font.pixelSize: 12
            font.weight: Font.Bold
            maxLines: cell.cellSubtitle === "" ? 2 : 1
            hovered: cell.desktopTile ? cell.desktopTile.hovered : false
        }
        Text {
            objectName: "browseCellSubtitle"
            visible: cell.cellSubtitle !== ""
            width: parent.width
            text: cell.cellSubtitle
            color: AppTheme.mutedText
            font.pixelSize: 11
            elide: Text.ElideRight
        }
    }

    Loader {
        id: input
        anchors.fill: frame
        sourceComponent: cell.tvShell ? tvInput : desktopInput
    }
    readonly property DesktopHoverTile desktopTile: input.item as DesktopHoverTile
    Component {
        id: desktopInput
        DesktopHoverTile {
            radius: 10
            lift: true
            hasContextAction: cell.menuEnabled
            onTap: cell.tapped(cell.index)
            onContextAt: (position) => {
                if (cell.gridModel && cell.menuEnabled) MediaItemMenus.show(cell.gridModel, cell.index, position, true)
            }
        }
    }
    Component {
        id: tvInput
        TvFocusable {
            radius: 10
            lift: true
            selectAction: function() { cell.tapped(cell.index) }
        }
    }
}
