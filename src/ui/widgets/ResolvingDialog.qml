import QtQuick
import Zelv.Ui

// "Resolving…" over the whole screen while a tracker shelf's title is looked up: a spinner and
// the line, closed by the lookup alone (taps outside and Back do nothing).
Rectangle {
    id: dialog

    property bool shown: false

    objectName: "resolvingDialog"
    anchors.fill: parent
    visible: shown
    color: "#B3000000"
    z: 990

    property Item focusBefore: null
    onVisibleChanged: {
        if (visible) {
            focusBefore = Window.activeFocusItem
            forceActiveFocus()
        } else if (focusBefore) {
            focusBefore.forceActiveFocus()
            focusBefore = null
        }
    }
    Keys.onPressed: (event) => { event.accepted = true }

    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        anchors.centerIn: parent
        width: row.implicitWidth + 48
        height: row.implicitHeight + 48
        radius: 16
        color: "#14161C"

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 16
            AppSpinner {
                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                color: AppTheme.text
            }
            Text {
                objectName: "resolvingDialogText"
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.languageCode, L10n.message("resolvingEllipsis")
                color: AppTheme.text
                font: AppTheme.bodyLarge
            }
        }
    }
}
