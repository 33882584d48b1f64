import QtQuick
import Zelv.Ui

// A white glyph button of the player's bars, its tooltip shown on hover; without an action it
// shows dim and does nothing.
Item {
    id: button

    property string glyph
    property string tooltip
    property var action: null
    property real glyphSize: 26
    property bool large: false

    readonly property bool effectiveEnabled: action !== null && action !== undefined

    implicitWidth: large ? 56 : 44
    implicitHeight: large ? 56 : 44
    Accessible.role: Accessible.Button
    Accessible.name: tooltip

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#ffffff"
        opacity: mouse.containsMouse && button.effectiveEnabled ? 0.12 : 0
    }

    Text {
        anchors.centerIn: parent
        text: button.glyph
        color: button.effectiveEnabled ? "#ffffff" : Qt.alpha("#ffffff", 0.38)
        font.pixelSize: button.large ? 34 : button.glyphSize
    }

    ToolTipText {
        text: button.tooltip
        shown: mouse.containsMouse && button.tooltip.length > 0
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.effectiveEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        // A dim button still takes the press, so the picture below does not pause.
        onClicked: {
            if (button.effectiveEnabled)
                button.action.call(null)
        }
    }
}
