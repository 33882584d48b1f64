import QtQuick
import Zelv.Ui

// One guide channel block: the header row (title, details, watch live) and, expanded, the
// programmes of its channel under their day headings.
Column {
    id: block

    required property int index
    required property string tvgId
    required property string title
    required property string details
    required property string nowLine
    required property bool expanded
    required property var programmes
    signal toggle(string tvgId)
    signal play(int row)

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
            anchors { left: arrow.right; leftMargin: 10; right: watch.left; verticalCenter: parent.verticalCenter }
            Text { text: block.title; color: AppTheme.text; font.pixelSize: 14; font.weight: Font.Bold; elide: Text.ElideRight; width: parent.width }
            Text { text: block.details; color: AppTheme.mutedText; font.pixelSize: 12; elide: Text.ElideRight; width: parent.width }
        }
        MouseArea { anchors.fill: parent; enabled: !UiEnvironment.tvShell; onClicked: block.toggle(block.tvgId) }
        // On the television the element is one focus stop.
        TvFocusable {
            anchors.fill: parent
            anchors.rightMargin: watch.width + 16
            enabled: UiEnvironment.tvShell
            visible: enabled
            radius: 10
            selectAction: function() { block.toggle(block.tvgId) }
        }
        TvHeaderChip {
            id: watch
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            text: L10n.message("navTv")
            onClicked: block.play(block.index)
        }
    }
    Repeater {
        model: block.expanded ? block.programmes : []
        delegate: Text {
            required property var modelData
            width: block.width
            leftPadding: 40
            topPadding: modelData.heading ? (modelData.first ? 4 : 12) : 2
            bottomPadding: 2
            text: modelData.heading ? modelData.title : modelData.title + "  \u00b7  " + modelData.subtitle
            color: modelData.heading ? AppTheme.accent : AppTheme.text
            font.pixelSize: 13
            font.weight: modelData.heading || modelData.airing ? Font.Bold : Font.Medium
        }
    }
    Rectangle { width: block.width; height: 1; color: AppTheme.divider }
}
