import QtQuick
import Zelv.Ui

// The music tab: the search, the chips (all, your stations, each radio group) and the station
// rows; adding a stream and managing sources from the app bar. MusicScreenState decides.
FocusScope {
    id: screen

    objectName: "MusicScreen"

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    property bool covered: false
    property bool tabVisible: true
    readonly property alias state: musicState
    readonly property bool tv: UiEnvironment.tvShell

    MusicScreenState {
        id: musicState
        library: screen.library
        playback: screen.playback
        tabVisible: screen.tabVisible
        covered: screen.covered
    }

    AppBackdrop {
        anchors.fill: parent
    }

    Item {
        id: pane
        anchors { top: parent.top; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width, UiEnvironment.desktopUi ? 960 : parent.width)

        Column {
            id: top
            width: parent.width
            spacing: 8
            Item {
                width: parent.width
                height: 56
                Text {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.languageCode, L10n.message("navMusic")
                    color: AppTheme.text
                    font.family: AppTheme.titleLarge.family
                    font.pixelSize: 24
                    font.weight: 700
                }
                Row {
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    spacing: 4
                    AppIconButton {
                        objectName: "musicAddStream"
                        glyph: "\u271A"
                        tip: L10n.languageCode, L10n.message("addRadioStream")
                        onClicked: addDialog.open = true
                    }
                    AppIconButton {
                        objectName: "musicManageSources"
                        glyph: "\u2630"
                        tip: L10n.languageCode, L10n.message("manageSources")
                        onClicked: AppRouter.push("/sources")
                    }
                }
            }
            IptvSearchBar {
                id: searchField
                objectName: "musicSearchField"
                x: 16
                width: parent.width - 32
                hint: L10n.languageCode, L10n.message("searchChannels")
                onEdited: (text) => musicState.query = text
            }
            FilterChips {
                id: chips
                x: 16
                width: parent.width - 32
                model: musicState.chips
                chipName: "musicChip"
                onChosen: (index) => musicState.chooseChip(chips.model[index].key)
            }
        }

        LiveChannelList {
            id: list
            objectName: "musicStations"
            anchors { top: top.bottom; topMargin: 8; left: parent.left; right: parent.right; bottom: parent.bottom }
            visible: musicState.stations.count > 0
            model: musicState.stations
            bottomInset: 88
            delegate: MediaTile {
                id: row
                width: list.rowWidth
                height: 72
                listModel: musicState.stations
                onTapped: function(index) { musicState.open(index) }
                trailing: musicState.removable(row.index) && !UiEnvironment.tvShell ? removeButton : null
                // On the television a long select (or the menu key) asks to remove the station.
                tvMenu: UiEnvironment.tvShell && musicState.removable(row.index)
                standardMenu: !UiEnvironment.tvShell
                onMenuRequested: (index, position, anchored) => {
                    if (!UiEnvironment.tvShell)
                        return
                    removeConfirm.row = row.index
                    removeConfirm.open = true
                }
                Component {
                    id: removeButton
                    AppIconButton {
                        objectName: "musicRemove"
                        width: 40
                        height: 40
                        glyph: "\u2715"
                        glyphSize: 16
                        tint: AppTheme.mutedText
                        tip: L10n.languageCode, L10n.message("remove")
                        onClicked: { removeConfirm.row = row.index; removeConfirm.open = true }
                    }
                }
            }
        }

        AppSpinner {
            anchors.centerIn: list
            visible: musicState.stations.count === 0 && musicState.loading
        }

        Column {
            objectName: "musicEmpty"
            anchors.centerIn: list
            width: Math.min(parent.width - 56, 420)
            spacing: 14
            visible: musicState.stations.count === 0 && !musicState.loading
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: "\u266B"; color: AppTheme.mutedText; font.pixelSize: 52 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.languageCode, L10n.message("emptyMusicHint")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.WordWrap
            }
            AppButton {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: "\u271A"
                label: L10n.languageCode, L10n.message("addRadioStream")
                action: function() { addDialog.open = true }
            }
        }
    }

    // Add radio stream: a name and an address; Add with a blank address does nothing.
    Item {
        id: addDialog
        property bool open: false
        // The dialog holds the arrows while open and takes the focus on opening; on the
        // television it gives it back to its opener on closing.
        readonly property bool tvFocusScope: true
        property Item tvOpener: null
        onOpenChanged: {
            if (addDialog.open) {
                addDialog.tvOpener = addDialog.Window.activeFocusItem
                nameField.text = ""
                urlField.text = ""
                urlField.forceActiveFocus()
            } else if (UiEnvironment.tvShell && addDialog.tvOpener) {
                addDialog.tvOpener.forceActiveFocus()
                addDialog.tvOpener = null
            }
        }
        anchors.fill: parent
        visible: open
        z: 50
        Rectangle { anchors.fill: parent; color: "#8a000000"; MouseArea { anchors.fill: parent; onClicked: addDialog.open = false } }
        Rectangle {
            objectName: "musicAddDialog"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 440)
            height: addColumn.implicitHeight + 40
            radius: 14
            color: AppTheme.surface
            Column {
                id: addColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
                spacing: 12
                Text { text: L10n.languageCode, L10n.message("addRadioStream"); color: AppTheme.text; font: AppTheme.titleMedium }
                Rectangle {
                    width: addColumn.width
                    height: 40
                    radius: 8
                    color: AppTheme.raisedSurface
                    border.width: 1
                    border.color: nameField.activeFocus ? AppTheme.accent : AppTheme.outline
                    BareTextInput {
                        id: nameField
                        objectName: "musicAddName"
                        anchors { left: parent.left; right: parent.right; leftMargin: 12; rightMargin: 12; verticalCenter: parent.verticalCenter }
                        color: AppTheme.text
                        font: AppTheme.bodyMedium
                        clip: true
                        Text { anchors.fill: parent; visible: nameField.text === ""; text: L10n.languageCode, L10n.message("name"); color: AppTheme.faintText; font: AppTheme.bodyMedium }
                    }
                }
                Rectangle {
                    width: addColumn.width
                    height: 40
                    radius: 8
                    color: AppTheme.raisedSurface
                    border.width: 1
                    border.color: urlField.activeFocus ? AppTheme.accent : AppTheme.outline
                    BareTextInput {
                        id: urlField
                        objectName: "musicAddUrl"
                        anchors { left: parent.left; right: parent.right; leftMargin: 12; rightMargin: 12; verticalCenter: parent.verticalCenter }
                        color: AppTheme.text
                        font: AppTheme.bodyMedium
                        clip: true
                        inputMethodHints: Qt.ImhUrlCharactersOnly
                        Text { anchors.fill: parent; visible: urlField.text === ""; text: L10n.languageCode, L10n.message("addRadioUrlHint"); color: AppTheme.faintText; font: AppTheme.bodyMedium }
                    }
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    AppButton { size: "sm"; label: L10n.languageCode, L10n.message("cancel"); action: function() { addDialog.open = false } }
                    AppButton {
                        objectName: "musicAddConfirm"
                        size: "sm"
                        label: L10n.languageCode, L10n.message("add")
                        action: function() {
                            addDialog.open = false
                            musicState.addStream(nameField.text, urlField.text)
                        }
                    }
                }
            }
        }
    }

    // Removing an own station asks first.
    Item {
        id: removeConfirm
        property bool open: false
        // On the television the dialog holds the arrows while open, takes the focus on opening
        // and gives it back to its opener on closing.
        readonly property bool tvFocusScope: true
        // Shown: the focus enters, unless the dialog put it on a field of its own.
        onVisibleChanged: {
            if (!UiEnvironment.tvShell || !removeConfirm.visible)
                return
            for (let p = removeConfirm.Window.activeFocusItem; p; p = p.parent)
                if (p === removeConfirm)
                    return
            const first = FocusNavigator.firstStop(removeConfirm)
            if (first)
                first.forceActiveFocus()
        }
        property Item tvOpener: null
        onOpenChanged: {
            if (!UiEnvironment.tvShell)
                return
            if (removeConfirm.open) {
                removeConfirm.tvOpener = removeConfirm.Window.activeFocusItem
            } else if (removeConfirm.tvOpener) {
                removeConfirm.tvOpener.forceActiveFocus()
                removeConfirm.tvOpener = null
            }
        }
        property int row: -1
        anchors.fill: parent
        visible: open
        z: 50
        Rectangle { anchors.fill: parent; color: "#8a000000"; MouseArea { anchors.fill: parent; onClicked: removeConfirm.open = false } }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 400)
            height: removeColumn.implicitHeight + 40
            radius: 14
            color: AppTheme.surface
            Column {
                id: removeColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
                spacing: 12
                Text { text: L10n.languageCode, L10n.message("remove"); color: AppTheme.text; font: AppTheme.titleMedium }
                Text {
                    objectName: "musicRemoveQuestion"
                    width: parent.width
                    text: L10n.languageCode, L10n.message("deleteFromDevice", [musicState.titleAt(removeConfirm.row)])
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                    wrapMode: Text.WordWrap
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    AppButton { size: "sm"; label: L10n.languageCode, L10n.message("cancel"); action: function() { removeConfirm.open = false } }
                    AppButton {
                        objectName: "musicRemoveConfirm"
                        size: "sm"
                        label: L10n.languageCode, L10n.message("delete")
                        action: function() { removeConfirm.open = false; musicState.remove(removeConfirm.row) }
                    }
                }
            }
        }
    }
}
