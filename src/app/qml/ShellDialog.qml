import QtQuick
import Zelv.Ui
import Zelv.App

// The dialog the application state asks for on the root window: a confirmation that runs its
// action (the source dialog: busy row while it runs, the failure inside) or an alert with one
// or two buttons. It is not dismissed by a tap outside.
Rectangle {
    id: shell

    required property QmlDialogPresenter presenter
    readonly property var dialog: presenter ? presenter.dialog : ({})
    readonly property bool isConfirm: dialog.kind === "confirm"
    readonly property bool isUpdate: dialog.kind === "update"

    objectName: "shellDialog"
    anchors.fill: parent
    visible: dialog.kind === "confirm" || dialog.kind === "alert" || isUpdate
    color: "#B3000000"
    z: 1000

    // The dialog holds the focus while it shows, so that Escape (and the television's back key)
    // reach it first, and gives it back when it goes. Back is refused while the work runs.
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
    // The television's update dialog takes the arrows itself (its primary button first).
    onIsUpdateChanged: if (isUpdate && updateLoader.item) (updateLoader.item as Item).forceActiveFocus()
    Keys.onPressed: (event) => {
        if (shell.isUpdate && updateLoader.item && (updateLoader.item as UpdateDialog).handleKey(event.key)) {
            event.accepted = true
            return
        }
        if (!TvKeys.isBack(event.key))
            return
        event.accepted = true
        if (shell.isConfirm) {
            if (shell.dialog.busy !== true)
                shell.presenter.respond("cancel")
        } else {
            shell.presenter.respond("dismiss")
        }
    }

    // Swallows the clicks behind the dialog.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        anchors.centerIn: parent
        width: shell.isUpdate && UiEnvironment.tvShell ? Math.min(parent.width - 48, 520) : Math.min(parent.width - 48, 560)
        height: (shell.isConfirm ? confirmForm.implicitHeight
                 : shell.isUpdate ? (updateLoader.item ? (updateLoader.item as Item).implicitHeight : 0)
                 : column.implicitHeight) + 48
        radius: 16
        color: AppTheme.raisedSurface
        border.width: 1
        border.color: AppTheme.outline

        // The update dialog follows the updater's state.
        Loader {
            id: updateLoader
            x: 24
            y: 24
            width: parent.width - 48
            active: shell.isUpdate && shell.presenter.updateDialog !== null
            sourceComponent: UpdateDialog {
                state: shell.presenter.updateDialog
            }
        }

        // The confirmation is the source dialog; the alert its own column.
        SourceAddConfirmDialog {
            id: confirmForm
            x: 24
            y: 24
            width: parent.width - 48
            visible: shell.isConfirm
            title: shell.dialog.title || ""
            body: shell.dialog.body || ""
            confirmLabel: shell.dialog.actionLabel || ""
            busyLabel: shell.dialog.busyLabel || ""
            editFlag: shell.dialog.offerEdit === true
            running: shell.dialog.busy === true
            failure: shell.dialog.error || ""
            onBack: shell.presenter.respond("cancel")
            onEdit: shell.presenter.respond("edit")
            onConfirm: shell.presenter.respond("action")
        }

        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16
            visible: !shell.isConfirm && !shell.isUpdate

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

            Row {
                anchors.right: parent.right
                spacing: 12

                AppActionButton {
                    objectName: "shellDialogSecondary"
                    visible: (shell.dialog.secondaryLabel || "") !== ""
                    variant: "text"
                    label: shell.dialog.secondaryLabel || ""
                    action: function() { shell.presenter.respond("secondary") }
                }

                AppActionButton {
                    objectName: "shellDialogButton"
                    label: shell.dialog.buttonLabel || ""
                    action: function() { shell.presenter.respond("button") }
                }
            }
        }
    }
}
