import QtQuick
import Zelv.Ui

// The actions menu of a media item, placed once over the root window: beside the pointer in
// the desktop layout when opened at one (the anchored surface), else a centred dialog, or a
// bottom sheet on the television. Its rows are MediaItemActionsModel's; a click outside or
// Escape closes it.
Item {
    id: menu

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    property bool isOpen: false
    property bool anchored: false
    property point anchor: Qt.point(0, 0)
    readonly property MediaItemActionsModel actionsModel: MediaItemMenus.actions

    objectName: "mediaItemActionsMenu"
    anchors.fill: parent
    visible: isOpen
    z: 950

    // kind: "channel" for a row of the live tab (its own set of rows), "continueWatching" or
    // "history" for the shelves that remove from themselves, else "item".
    function show(list, row, position, atPointer, kind, handler) {
        menu.actionsModel.playback = menu.playback
        if (kind === "channel")
            menu.actionsModel.openChannelFromList(menu.library, list, row, handler ?? null)
        else if (kind === "continueWatching")
            menu.actionsModel.openContinueWatchingFromList(menu.library, list, row)
        else if (kind === "history")
            menu.actionsModel.openHistoryEntryFromList(menu.library, list, row)
        else
            menu.actionsModel.openFromList(menu.library, list, row)
        anchor = position
        anchored = atPointer && UiEnvironment.desktopUi
        focusBefore = Window.activeFocusItem
        isOpen = true
        forceActiveFocus()
    }
    function close() {
        if (!isOpen)
            return
        isOpen = false
        // The focus goes back where it was (the shortcuts see the keys again).
        if (focusBefore)
            focusBefore.forceActiveFocus()
        focusBefore = null
    }
    property Item focusBefore: null
    function run(actionId) {
        if (menu.actionsModel.trigger(actionId))
            close()
        else if (actionId === "newPlaylist")
            newPlaylist.open = true
    }


    Connections {
        target: MediaItemMenus
        function onShowRequested(list, row, position, atPointer, kind, handler) {
            menu.show(list, row, position, atPointer, kind, handler)
        }
    }

    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            menu.close()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: menu.anchored ? "#42000000" : "#8a000000"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: menu.close()
        }
    }

    Rectangle {
        id: surface
        objectName: "mediaItemActionsSurface"
        readonly property rect frame: AnchoredMenuSurface.frame(menu.anchor, menu.width, menu.height, content.implicitHeight)
        readonly property bool sheet: !menu.anchored && UiEnvironment.tvShell
        x: menu.anchored ? frame.x : (menu.width - width) / 2
        y: menu.anchored ? frame.y : sheet ? menu.height - height : (menu.height - height) / 2
        width: menu.anchored ? frame.width : sheet ? Math.min(menu.width, 640) : Math.min(menu.width - 48, 420)
        height: menu.anchored ? frame.height : Math.min(content.implicitHeight, menu.height * 0.9)
        radius: 18
        color: "#14161C"
        clip: true

        // Swallows the clicks on the surface itself.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
        }

        Flickable {
            anchors.fill: parent
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                width: surface.width

                Item { width: 1; height: menu.anchored ? 14 : 10 }
                AppModalDragHandle { visible: !menu.anchored }

                Item {
                    width: parent.width
                    height: header.implicitHeight + 16
                    Column {
                        id: header
                        x: 16
                        width: parent.width - 32
                        spacing: 2
                        Text {
                            objectName: "actionsTitle"
                            width: parent.width
                            text: menu.actionsModel.title
                            color: AppTheme.text
                            font: AppTheme.titleMedium
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "actionsCaption"
                            visible: text !== ""
                            width: parent.width
                            text: menu.actionsModel.caption
                            color: AppTheme.mutedText
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                    }
                }
                Rectangle { width: parent.width; height: 1; color: "#2A2F3A" }

                Repeater {
                    model: menu.actionsModel
                    delegate: Item {
                        id: row
                        required property string actionId
                        required property string label
                        required property string glyph
                        required property bool active
                        required property bool destructive
                        readonly property color tint: active || destructive ? AppTheme.accent : "#F4F5F7"
                        objectName: "actionRow"
                        width: content.width
                        height: 48
                        Rectangle {
                            anchors.fill: parent
                            color: rowArea.containsMouse ? "#1FFFFFFF" : "transparent"
                        }
                        Text {
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.glyph === "play" ? "\u25B6" : row.glyph === "add" ? "+" : row.destructive ? "\u2715" : row.active ? "\u2605" : "\u2022"
                            color: row.tint
                            font.pixelSize: 16
                        }
                        Text {
                            objectName: "actionLabel"
                            x: 48
                            width: parent.width - 64
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.label
                            color: row.tint
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: menu.run(row.actionId)
                        }
                    }
                }
                Item { width: 1; height: 8 }
            }
        }
    }

    // The name of a new playlist for the item; a blank name leaves the menu on the playlists.
    NewPlaylistDialog {
        id: newPlaylist
        z: 10
        onCreated: (name) => {
            if (menu.actionsModel.createPlaylistWith(name))
                menu.close()
            else
                menu.forceActiveFocus()
        }
        onCancelled: menu.forceActiveFocus()
    }
}
