import QtQuick
import Zelv.Ui

// The digits typed for a channel number, echoed in the top right corner.
Rectangle {
    id: osd

    property string digits

    objectName: "tvLiveDigitOsd"
    width: label.implicitWidth + 40
    height: label.implicitHeight + 24
    radius: 10
    color: Qt.alpha("#000000", 0.87)
    border.color: "#E11D48"
    border.width: 2

    Text {
        id: label
        anchors.centerIn: parent
        text: osd.digits
        color: "white"
        font.pixelSize: 36
        font.bold: true
        font.letterSpacing: 4
    }
}
