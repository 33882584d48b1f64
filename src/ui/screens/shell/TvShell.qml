import QtQuick
import Zelv.Ui

// The television shell's rail: a narrow column of focusable entries driven by the remote (the
// word, Now playing while the playback is docked, the tabs with My List before Settings, then
// Search and Sources). Right enters the page (contentScope), Left on the page's leftmost
// element comes back, and a chosen tab keeps the focus here while its page builds.
FocusScope {
    id: tvShell

    property ShellDestinations destinations
    property int selectedIndex: 0
    property var onSelect: null
    property var onPush: null
    property PlaybackProvider playback
    // The page's focus scope (the shell's content area).
    property Item contentScope: null
    readonly property bool docked: playback !== null && playback.minimized
    readonly property alias rules: railRules

    objectName: "tvRail"
    width: 112
    // The arrows move among the rail's entries only; Right enters the page by the rules below.
    readonly property bool tvFocusScope: true

    TvShellRail {
        id: railRules
        rail: tvShell
        content: tvShell.contentScope
        selectedEntry: tvShell.entryAt(tvShell.selectedIndex)
    }

    MiniPlayerBarState {
        id: nowPlaying
        playback: tvShell.playback
    }

    function select(position) {
        if (tvShell.onSelect) tvShell.onSelect.call(null, position)
        railRules.pinRail()
    }

    // The rail's entries in their order, each built once: the tabs but the last, My List (tab
    // -1), then the last tab (Settings).
    readonly property var entries: {
        const n = destinations ? destinations.count : 0
        const out = []
        for (let i = 0; i < n; ++i) {
            const at = destinations.index(i, 0)
            out.push({
                tab: i,
                label: (L10n.languageCode, destinations.data(at, ShellDestinations.LabelRole)),
                icon: destinations.data(at, ShellDestinations.IconRole),
                selectedIcon: destinations.data(at, ShellDestinations.SelectedIconRole)
            })
        }
        out.splice(Math.max(0, n - 1), 0, { tab: -1, label: "", icon: "", selectedIcon: "" })
        return out
    }

    // The rail entry of a tab position (clamped to the tabs).
    function entryAt(position) {
        const n = destinations ? destinations.count : 0
        if (n === 0) return null
        const tab = Math.max(0, Math.min(position, n - 1))
        for (let k = 0; k < entryRepeater.count; ++k) {
            const item = entryRepeater.itemAt(k)
            if (item && item.tab === tab) return item
        }
        return null
    }

    function focusRail() {
        const entry = railRules.selectedEntry
        if (entry) entry.forceActiveFocus()
    }

    Keys.onRightPressed: function(event) {
        event.accepted = railRules.enterContent(tvShell.Window.activeFocusItem)
    }
    Keys.onUpPressed: function(event) {
        if (nowPlayingEntry.activeFocus) {
            event.accepted = true
        } else if (tvShell.entryAt(0) && tvShell.entryAt(0).activeFocus && railList.contentY > 0) {
            railList.contentY = 0
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: AppTheme.surface
    }

    component RailEntry: TvFocusable {
        id: entry
        property string glyph
        property string text
        property bool selected: false
        width: railColumn.width
        height: entryColumn.implicitHeight + 16
        radius: 12
        Accessible.name: text
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: entry.selected ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.2) : "transparent"
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        Column {
            id: entryColumn
            anchors.centerIn: parent
            width: parent.width - 8
            spacing: 4
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: entry.glyph
                color: entry.selected ? AppTheme.accent : AppTheme.mutedText
                font.pixelSize: 24
            }
            Text {
                objectName: "tvRailLabel"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: entry.text
                color: entry.selected ? AppTheme.text : AppTheme.mutedText
                font.pixelSize: 11
                font.weight: entry.selected ? Font.Bold : Font.Medium
                lineHeight: 1.15
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    component TabEntry: RailEntry {
        required property var modelData
        readonly property int tab: modelData.tab
        readonly property bool myList: tab < 0
        objectName: myList ? "tvRailMyList" : "tvRailItem" + tab
        glyph: myList ? "\u2606" : (tab === tvShell.selectedIndex ? modelData.selectedIcon : modelData.icon)
        text: myList ? (L10n.languageCode, L10n.message("myList")) : modelData.label
        selected: !myList && tab === tvShell.selectedIndex
        selectAction: myList ? function() { if (tvShell.onPush) tvShell.onPush.call(null, "/mylist") }
                             : function() { tvShell.select(tab) }
        focus: selected
        onActiveFocusChanged: if (activeFocus && tab === 0) railList.contentY = 0
    }

    Flickable {
        id: railList
        objectName: "tvRailList"
        anchors.fill: parent
        anchors.margins: 8
        contentHeight: railColumn.implicitHeight
        clip: true
        interactive: false

        Column {
            id: railColumn
            width: railList.width
            spacing: 4

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "ZELV"
                color: AppTheme.text
                font.pixelSize: 16
                font.weight: Font.Black
                font.letterSpacing: 1.1
                bottomPadding: 12
            }

            RailEntry {
                id: nowPlayingEntry
                objectName: "tvNowPlaying"
                visible: tvShell.docked
                glyph: "\u25B6"
                text: L10n.languageCode, L10n.message("nowPlaying")
                selected: true
                selectAction: function() { nowPlaying.restore() }
                longSelectAction: function() {
                    nowPlaying.stop()
                    const home = tvShell.entryAt(0)
                    if (home) home.forceActiveFocus()
                }
            }

            Repeater {
                id: entryRepeater
                model: tvShell.entries
                delegate: TabEntry {}
            }

            AppDivider {
                width: parent.width
            }

            RailEntry {
                objectName: "tvRailSearch"
                glyph: "\u2315"
                text: L10n.languageCode, L10n.message("search")
                selectAction: function() { if (tvShell.onPush) tvShell.onPush.call(null, "/search") }
            }

            RailEntry {
                objectName: "tvRailSources"
                glyph: "\u25A6"
                text: L10n.languageCode, L10n.message("sources")
                selectAction: function() { if (tvShell.onPush) tvShell.onPush.call(null, "/sources") }
            }
        }
    }
}
