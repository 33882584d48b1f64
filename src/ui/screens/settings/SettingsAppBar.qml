import QtQuick
import Zelv.Ui

// The bar at the top of the settings hub and its pages: a back arrow where there is somewhere to
// go back to, and the title.
Item {
    id: bar

    property string title
    property bool showBack: false
    // The back arrow asks its page (backRequested) instead of stepping the router back.
    property bool ownBack: false
    signal backRequested()
    readonly property bool tv: UiEnvironment.tvShell

    height: 64

    Row {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Item {
            visible: bar.showBack && !bar.tv
            width: 40
            height: 40
            Text {
                anchors.centerIn: parent
                text: "←"
                color: AppTheme.text
                font.pixelSize: 22
            }
            MouseArea {
                objectName: "settingsBack"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.ownBack ? bar.backRequested() : AppRouter.back()
            }
        }
        Text {
            objectName: "settingsTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.title
            color: AppTheme.text
            font: AppTheme.titleLarge
        }
    }
}
