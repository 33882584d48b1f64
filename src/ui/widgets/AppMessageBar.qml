import QtQuick
import Zelv.Ui

// The floating message bar of AppMessenger, at the bottom of the window: one message at a time,
// fading out while it leaves. The close icon is always there.
Item {
    id: bar
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: box.height + 24
    visible: AppMessenger.visible
    z: 950
    signal actionTriggered(int id)

    Rectangle {
        id: box
        objectName: "messageBox"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        width: Math.min(parent.width - 24, 560)
        height: Math.max(48, label.implicitHeight + 28)
        radius: 14
        color: AppTheme.raisedSurface
        border.width: 1
        border.color: AppTheme.outline
        opacity: AppMessenger.leaving ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: AppMessenger.exitMs } }

        Text {
            id: label
            objectName: "messageText"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: actionText.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: AppMessenger.text
            color: AppTheme.text
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        Text {
            id: actionText
            objectName: "messageAction"
            anchors.right: close.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: AppMessenger.actionLabel.length > 0
            text: AppMessenger.actionLabel
            color: AppTheme.accentLight
            font: AppTheme.labelLarge
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    const route = AppMessenger.actionRoute
                    bar.actionTriggered(AppMessenger.currentId)
                    AppMessenger.dismiss()
                    if (route.length > 0)
                        AppRouter.push(route)
                }
            }
        }
        Text {
            id: close
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2715"
            color: AppTheme.mutedText
            font.pixelSize: 16
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                onClicked: AppMessenger.dismiss()
            }
        }
    }
}
