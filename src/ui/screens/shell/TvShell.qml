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

    // The rail entry of a tab position (clamped to the tabs).
    function entryAt(position) {
        const n = entryRepeater.count
        if (n === 0) return null
        const i = Math.max(0, Math.min(position, n - 1))
        return i < n - 1 ? entryRepeater.itemAt(i) : lastRepeater.itemAt(i)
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
        required property int index
        required property string label
        required property string icon
        required property string selectedIcon
        objectName: "tvRailItem" + index
        glyph: index === tvShell.selectedIndex ? selectedIcon : icon
        text: label
        selected: index === tvShell.selectedIndex
        selectAction: function() { tvShell.select(index) }
        focus: index === tvShell.selectedIndex
        onActiveFocusChanged: if (activeFocus && index === 0) railList.contentY = 0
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

            // The tabs but the last, My List, then the last tab (Settings).
            Repeater {
                id: entryRepeater
                model: tvShell.destinations
                delegate: TabEntry {
                    visible: index < entryRepeater.count - 1
                }
            }

            RailEntry {
                objectName: "tvRailMyList"
                glyph: "\u2606"
                text: L10n.languageCode, L10n.message("myList")
                selectAction: function() { if (tvShell.onPush) tvShell.onPush.call(null, "/mylist") }
            }

            Repeater {
                id: lastRepeater
                model: tvShell.destinations
                delegate: TabEntry {
                    visible: index === lastRepeater.count - 1
                }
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
