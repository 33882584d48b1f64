import QtQuick
import QtQuick.Dialogs
import Zelv.Ui

// The library tab: the add actions, the rows to My List, downloads and music, then the own
// media with a remove button each. LibraryScreenState decides; this lays it out.
FocusScope {
    id: screen

    objectName: "LibraryScreen"

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    property bool covered: false
    property bool tabVisible: true
    readonly property alias state: libraryState
    readonly property bool tv: UiEnvironment.tvShell

    LibraryScreenState {
        id: libraryState
        library: screen.library
        playback: screen.playback
        tabVisible: screen.tabVisible
        covered: screen.covered
    }

    AppBackdrop {
        anchors.fill: parent
    }

    component BarButton: AppIconButton {
        id: barButton
        property int badge: -1
        Rectangle {
            visible: barButton.badge >= 0
            anchors { right: parent.right; top: parent.top }
            width: Math.max(16, badgeText.implicitWidth + 6)
            height: 16
            radius: 8
            color: AppTheme.accent
            Text { id: badgeText; anchors.centerIn: parent; text: barButton.badge; color: "white"; font.pixelSize: 10 }
        }
    }

    component NavRow: Item {
        id: navRow
        property string glyph
        property string title
        property string subtitle
        signal clicked()
        width: parent ? parent.width : 0
        height: 64
        Rectangle { anchors.fill: parent; color: navMouse.containsMouse ? AppTheme.surface : "transparent" }
        // A fixed cell: glyphs of different widths keep the texts in one column.
        Text {
            id: navGlyph
            x: 16
            width: 24
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: navRow.glyph
            color: AppTheme.accent
            font.pixelSize: 20
        }
        Column {
            anchors { left: navGlyph.right; leftMargin: 16; right: navChevron.left; verticalCenter: parent.verticalCenter }
            Text { text: navRow.title; color: AppTheme.text; font: AppTheme.bodyLarge }
            Text { objectName: "navRowSubtitle"; width: parent.width; text: navRow.subtitle; color: AppTheme.mutedText; font: AppTheme.bodySmall; elide: Text.ElideRight }
        }
        Text {
            id: navChevron
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: "\u203A"
            color: AppTheme.mutedText
            font.pixelSize: 20
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.divider }
        MouseArea { id: navMouse; anchors.fill: parent; enabled: !UiEnvironment.tvShell; hoverEnabled: true; onClicked: navRow.clicked() }
        // On the television the row is one focus stop.
        TvFocusable {
            anchors.fill: parent
            enabled: UiEnvironment.tvShell
            visible: enabled
            radius: 10
            selectAction: function() { navRow.clicked() }
        }
    }

    Item {
        id: pane
        anchors { top: parent.top; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width, UiEnvironment.desktopUi ? 960 : parent.width)

        Column {
            id: top
            width: parent.width
            Item {
                width: parent.width
                height: 56
                Text {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.languageCode, L10n.message("navLibrary")
                    color: AppTheme.text
                    font.family: AppTheme.titleLarge.family
                    font.pixelSize: 24
                    font.weight: 700
                }
                Row {
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    spacing: 4
                    BarButton {
                        objectName: "libraryDownloads"
                        glyph: "\u2B73"
                        tip: L10n.languageCode, L10n.message("downloads")
                        badge: libraryState.badgeShown ? libraryState.badgeCount : -1
                        onClicked: AppRouter.push("/downloads")
                    }
                    BarButton {
                        objectName: "libraryAddMagnet"
                        glyph: "\u26A1"
                        tip: L10n.languageCode, L10n.message("addMagnet")
                        onClicked: magnetDialog.open = true
                    }
                    BarButton {
                        objectName: "libraryAddUrl"
                        glyph: "\u2197"
                        tip: L10n.languageCode, L10n.message("addUrl")
                        onClicked: urlDialog.open = true
                    }
                }
            }
            NavRow {
                objectName: "libraryMyListRow"
                glyph: "\u2691"
                title: L10n.languageCode, L10n.message("myList")
                subtitle: L10n.languageCode, L10n.message("savedForLater")
                onClicked: AppRouter.push("/mylist")
            }
            NavRow {
                objectName: "libraryDownloadsRow"
                glyph: "\u2B73"
                title: L10n.languageCode, L10n.message("downloads")
                subtitle: libraryState.downloadsStatus
                onClicked: AppRouter.push("/downloads")
            }
            NavRow {
                objectName: "libraryMusicRow"
                glyph: "\u266B"
                title: L10n.languageCode, L10n.message("navMusic")
                subtitle: L10n.languageCode, L10n.message("musicLibrarySubtitle")
                onClicked: AppRouter.go("/music")
            }
        }

        ListView {
            id: list
            objectName: "libraryItems"
            anchors { top: top.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
            visible: libraryState.items.count > 0
            clip: true
            model: libraryState.items
            boundsBehavior: Flickable.StopAtBounds
            footer: MiniPlayerScrollClearance { playback: screen.playback }
            delegate: MediaTile {
                id: row
                width: ListView.view.width
                listModel: libraryState.items
                onTapped: function(index) { libraryState.open(index) }
                // On the television a long select (or the menu key) asks to remove the entry; the
                // row's remove button is the pointer's.
                tvMenu: UiEnvironment.tvShell
                standardMenu: !UiEnvironment.tvShell
                onMenuRequested: (index, position, anchored) => {
                    if (!UiEnvironment.tvShell)
                        return
                    removeConfirm.row = row.index
                    removeConfirm.open = true
                }
                // The download button's inputs; empty where no download is offered.
                required property var downloadButton
                readonly property bool downloadOffered: downloadButton !== undefined && downloadButton.key !== undefined
                // The row keeps room for its actions; they sit above the row's own input layer, so
                // their presses are theirs.
                trailing: actionsRoom
                Component {
                    id: actionsRoom
                    Item {
                        width: rowActions.width
                        height: 40
                    }
                }
                Row {
                    id: rowActions
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    DownloadStatusButton {
                        visible: row.downloadOffered
                        width: visible ? 40 : 0
                        height: 40
                        labelled: false
                        model: row.downloadOffered ? row.downloadButton : ({})
                        action: () => libraryState.download(row.index)
                    }
                    Item {
                        objectName: "libraryRemove"
                        visible: !UiEnvironment.tvShell
                        width: 40
                        height: 40
                        Text { anchors.centerIn: parent; text: "\u2715"; color: AppTheme.mutedText; font.pixelSize: 16 }
                        ToolTipText {
                            text: L10n.languageCode, L10n.message("remove")
                            shown: removeMouse.containsMouse
                        }
                        MouseArea {
                            id: removeMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: { removeConfirm.row = row.index; removeConfirm.open = true }
                        }
                    }
                }
            }
        }

        Column {
            objectName: "libraryEmpty"
            anchors { top: top.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
            visible: libraryState.items.count === 0
            topPadding: 40
            spacing: 14
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: "\u25A4"; color: AppTheme.mutedText; font.pixelSize: 52 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.languageCode, L10n.message("emptyLibraryHint")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.WordWrap
            }
            AppButton {
                anchors.horizontalCenter: parent.horizontalCenter
                label: L10n.languageCode, L10n.message("addMagnetOrTorrent")
                action: function() { magnetDialog.open = true }
            }
        }
    }

    component FieldLabel: Text {
        color: AppTheme.mutedText
        font: AppTheme.bodySmall
    }

    component FieldBox: Rectangle {
        id: box
        property alias input: field
        property string hint
        // A long text wraps onto up to this many lines, the box growing with it.
        property int lines: 1
        width: parent ? parent.width : 0
        height: lines > 1 ? Math.max(40, Math.min(field.contentHeight, lines * lineMetrics.height) + 20) : 40
        radius: 8
        color: AppTheme.raisedSurface
        border.width: 1
        border.color: field.activeFocus ? AppTheme.accent : AppTheme.outline
        FontMetrics {
            id: lineMetrics
            font: AppTheme.bodyMedium
        }
        BareTextInput {
            id: field
            anchors { left: parent.left; right: parent.right; leftMargin: 12; rightMargin: 12; verticalCenter: parent.verticalCenter }
            height: box.lines > 1 ? box.height - 20 : implicitHeight
            wrapMode: box.lines > 1 ? TextInput.WrapAnywhere : TextInput.NoWrap
            color: AppTheme.text
            font: AppTheme.bodyMedium
            clip: true
            Text { anchors.fill: parent; visible: field.text === ""; text: box.hint; color: AppTheme.faintText; font: AppTheme.bodyMedium }
        }
    }

    component Dialog: Item {
        id: dialog
        property bool open: false
        // On the television the dialog holds the arrows while open, takes the focus on opening
        // and gives it back to its opener on closing.
        readonly property bool tvFocusScope: true
        function holdsFocus() {
            for (let p = dialog.Window.activeFocusItem; p; p = p.parent)
                if (p === dialog)
                    return true
            return false
        }
        // The opener is the focus from outside, whichever of the two handlers below runs first
        // (the shown dialog moves the focus in).
        function noteOpener() {
            if (!dialog.tvOpener && !dialog.holdsFocus())
                dialog.tvOpener = dialog.Window.activeFocusItem
        }
        // Shown: the focus enters, unless the dialog put it on a field of its own.
        onVisibleChanged: {
            if (!UiEnvironment.tvShell || !dialog.visible)
                return
            dialog.noteOpener()
            if (dialog.holdsFocus())
                return
            const first = FocusNavigator.firstStop(dialog)
            if (first)
                first.forceActiveFocus()
        }
        property Item tvOpener: null
        // Back closes the dialog before anything else.
        Keys.onPressed: (event) => {
            if (dialog.open && TvKeys.isBack(event.key)) {
                event.accepted = true
                dialog.open = false
            }
        }
        onOpenChanged: {
            if (!UiEnvironment.tvShell)
                return
            if (dialog.open) {
                dialog.noteOpener()
            } else if (dialog.tvOpener) {
                dialog.tvOpener.forceActiveFocus()
                dialog.tvOpener = null
            }
        }
        property string title
        default property alias content: body.data
        anchors.fill: parent
        visible: open
        z: 50
        Rectangle { anchors.fill: parent; color: "#8a000000"; MouseArea { anchors.fill: parent; onClicked: dialog.open = false } }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 460)
            height: body.implicitHeight + 40
            radius: 14
            color: AppTheme.surface
            MouseArea { anchors.fill: parent }
            Column {
                id: body
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
                spacing: 12
                Text { text: dialog.title; color: AppTheme.text; font: AppTheme.titleMedium }
            }
        }
    }

    Dialog {
        id: urlDialog
        objectName: "libraryUrlDialog"
        title: L10n.languageCode, L10n.message("addStreamUrl")
        onOpenChanged: if (open) { urlTitle.input.text = ""; urlField.input.text = ""; urlField.input.forceActiveFocus() }
        FieldLabel { objectName: "libraryUrlTitleLabel"; text: L10n.languageCode, L10n.message("titleLabel") }
        FieldBox { id: urlTitle; objectName: "libraryUrlTitle" }
        FieldLabel { objectName: "libraryUrlFieldLabel"; text: L10n.languageCode, L10n.message("url") }
        FieldBox { id: urlField; objectName: "libraryUrlField"; hint: "https://…/stream.m3u8" }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppButton { size: "sm"; label: L10n.languageCode, L10n.message("cancel"); action: function() { urlDialog.open = false } }
            AppButton {
                objectName: "libraryUrlAdd"
                size: "sm"
                label: L10n.languageCode, L10n.message("add")
                action: function() {
                    urlDialog.open = false
                    libraryState.addUrl(urlTitle.input.text, urlField.input.text)
                }
            }
        }
    }

    FileDialog {
        id: torrentPicker
        objectName: "libraryTorrentPicker"
        fileMode: FileDialog.OpenFile
        nameFilters: ["*.torrent"]
        onAccepted: {
            magnetDialog.open = false
            libraryState.addTorrentFile(magnetTitle.input.text, selectedFile)
        }
    }

    Dialog {
        id: magnetDialog
        objectName: "libraryMagnetDialog"
        title: L10n.languageCode, L10n.message("addTorrent")
        onOpenChanged: if (open) { magnetTitle.input.text = ""; magnetField.input.text = "" }
        Text {
            width: parent.width
            text: L10n.languageCode, L10n.message("addTorrentHelp")
            color: "#9AA3B2"
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
        FieldBox { id: magnetTitle; objectName: "libraryMagnetTitle"; hint: L10n.languageCode, L10n.message("titleOptional") }
        FieldLabel { objectName: "libraryMagnetFieldLabel"; text: L10n.languageCode, L10n.message("magnetLink") }
        FieldBox { id: magnetField; objectName: "libraryMagnetField"; lines: 3; hint: "magnet:?xt=urn:btih:…" }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppButton { size: "sm"; label: L10n.languageCode, L10n.message("cancel"); action: function() { magnetDialog.open = false } }
            AppButton {
                objectName: "libraryPickTorrent"
                size: "sm"
                label: L10n.languageCode, L10n.message("pickTorrent")
                action: function() { torrentPicker.open() }
            }
            AppButton {
                objectName: "libraryMagnetAdd"
                size: "sm"
                label: L10n.languageCode, L10n.message("addMagnet")
                action: function() {
                    magnetDialog.open = false
                    libraryState.addMagnet(magnetTitle.input.text, magnetField.input.text)
                }
            }
        }
    }

    // Removing asks first: "Delete “title” from this device?".
    Dialog {
        id: removeConfirm
        property int row: -1
        objectName: "libraryRemoveDialog"
        title: L10n.languageCode, L10n.message("remove")
        Text {
            width: parent.width
            text: L10n.languageCode, L10n.message("deleteFromDevice", [libraryState.titleAt(removeConfirm.row)])
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.WordWrap
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppButton { size: "sm"; label: L10n.languageCode, L10n.message("cancel"); action: function() { removeConfirm.open = false } }
            AppButton {
                objectName: "libraryRemoveConfirm"
                size: "sm"
                label: L10n.languageCode, L10n.message("delete")
                action: function() { removeConfirm.open = false; libraryState.remove(removeConfirm.row) }
            }
        }
    }
}
