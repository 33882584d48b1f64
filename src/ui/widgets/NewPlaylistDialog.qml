import QtQuick
import Zelv.Ui

// "New playlist": one name field, focused at once; Create hands the text over as typed, Cancel,
// a click outside or Back closes it with nothing.
Item {
    id: dialog

    property bool open: false
    signal created(string name)
    signal cancelled()

    anchors.fill: parent
    visible: open
    z: 50
    onOpenChanged: if (open) { nameField.text = ""; nameField.forceActiveFocus() }

    function cancel() {
        dialog.open = false
        dialog.cancelled()
    }

    Rectangle {
        anchors.fill: parent
        color: "#8a000000"
        MouseArea { anchors.fill: parent; onClicked: dialog.cancel() }
    }
    Rectangle {
        objectName: "playlistDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 400)
        height: dialogColumn.implicitHeight + 40
        radius: 14
        color: AppTheme.surface
        MouseArea { anchors.fill: parent }
        Column {
            id: dialogColumn
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
            spacing: 12
            Text { text: L10n.languageCode, L10n.message("newPlaylist"); color: AppTheme.text; font: AppTheme.titleMedium }
            Rectangle {
                width: dialogColumn.width
                height: 40
                radius: 8
                color: AppTheme.raisedSurface
                border.width: 1
                border.color: nameField.activeFocus ? AppTheme.accent : AppTheme.outline
                BareTextInput {
                    id: nameField
                    objectName: "playlistName"
                    anchors { left: parent.left; right: parent.right; leftMargin: 12; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    color: AppTheme.text
                    font: AppTheme.bodyMedium
                    clip: true
                    Keys.onReturnPressed: { dialog.open = false; dialog.created(nameField.text) }
                    Keys.onEnterPressed: { dialog.open = false; dialog.created(nameField.text) }
                    Text { anchors.fill: parent; visible: nameField.text === ""; text: L10n.languageCode, L10n.message("name"); color: AppTheme.faintText; font: AppTheme.bodyMedium }
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                AppButton {
                    objectName: "playlistCancel"
                    size: "sm"
                    label: L10n.languageCode, L10n.message("cancel")
                    action: function() { dialog.cancel() }
                }
                AppButton {
                    objectName: "playlistCreate"
                    size: "sm"
                    label: L10n.languageCode, L10n.message("create")
                    action: function() { dialog.open = false; dialog.created(nameField.text) }
                }
            }
        }
    }
    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            dialog.cancel()
            event.accepted = true
        }
    }
}
