import QtQuick
import Zelv.Ui

// "/history": everything the profile played, newest first under day headers, with a search, a
// remove button (or a swipe to the start edge) per entry and "Clear history" after a
// confirmation. HistoryModel decides; this lays it out.
FocusScope {
    id: screen

    objectName: "HistoryScreen"

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    readonly property HistoryModel model: historyState.rows
    property bool searchOpen: false
    readonly property bool tv: UiEnvironment.tvShell

    HistoryScreenState {
        id: historyState
        library: screen.library
    }
    readonly property HistoryModel history: historyState.rows

    function closeSearch() {
        screen.searchOpen = false
        screen.history.query = ""
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    Column {
        id: top
        width: parent.width
        Item {
            width: parent.width
            height: 56
            AppIconButton {
                id: back
                objectName: "historyBack"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\u2190"
                onClicked: screen.searchOpen ? screen.closeSearch() : AppRouter.back()
            }
            Text {
                anchors { left: back.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
                text: L10n.languageCode, L10n.message("history")
                color: AppTheme.text
                font: AppTheme.titleLarge
            }
            Row {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 4
                AppIconButton {
                    objectName: "historySearchToggle"
                    glyph: screen.searchOpen ? "\u2715" : "\u2315"
                    tip: L10n.languageCode, L10n.message(screen.searchOpen ? "close" : "search")
                    onClicked: {
                        if (screen.searchOpen) screen.closeSearch()
                        else { screen.searchOpen = true; searchBar.input.forceActiveFocus() }
                    }
                }
                AppIconButton {
                    objectName: "historyClear"
                    visible: !screen.history.historyEmpty
                    glyph: "\u2327"
                    tip: L10n.languageCode, L10n.message("clearHistory")
                    onClicked: confirm.open = true
                }
            }
        }
        IptvSearchBar {
            id: searchBar
            objectName: "historySearchBar"
            visible: screen.searchOpen
            x: 16
            width: parent.width - 32
            height: visible ? 40 : 0
            autofocus: true
            text: screen.history.query
            hint: L10n.languageCode, L10n.message("searchHistoryHint")
            onEdited: (text) => screen.history.query = text
            Keys.onEscapePressed: screen.closeSearch()
        }
    }

    Column {
        objectName: "historyEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 10
        visible: screen.history.historyEmpty
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "\u21BA"; color: AppTheme.mutedText; font.pixelSize: 44 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.languageCode, L10n.message("noWatchHistoryYet")
            color: AppTheme.text
            font: AppTheme.titleMedium
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.languageCode, L10n.message("historyHelp")
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.WordWrap
        }
    }

    Text {
        objectName: "historyNoMatches"
        anchors.centerIn: parent
        visible: screen.history.noMatches
        text: L10n.languageCode, L10n.message("noMatches")
        color: AppTheme.mutedText
        font: AppTheme.bodyLarge
    }

    ListView {
        id: list
        objectName: "historyList"
        anchors { top: top.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width, UiEnvironment.desktopUi ? 960 : parent.width)
        visible: screen.history.count > 0
        clip: true
        model: screen.history
        boundsBehavior: Flickable.StopAtBounds
        header: Text {
            width: list.width
            padding: 16
            text: L10n.languageCode, L10n.message("historyLocalOnlyHelp")
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            wrapMode: Text.WordWrap
        }
        footer: Item { width: list.width; height: 88 }
        delegate: Item {
            id: row
            required property int index
            required property bool header
            required property string label
            required property string subtitle
            required property string glyph
            required property string rowKey
            // Empty where the entry offers no download.
            required property var downloadButton
            objectName: header ? "historyDay" : "historyEntry"
            readonly property string text: label
            width: ListView.view.width
            height: header ? 40 : 64
            clip: true

            Text {
                visible: row.header
                x: 16
                anchors.bottom: parent.bottom
                bottomPadding: 6
                text: row.label
                color: AppTheme.text
                font.family: AppTheme.titleSmall.family
                font.pixelSize: AppTheme.titleSmall.pixelSize
                font.weight: Font.Bold
            }

            // Revealed behind an entry swiped to the start edge.
            Rectangle {
                visible: !row.header && swipe.x < 0
                anchors.fill: parent
                color: AppTheme.accent
                Text {
                    anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                    text: "\u2715"
                    color: "white"
                    font.pixelSize: 20
                }
            }
            Rectangle {
                id: swipe
                visible: !row.header
                width: parent.width
                height: parent.height
                color: entryMouse.containsMouse ? AppTheme.surface : AppTheme.background
                Text {
                    id: lead
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.glyph
                    color: AppTheme.mutedText
                    font.pixelSize: 18
                }
                Column {
                    anchors { left: lead.right; leftMargin: 14; right: entryDownload.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    Text { width: parent.width; text: row.label; color: AppTheme.text; font: AppTheme.bodyLarge; elide: Text.ElideRight; maximumLineCount: 2; wrapMode: Text.Wrap }
                    Text { width: parent.width; text: row.subtitle; color: AppTheme.mutedText; font: AppTheme.bodySmall; elide: Text.ElideRight }
                }
                MouseArea {
                    id: entryMouse
                    anchors.fill: parent
                    enabled: !screen.tv
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    drag.target: swipe
                    drag.axis: Drag.XAxis
                    drag.maximumX: 0
                    drag.minimumX: -swipe.width
                    onClicked: (mouse) => {
                        if (mouse.button === Qt.RightButton)
                            screen.history.showMenu(row.index, entryMouse.mapToItem(null, mouse.x, mouse.y), true)
                        else
                            screen.history.open(row.index)
                    }
                    onPressAndHold: (mouse) => {
                        swipe.x = 0
                        screen.history.showMenu(row.index, entryMouse.mapToItem(null, mouse.x, mouse.y), false)
                    }
                    onReleased: {
                        if (swipe.x < -swipe.width * 0.4) screen.history.remove(row.index)
                        else swipe.x = 0
                    }
                }
                // On the television the row is one focus stop: select opens the entry, long select
                // (or the menu key) opens its menu, which plays or removes it.
                TvFocusable {
                    objectName: "historyEntryFocus"
                    anchors.fill: parent
                    enabled: screen.tv
                    visible: enabled
                    radius: 10
                    selectAction: function() { screen.history.open(row.index) }
                    longSelectAction: function() { screen.history.showMenu(row.index, Qt.point(0, 0), false) }
                }
                DownloadStatusButton {
                    id: entryDownload
                    readonly property bool offered: row.downloadButton !== undefined && row.downloadButton.key !== undefined
                    visible: offered
                    width: offered ? 40 : 0
                    height: 40
                    anchors { right: removeButton.left; verticalCenter: parent.verticalCenter }
                    labelled: false
                    model: offered ? row.downloadButton : ({})
                    action: () => screen.history.download(row.index)
                }
                AppIconButton {
                    id: removeButton
                    objectName: "historyRemove"
                    visible: !screen.tv
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    width: 40
                    height: 40
                    glyph: "\u2715"
                    glyphSize: 16
                    tint: AppTheme.mutedText
                    tip: L10n.languageCode, L10n.message("remove")
                    onClicked: screen.history.remove(row.index)
                }
            }
        }
    }

    // The clear confirmation: only Clear clears.
    Item {
        id: confirm
        property bool open: false
        // On the television the dialog holds the arrows while open, takes the focus on opening
        // and gives it back to its opener on closing.
        readonly property bool tvFocusScope: true
        // Shown: the focus enters, unless the dialog put it on a field of its own.
        onVisibleChanged: {
            if (!UiEnvironment.tvShell || !confirm.visible)
                return
            for (let p = confirm.Window.activeFocusItem; p; p = p.parent)
                if (p === confirm)
                    return
            const first = FocusNavigator.firstStop(confirm)
            if (first)
                first.forceActiveFocus()
        }
        property Item tvOpener: null
        onOpenChanged: {
            if (!UiEnvironment.tvShell)
                return
            if (confirm.open) {
                confirm.tvOpener = confirm.Window.activeFocusItem
            } else if (confirm.tvOpener) {
                confirm.tvOpener.forceActiveFocus()
                confirm.tvOpener = null
            }
        }
        anchors.fill: parent
        visible: open
        z: 50
        Rectangle { anchors.fill: parent; color: "#8a000000"; MouseArea { anchors.fill: parent; onClicked: confirm.open = false } }
        Rectangle {
            objectName: "historyClearDialog"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            height: dialogColumn.implicitHeight + 40
            radius: 14
            color: AppTheme.surface
            Column {
                id: dialogColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
                spacing: 12
                Text { text: L10n.languageCode, L10n.message("clearWatchHistoryTitle"); color: AppTheme.text; font: AppTheme.titleMedium }
                Text { width: parent.width; text: L10n.languageCode, L10n.message("historyClearLocalOnly"); color: AppTheme.mutedText; font: AppTheme.bodyMedium; wrapMode: Text.WordWrap }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    AppButton { objectName: "historyClearCancel"; size: "sm"; label: L10n.languageCode, L10n.message("cancel"); action: function() { confirm.open = false } }
                    AppButton {
                        objectName: "historyClearConfirm"
                        size: "sm"
                        label: L10n.languageCode, L10n.message("clear")
                        action: function() { confirm.open = false; screen.history.clearAll() }
                    }
                }
            }
        }
    }

    Keys.onEscapePressed: (event) => {
        if (confirm.open) { confirm.open = false; event.accepted = true }
        else if (screen.searchOpen) { screen.closeSearch(); event.accepted = true }
        else event.accepted = false
    }
}
