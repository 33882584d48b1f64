import QtQuick
import Zelv.Ui

// The live tab's Guide page: the channels the Channels page holds with the programme on now and
// next ("Guide"), or grouped by their guide channel id with each group's programmes ("List").
Item {
    id: page

    required property TvScreenState liveState
    property bool showGrid: true

    objectName: "tvGuidePage"

    Row {
        id: switcher
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter; topMargin: 8 }
        spacing: 6
        TvHeaderChip {
            objectName: "tvGuideGridSegment"
            text: L10n.message("guide")
            active: page.showGrid
            onClicked: page.showGrid = true
        }
        TvHeaderChip {
            objectName: "tvGuideListSegment"
            text: L10n.message("list")
            active: !page.showGrid
            onClicked: page.showGrid = false
        }
        TvHeaderChip {
            objectName: "tvGuideCatchupOnly"
            visible: !page.showGrid
            text: L10n.message("catchupOnly")
            active: catchupOnly
            property bool catchupOnly: true
            onClicked: { catchupOnly = !catchupOnly; page.liveState.setGuideCatchupOnly(catchupOnly) }
        }
    }

    ListView {
        id: nowNext
        objectName: "tvGuideNowNext"
        anchors { left: parent.left; right: parent.right; top: switcher.bottom; bottom: parent.bottom; topMargin: 8 }
        visible: page.showGrid && count > 0
        clip: true
        model: page.liveState.channels
        reuseItems: true
        delegate: Item {
            id: line
            required property int index
            required property string title
            required property string nowLine
            required property string nextLine
            width: nowNext.width
            height: 56
            Column {
                anchors { left: parent.left; right: parent.right; leftMargin: 16; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 2
                Text { text: line.title; color: AppTheme.text; font.pixelSize: 14; font.weight: Font.DemiBold; elide: Text.ElideRight; width: parent.width }
                Text {
                    objectName: "tvGuideLine"
                    width: parent.width
                    elide: Text.ElideRight
                    color: AppTheme.mutedText
                    font.pixelSize: 12
                    text: (line.nowLine !== "" ? L10n.message("now") + " " + line.nowLine : "")
                          + (line.nextLine !== "" ? "   \u203A " + line.nextLine : "")
                }
            }
            MouseArea { anchors.fill: parent; onClicked: page.liveState.play(line.index) }
        }
        onContentYChanged: if (contentY + height > contentHeight - 900) page.liveState.loadMore()
    }

    ListView {
        id: groups
        objectName: "tvGuideGroups"
        anchors { left: parent.left; right: parent.right; top: switcher.bottom; bottom: parent.bottom; topMargin: 8 }
        visible: !page.showGrid
        clip: true
        model: page.liveState.guideGroups
        delegate: TvgGuideGroup {
            width: groups.width
            onToggle: (id) => page.liveState.toggleGuideGroup(id)
            onPlay: (row) => page.liveState.playGuideGroup(row)
        }
    }

    Text {
        anchors { fill: parent; margins: 28 }
        visible: nowNext.count === 0 || (!page.showGrid && groups.count === 0)
        text: nowNext.count === 0 ? L10n.message("epgCatchupAfterLiveSync") : L10n.message("noEpgGroupsMatch")
        color: AppTheme.mutedText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
