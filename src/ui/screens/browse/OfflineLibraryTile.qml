import QtQuick
import Zelv.Ui

// One offline copy below the download queue: its art, its title (two lines) and detail line; a
// tap plays it, the delete button asks first and then removes the copy from the device. On the
// television the tile and its delete button are two focus stops, and the question takes the
// focus while it shows (Back answers Cancel) and gives it back to the delete button.
Item {
    id: tile

    required property int index
    property MediaItemListModel listModel: null
    property LibraryProvider library: null
    // The side margin, the page's own: the tiles line up with the queue's rows above them.
    property real pad: 16

    objectName: "offlineLibraryTile"
    readonly property string text: copies.title(listModel, index)
    readonly property string detail: copies.detail(listModel, index)
    property bool confirming: false

    width: parent ? parent.width : 400
    height: 84

    OfflineCopies {
        id: copies
        library: tile.library
    }

    Rectangle { anchors.fill: parent; color: tileMouse.containsMouse ? AppTheme.highSurface : "transparent" }
    MouseArea { id: tileMouse; anchors.fill: parent; hoverEnabled: true; onClicked: copies.play(tile.listModel, tile.index) }
    TvFocusable {
        objectName: "offlineTileFocus"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: remove.left; rightMargin: 4 }
        enabled: UiEnvironment.tvShell
        radius: 10
        selectAction: function() { copies.play(tile.listModel, tile.index) }
    }
    OfflineArt {
        id: art
        x: tile.pad
        anchors.verticalCenter: parent.verticalCenter
        url: copies.art(tile.listModel, tile.index)
    }
    Column {
        anchors { left: art.right; leftMargin: 14; right: remove.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 2
        Text { width: parent.width; text: tile.text; color: AppTheme.text; font: AppTheme.titleSmall; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight }
        Text { objectName: "offlineDetail"; width: parent.width; text: tile.detail; color: AppTheme.mutedText; font: AppTheme.bodySmall; elide: Text.ElideRight }
    }
    Item {
        id: remove
        objectName: "offlineRemove"
        anchors { right: parent.right; rightMargin: tile.pad - 8; verticalCenter: parent.verticalCenter }
        width: 40
        height: 40
        Rectangle { anchors.fill: parent; radius: 20; color: removeMouse.containsMouse ? AppTheme.raisedSurface : "transparent" }
        Text { anchors.centerIn: parent; text: "\u2715"; color: AppTheme.mutedText; font.pixelSize: 16 }
        ToolTipText { text: L10n.languageCode, L10n.message("remove"); shown: removeMouse.containsMouse }
        MouseArea { id: removeMouse; anchors.fill: parent; hoverEnabled: true; onClicked: tile.confirming = true }
        TvFocusable {
            id: removeStop
            objectName: "offlineRemoveFocus"
            anchors.fill: parent
            enabled: UiEnvironment.tvShell
            radius: 20
            selectAction: function() { tile.confirming = true }
        }
    }
    onConfirmingChanged: {
        if (!UiEnvironment.tvShell)
            return
        if (confirming)
            cancelButton.takeFocus()
        else if (removeStop.visible)
            removeStop.forceActiveFocus()
    }

    // "Remove offline copy?": Delete removes it; a tile gone meanwhile removes nothing.
    FocusScope {
        parent: tile.Window.contentItem
        anchors.fill: parent
        visible: tile.confirming
        z: 60
        // The arrows stay on the question.
        readonly property bool tvFocusScope: true
        Keys.onPressed: (event) => {
            if (TvKeys.isBack(event.key)) {
                event.accepted = true
                tile.confirming = false
            }
        }
        Rectangle { anchors.fill: parent; color: "#8a000000"; MouseArea { anchors.fill: parent; onClicked: tile.confirming = false } }
        Rectangle {
            objectName: "offlineRemoveDialog"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            height: confirmColumn.implicitHeight + 40
            radius: 14
            color: AppTheme.surface
            Column {
                id: confirmColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
                spacing: 12
                Text { text: L10n.languageCode, L10n.message("removeOfflineCopyTitle"); color: AppTheme.text; font: AppTheme.titleMedium }
                Text { width: parent.width; text: L10n.languageCode, L10n.message("deleteFromDevice", [tile.text]); color: AppTheme.mutedText; font: AppTheme.bodyMedium; wrapMode: Text.WordWrap }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    AppButton { id: cancelButton; size: "sm"; label: L10n.languageCode, L10n.message("cancel"); action: function() { tile.confirming = false } }
                    AppButton {
                        objectName: "offlineRemoveConfirm"
                        size: "sm"
                        label: L10n.languageCode, L10n.message("delete")
                        action: function() { tile.confirming = false; copies.remove(tile.listModel, tile.index) }
                    }
                }
            }
        }
    }
}
