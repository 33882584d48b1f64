import QtQuick
import Zelv.Ui
import Zelv.App

// The dialog the application state asks for on the root window: a confirmation that runs its
// action (busy label while it runs, the failure inside) or an alert with one button. It is not
// dismissed by a tap outside.
Rectangle {
    id: shell

    required property QmlDialogPresenter presenter
    readonly property var dialog: presenter ? presenter.dialog : ({})
    readonly property bool isConfirm: dialog.kind === "confirm"

    objectName: "shellDialog"
    anchors.fill: parent
    visible: dialog.kind === "confirm" || dialog.kind === "alert"
    color: "#B3000000"
    z: 1000

    // Swallows the clicks behind the dialog.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        height: column.implicitHeight + 48
        radius: 16
        color: AppTheme.raisedSurface
        border.width: 1
        border.color: AppTheme.outline

        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            Text {
                objectName: "shellDialogTitle"
                width: parent.width
                text: shell.dialog.title || ""
                color: AppTheme.text
                font: AppTheme.titleLarge
                wrapMode: Text.Wrap
            }

            Text {
                objectName: "shellDialogBody"
                width: parent.width
                text: shell.dialog.body || ""
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }

            Text {
                width: parent.width
                visible: text !== ""
                text: shell.dialog.error || ""
                color: AppTheme.error
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }

            Row {
                anchors.right: parent.right
                spacing: 12

                AppActionButton {
                    visible: shell.isConfirm
                    enabled: !shell.dialog.busy
                    variant: "outlined"
                    label: L10n.message("cancel")
                    action: function() { shell.presenter.respond("cancel") }
                }

                AppActionButton {
                    visible: shell.isConfirm && shell.dialog.offerEdit === true
                    enabled: !shell.dialog.busy
                    variant: "outlined"
                    label: L10n.message("edit")
                    action: function() { shell.presenter.respond("edit") }
                }

                AppActionButton {
                    visible: shell.isConfirm
                    enabled: !shell.dialog.busy
                    label: shell.dialog.busy ? shell.dialog.busyLabel : (shell.dialog.actionLabel || "")
                    action: function() { shell.presenter.respond("action") }
                }

                AppActionButton {
                    visible: !shell.isConfirm
                    label: shell.dialog.buttonLabel || ""
                    action: function() { shell.presenter.respond("button") }
                }
            }
        }
    }
}
