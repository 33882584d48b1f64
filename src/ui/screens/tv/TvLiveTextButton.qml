import QtQuick
import Zelv.Ui

// A focusable text button of the live overlay (20 × 14 px inside, radius 12).
TvFocusable {
    id: button

    property string text
    signal activated()

    radius: 12
    implicitWidth: label.implicitWidth + 40
    implicitHeight: label.implicitHeight + 28
    selectAction: function() { button.activated() }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: button.activeFocus ? "white" : Qt.rgba(1, 1, 1, 0.12)
        Text {
            id: label
            anchors.centerIn: parent
            text: button.text
            color: button.activeFocus ? "black" : "white"
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
    }
}
