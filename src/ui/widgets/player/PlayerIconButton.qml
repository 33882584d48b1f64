import QtQuick
import Zelv.Ui

// A white glyph button of the player's bars; without an action it shows dim and does nothing.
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

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.effectiveEnabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.action.call(null)
    }
}
