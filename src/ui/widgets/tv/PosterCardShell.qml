import QtQuick
import Zelv.Ui

// The frame of a poster card: the art (top corners rounded), then the caption, on the card
// colour; no focus or hover of its own.
Rectangle {
    id: shell
    property Component art
    property Component caption
    property real radius_: 10
    property bool expand: false

    radius: radius_
    color: AppTheme.raisedSurface
    clip: true
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        bottomPadding: 8
        Loader {
            id: artLoader
            width: parent.width
            height: shell.expand ? Math.max(0, shell.height - captionBox.height - column.bottomPadding)
                                 : (item ? (item as Item).implicitHeight : 0)
            sourceComponent: shell.art
        }
        Item {
            id: captionBox
            width: parent.width
            height: captionLoader.height + 6
            Loader {
                id: captionLoader
                x: 8
                y: 6
                width: parent.width - 16
                sourceComponent: shell.caption
            }
        }
    }
}
