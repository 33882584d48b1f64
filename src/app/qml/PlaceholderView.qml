import QtQuick

// Stands for a screen that is not built yet: it names the screen and its location, or shows a
// not-found page's message.
Rectangle {
    id: view

    property string viewName
    property string path
    property string message

    objectName: viewName
    color: "#14161C"

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.message !== "" ? view.message : view.viewName
            color: "#F2F3F5"
            font.pixelSize: 32
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.path
            color: "#8A8F98"
            font.pixelSize: 18
        }
    }
}
