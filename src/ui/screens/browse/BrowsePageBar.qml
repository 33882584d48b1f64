import QtQuick
import Zelv.Ui

// The app bar of a library page: back, the title, and the page's own buttons at the end.
Item {
    id: bar

    property string title
    property string backName: "pageBack"
    default property alias actions: actionRow.data

    height: 56
    Item {
        id: back
        objectName: bar.backName
        x: 8
        width: 40
        height: 40
        anchors.verticalCenter: parent.verticalCenter
        activeFocusOnTab: true
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: backMouse.containsMouse || back.activeFocus ? AppTheme.highSurface : "transparent"
        }
        Text { anchors.centerIn: parent; text: "\u2190"; color: AppTheme.text; font.pixelSize: 20 }
        MouseArea { id: backMouse; anchors.fill: parent; hoverEnabled: true; onClicked: AppRouter.back() }
        Keys.onReturnPressed: AppRouter.back()
    }
    Text {
        anchors { left: back.right; leftMargin: 8; right: actionRow.left; verticalCenter: parent.verticalCenter }
        text: bar.title
        color: AppTheme.text
        font: AppTheme.titleLarge
        elide: Text.ElideRight
    }
    Row {
        id: actionRow
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 4
    }
}
