import QtQuick
import Zelv.Ui

// The failure dialog of a cast that connected but neither plays nor fails in time, or fails on
// the receiver, placed once over the root window: its title only for a content failure, the
// body, and OK.
Rectangle {
    id: dialog

    objectName: "castFailureDialog"
    anchors.fill: parent
    visible: CastFailureDialog.open
    color: "#B3000000"
    z: 990

    property Item focusBefore: null
    onVisibleChanged: {
        if (visible) {
            focusBefore = Window.activeFocusItem
            okButton.focusItem.forceActiveFocus()
        } else if (focusBefore) {
            focusBefore.forceActiveFocus()
            focusBefore = null
        }
    }
    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key) || event.key === Qt.Key_Escape) {
            event.accepted = true
            CastFailureDialog.close()
        }
    }
    MouseArea {
        anchors.fill: parent
    }
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420 + 48)
        height: content.implicitHeight + 48
        radius: 16
        color: "#14161C"
        Column {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16
            Text {
                objectName: "castFailureTitle"
                width: parent.width
                visible: text.length > 0
                text: CastFailureDialog.title
                color: AppTheme.text
                font: AppTheme.titleLarge
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "castFailureBody"
                width: parent.width
                text: CastFailureDialog.body
                color: "#C8CDD6"
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            AppButton {
                id: okButton
                objectName: "castFailureOk"
                anchors.right: parent.right
                size: "sm"
                label: L10n.message("ok")
                action: function() { CastFailureDialog.close() }
            }
        }
    }
}
