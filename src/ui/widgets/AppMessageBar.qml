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

    function trigger() {
        const route = AppMessenger.actionRoute
        bar.actionTriggered(AppMessenger.currentId)
        AppMessenger.dismiss()
        if (route.length > 0)
            AppRouter.push(route)
    }
    // Back on the action goes back to the page (the message stays until it closes).
    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key) && actionStop.activeFocus) {
            edge.returnFocus()
            event.accepted = true
        }
    }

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
            anchors.right: actionStop.visible ? actionStop.left : close.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: AppMessenger.text
            color: AppTheme.text
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        // A click or Select runs the action. On the television Down from a page's last row
        // reaches it; Up or Back go back.
        TvFocusable {
            id: actionStop
            objectName: "messageActionStop"
            readonly property bool tvEdgeStop: true
            anchors.right: close.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            padding: 6
            radius: 8
            visible: AppMessenger.actionLabel.length > 0
            selectAction: () => bar.trigger()

            Text {
                id: actionText
                objectName: "messageAction"
                text: AppMessenger.actionLabel
                color: AppTheme.accentLight
                font: AppTheme.labelLarge
            }
        }
        TvEdgeStop {
            id: edge
            item: actionStop
            active: UiEnvironment.tvShell && actionStop.visible && !AppMessenger.leaving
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
