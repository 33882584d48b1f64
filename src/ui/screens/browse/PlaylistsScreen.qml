import QtQuick
import Zelv.Ui

// "/playlists": the user's playlists, newest first, each with its count and a delete button;
// a row plays its first title still in the library; New asks a name and creates one.
FocusScope {
    id: screen

    objectName: "PlaylistsScreen"

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    readonly property alias state: playlistsState

    PlaylistsState {
        id: playlistsState
        library: screen.library
    }

    AppBackdrop {
        anchors.fill: parent
    }

    BrowsePageBar {
        id: bar
        width: parent.width
        backName: "playlistsBack"
        title: L10n.languageCode, L10n.message("playlists")
    }

    ListView {
        id: list
        objectName: "playlistsList"
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 8; rightMargin: 8 }
        visible: count > 0
        clip: true
        model: playlistsState.rows
        boundsBehavior: Flickable.StopAtBounds
        // The floating button never hides the last row.
        footer: Item { width: 1; height: 100 + MiniPlayerLayout.miniPlayerScrollBottomInset(UiEnvironment.tvShell, screen.playback !== null && screen.playback.minimized) }
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            objectName: "playlistRow"
            readonly property string text: modelData.name
            readonly property string subtitle: modelData.subtitle
            width: ListView.view.width
            height: 64
            Rectangle { anchors.fill: parent; radius: 8; color: rowMouse.containsMouse ? AppTheme.highSurface : "transparent" }
            MouseArea { id: rowMouse; anchors.fill: parent; hoverEnabled: true; onClicked: playlistsState.open(row.index) }
            Text { id: glyph; x: 12; anchors.verticalCenter: parent.verticalCenter; text: "\u266B"; color: AppTheme.mutedText; font.pixelSize: 22 }
            Column {
                anchors { left: glyph.right; leftMargin: 14; right: remove.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                Text { width: parent.width; text: row.text; color: AppTheme.text; font: AppTheme.titleSmall; elide: Text.ElideRight }
                Text { width: parent.width; text: row.subtitle; color: AppTheme.mutedText; font: AppTheme.bodySmall; elide: Text.ElideRight }
            }
            Item {
                id: remove
                objectName: "playlistRemove"
                anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                width: 40
                height: 40
                Rectangle { anchors.fill: parent; radius: 20; color: removeMouse.containsMouse ? AppTheme.raisedSurface : "transparent" }
                Text { anchors.centerIn: parent; text: "\u2715"; color: AppTheme.mutedText; font.pixelSize: 16 }
                MouseArea { id: removeMouse; anchors.fill: parent; hoverEnabled: true; onClicked: playlistsState.remove(row.modelData.id) }
            }
        }
    }

    Text {
        objectName: "playlistsEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: list.count === 0
        horizontalAlignment: Text.AlignHCenter
        text: L10n.languageCode, L10n.message("createPlaylistHint")
        color: AppTheme.mutedText
        font: AppTheme.bodyMedium
        wrapMode: Text.WordWrap
    }

    AppButton {
        objectName: "playlistsNew"
        anchors { right: parent.right; bottom: parent.bottom; margins: 24 }
        icon: "\u271A"
        label: L10n.languageCode, L10n.message("labelNew")
        action: function() { dialog.open = true }
    }

    NewPlaylistDialog {
        id: dialog
        onCreated: (name) => playlistsState.create(name)
    }
}
