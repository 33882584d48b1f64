import QtQuick

// Shown when the start-up failed: the window still opens and says why.
Rectangle {
    id: view

    property string message

    objectName: "StartupErrorView"
    color: "#0B0C0F"

    Column {
        anchors.centerIn: parent
        width: parent.width * 0.7
        spacing: 16

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "ZELV could not start"
            color: "#F2F3F5"
            font.pixelSize: 28
        }

        Text {
            objectName: "startupErrorMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.message
            color: "#E5848A"
            font.pixelSize: 18
        }
    }
}
