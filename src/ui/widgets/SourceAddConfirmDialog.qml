import QtQuick
import Zelv.Ui

// Confirms a source that came from outside and shows the confirmed work running inside: the
// busy row while it runs, its failure under the body after. The owner runs the work and closes
// the dialog; this only lays out and reports the buttons (back, edit, confirm).
Column {
    id: dialog

    property string title
    property string body
    property string confirmLabel
    property string busyLabel
    // Offers "Edit…" (a new source; its failure reads "Could not add source: …").
    property bool editFlag: false
    property bool running: false
    // The failure as the user reads it; empty when none.
    property string failure

    signal back()
    signal edit()
    signal confirm()

    objectName: "sourceAddConfirmDialog"
    spacing: 0

    Text {
        objectName: "shellDialogTitle"
        width: parent.width
        text: dialog.title
        color: AppTheme.text
        font: AppTheme.titleLarge
        wrapMode: Text.Wrap
    }

    Item { width: 1; height: 16 }

    Text {
        objectName: "shellDialogBody"
        width: parent.width
        text: dialog.body
        color: AppTheme.mutedText
        font: AppTheme.bodyMedium
        wrapMode: Text.Wrap
    }

    Item { width: 1; height: 16; visible: dialog.running }

    Row {
        objectName: "sourceAddBusyRow"
        visible: dialog.running
        width: parent.width
        spacing: 12
        AppSpinner {
            width: 20
            height: 20
            color: AppTheme.accent
        }
        Text {
            objectName: "sourceAddBusyLabel"
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.busyLabel
            color: "#9AA3B2"
            font: AppTheme.bodyMedium
            elide: Text.ElideRight
        }
    }

    Item { width: 1; height: 12; visible: dialog.failure !== "" }

    Text {
        objectName: "sourceAddFailure"
        width: parent.width
        visible: text !== ""
        text: dialog.failure
        color: "#E11D48"
        font: AppTheme.bodyMedium
        wrapMode: Text.Wrap
    }

    Item { width: 1; height: 24 }

    Row {
        anchors.right: parent.right
        spacing: 8

        AppActionButton {
            objectName: "sourceAddBack"
            variant: "text"
            enabled: !dialog.running
            label: L10n.message("back")
            action: function() { dialog.back() }
        }

        AppActionButton {
            objectName: "sourceAddEdit"
            visible: dialog.editFlag
            variant: "text"
            enabled: !dialog.running
            label: L10n.message("editEllipsis")
            action: function() { dialog.edit() }
        }

        AppActionButton {
            objectName: "sourceAddConfirm"
            variant: "filled"
            loading: dialog.running
            label: dialog.running ? dialog.busyLabel : dialog.confirmLabel
            action: function() { dialog.confirm() }
        }
    }
}
