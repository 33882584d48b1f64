import QtQuick
import Zelv.Ui

// The card frame of the desktop layout: an accent border while the pointer rests on it, a
// shadow and a play badge when it lifts, and the pointer rule of HoldGesture (tap; a 500 ms
// hold or a right click runs the context action at the pointer). Elements inside read hovered
// (the hover scope) to scroll an over-long caption.
Item {
    id: tile

    property real radius: 12
    property bool lift: false
    // A context action exists (contextAt is then emitted; without one a long press taps).
    property bool hasContextAction: false
    readonly property bool hovered: hover.hovered
    readonly property bool liftActive: lift && !UiEnvironment.reduceMotion
    default property alias content: holder.data
    // The content's box, for a caller that places its card here itself (made outside the tile):
    // it lifts with the tile, over the shadow and under the border and the play badge.
    readonly property Item contentHolder: holder

    signal tap()
    // At the pointer, in window coordinates.
    signal contextAt(point position)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    HoldGesture {
        id: gesture
        hasContextAction: tile.hasContextAction
        onTapped: tile.tap()
        onContextAction: (global) => tile.contextAt(tile.Window.window ? Qt.point(global.x - tile.Window.window.x, global.y - tile.Window.window.y) : global)
    }

    // The shadow and the play badge exist only while hovered (a shelf holds many tiles). The
    // shadow reaches past the tile: its loader takes the shadow's size instead of giving it the
    // tile's, and the shadow measures itself by the content's box.
    Loader {
        active: tile.hovered && tile.lift
        sourceComponent: BoxShadow {
            box: holder
            radius: tile.radius
            color: "#99000000"
            offsetY: 8
            blur: 22
            spread: -12
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        scale: tile.liftActive && tile.hovered ? 1.12 : 1.0
        z: tile.hovered ? 1 : 0
        Behavior on scale {
            enabled: tile.hovered
            NumberAnimation {
                duration: 240
                easing.type: Easing.BezierSpline
                easing.bezierCurve: AppTheme.standardBezier
            }
        }
    }

    Loader {
        anchors.fill: holder
        active: tile.hovered
        scale: holder.scale
        z: 2
        sourceComponent: Rectangle {
            radius: tile.radius
            color: "transparent"
            border.width: 1.5
            border.color: "#F43F5E"
        }
    }

    // The play badge over the artwork (0.62 of the tile's height).
    Loader {
        active: tile.hovered && tile.lift
        z: 3
        width: parent.width
        height: parent.height * 0.62
        scale: holder.scale
        sourceComponent: Item {
            Rectangle {
                anchors.centerIn: parent
                width: 42
                height: 42
                radius: 21
                color: "#8C000000"
                border.width: 1
                border.color: "#3DFFFFFF"
                Text {
                    anchors.centerIn: parent
                    text: "\u25B6"
                    color: "white"
                    font.pixelSize: 18
                }
            }
        }
    }

    MouseArea {
        id: area
        objectName: "desktopHoverArea"
        anchors.fill: parent
        z: 4
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onPressed: (mouse) => {
            const global = area.mapToGlobal(mouse.x, mouse.y)
            gesture.press(0, mouse.buttons, Qt.point(mouse.x, mouse.y), global)
        }
        onPositionChanged: (mouse) => { if (pressed) gesture.move(0, Qt.point(mouse.x, mouse.y)) }
        onReleased: gesture.release(0)
        onCanceled: gesture.cancel(0)
        // Hover comes from the window's own hover tracking, which takes it back when the tile moves
        // from under a still pointer or the pointer leaves. The area keeps no hover of its own: an
        // area made visible takes containsMouse from the program's last known pointer position,
        // wherever that was, and keeps it after moving away. On the area, over the content, so
        // that no child hides it.
        HoverHandler {
            id: hover
        }
    }
}
