import QtQuick
import Zelv.Ui

// The application's message bar at the bottom of the window: one message at a time (the
// messenger decides which and for how long).
Rectangle {
    objectName: "shellSnackBar"
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(parent.width - 24, 560)
    height: Math.max(48, message.implicitHeight + 28)
    visible: AppMessenger.visible
    opacity: AppMessenger.leaving ? 0 : 1
    radius: 14
    color: AppTheme.raisedSurface
    border.width: 1
    border.color: AppTheme.outline
    z: 950

    Behavior on opacity { NumberAnimation { duration: AppMessenger.exitMs } }

    Text {
        id: message
        objectName: "shellSnackBarText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        anchors.verticalCenter: parent.verticalCenter
        text: AppMessenger.text
        color: AppTheme.text
        font: AppTheme.bodyMedium
        wrapMode: Text.Wrap
    }

    MouseArea {
        anchors.fill: parent
        onClicked: AppMessenger.dismiss()
    }
}
