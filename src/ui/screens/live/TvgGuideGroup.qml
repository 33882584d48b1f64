import QtQuick
import Zelv.Ui

// One guide channel block: the header row (title, details, start over of the airing programme,
// watch live) and, expanded, the programmes of its channel under their day headings, each with
// the action its state allows; a programme row opens the programme sheet.
Column {
    id: block

    required property int index
    required property string tvgId
    required property string title
    required property string details
    required property string nowLine
    required property bool expanded
    required property var programmes
    required property bool startOver
    required property var chips
    required property bool loading
    required property bool anyCatchup
    signal toggle(string tvgId)
    signal play(int row)
    signal playChannel(int row, int channel)
    signal startOverClicked(int row)
    signal recordClicked(int row)
    signal playProgramme(int row, int programme)
    signal openProgramme(int row, int programme)

    objectName: "tvgGuideGroup"

    Item {
        width: block.width
        height: 56
        Text {
            id: arrow
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: block.expanded ? "\u25BE" : "\u203A"
            color: AppTheme.mutedText
            font.pixelSize: 16
        }
        Column {
            anchors { left: arrow.right; leftMargin: 10; right: actions.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            Text { text: block.title; color: AppTheme.text; font.pixelSize: 14; font.weight: Font.Bold; elide: Text.ElideRight; width: parent.width }
            Text { text: block.details; color: AppTheme.mutedText; font.pixelSize: 12; elide: Text.ElideRight; width: parent.width }
        }
        MouseArea { anchors.fill: parent; enabled: !UiEnvironment.tvShell; onClicked: block.toggle(block.tvgId) }
        // On the television the element is one focus stop.
        TvFocusable {
            anchors.fill: parent
            anchors.rightMargin: actions.width + 16
            enabled: UiEnvironment.tvShell
            visible: enabled
            radius: 10
            selectAction: function() { block.toggle(block.tvgId) }
        }
        Row {
            id: actions
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 6
            TvHeaderChip {
                objectName: "tvgStartOver"
                visible: block.startOver
                text: L10n.languageCode, L10n.message("startOver")
                onClicked: block.startOverClicked(block.index)
            }
            TvIconButton {
                objectName: "tvgRecord"
                anchors.verticalCenter: parent.verticalCenter
                visible: block.anyCatchup
                glyph: "\u25CF"
                glyphColor: AppTheme.accent
                tip: L10n.languageCode, L10n.message("recordFromArchive")
                onClicked: block.recordClicked(block.index)
            }
            TvHeaderChip {
                id: watch
                objectName: "tvgWatch"
                text: L10n.languageCode, L10n.message("navTv")
                onClicked: block.play(block.index)
            }
        }
    }
    // A group of several channels: one chip per channel, which plays that one.
    Flow {
        objectName: "tvgChips"
        visible: block.expanded && block.chips.length > 1
        x: 40
        width: block.width - 52
        spacing: 8
        bottomPadding: 4
        Repeater {
            model: block.expanded ? block.chips : []
            delegate: TvHeaderChip {
                required property int index
                required property string modelData
                objectName: "tvgChannelChip"
                text: modelData
                onClicked: block.playChannel(block.index, index)
            }
        }
    }
    Item {
        visible: block.expanded && block.loading
        width: block.width
        height: 10
        IndeterminateBar {
            objectName: "tvgLoading"
            x: 40
            width: parent.width - 52
            height: 2
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Column {
        visible: block.expanded && !block.loading && block.programmes.length === 0
        width: block.width
        bottomPadding: 10
        spacing: 8
        Text {
            objectName: "tvgNoEntries"
            leftPadding: 40
            topPadding: 6
            width: parent.width
            text: L10n.languageCode, L10n.message("noEpgEntriesForTvgId")
            color: AppTheme.mutedText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        AppActionButton {
            objectName: "tvgNoEntriesRecord"
            x: 40
            visible: block.anyCatchup
            variant: "outlined"
            icon: "\u25CF"
            label: L10n.languageCode, L10n.message("recordFromArchive")
            action: function() { block.recordClicked(block.index) }
        }
    }
    Repeater {
        model: block.expanded && !block.loading ? block.programmes : []
        delegate: Item {
            id: line
            required property var modelData
            objectName: modelData.heading ? "tvgDayHeading" : "tvgProgramme"
            readonly property string title: modelData.title
            readonly property string trailing: modelData.trailing ?? ""
            width: block.width
            height: label.implicitHeight
            Text {
                id: label
                anchors { left: parent.left; right: trailingAction.left; rightMargin: 8 }
                leftPadding: 40
                topPadding: line.modelData.heading ? (line.modelData.first ? 4 : 12) : 6
                bottomPadding: line.modelData.heading ? 2 : 6
                text: line.modelData.heading ? line.modelData.title : line.modelData.title + "  \u00b7  " + line.modelData.subtitle
                color: line.modelData.heading ? AppTheme.accent : AppTheme.text
                font.pixelSize: 13
                font.weight: line.modelData.heading || line.modelData.airing ? Font.Bold : Font.Medium
                elide: Text.ElideRight
            }
            MouseArea {
                anchors.fill: label
                enabled: !line.modelData.heading && !UiEnvironment.tvShell
                onClicked: block.openProgramme(block.index, line.modelData.index)
            }
            TvFocusable {
                anchors.fill: label
                enabled: !line.modelData.heading && UiEnvironment.tvShell
                visible: enabled
                radius: 8
                selectAction: function() { block.openProgramme(block.index, line.modelData.index) }
            }
            Item {
                id: trailingAction
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                width: line.trailing === "" ? 0 : (button.visible ? button.width : mark.implicitWidth)
                height: Math.max(button.visible ? button.height : 0, mark.implicitHeight)
                TvIconButton {
                    id: button
                    objectName: "tvgProgrammeAction"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: line.trailing === "catchup" || line.trailing === "startOver"
                    glyph: line.trailing === "catchup" ? "\u25F7" : "\u21BA"
                    glyphColor: AppTheme.accent
                    tip: L10n.languageCode, L10n.message(line.trailing === "catchup" ? "playCatchup" : "startOver")
                    onClicked: block.playProgramme(block.index, line.modelData.index)
                }
                Text {
                    id: mark
                    anchors.verticalCenter: parent.verticalCenter
                    visible: line.trailing === "reminder" || line.trailing === "live"
                    text: line.trailing === "reminder" ? "\u{1F514}" : "\u25C9"
                    color: "#22C55E"
                    font.pixelSize: 14
                }
            }
        }
    }
    Rectangle { width: block.width; height: 1; color: AppTheme.divider }
}
