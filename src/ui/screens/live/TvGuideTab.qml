import QtQuick
import Zelv.Ui

// The live tab's Guide page: the channels the Channels page holds in the programme guide's time
// grid ("Guide"), or grouped by their guide channel id with each group's programmes ("List").
Item {
    id: page

    required property TvScreenState liveState
    property bool showGrid: true

    objectName: "tvGuidePage"
    onShowGridChanged: liveState.setGuideListShown(!showGrid)
    Component.onCompleted: liveState.setGuideListShown(!showGrid)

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

    EpgGuideGrid {
        id: guideGrid
        anchors { left: parent.left; right: parent.right; top: switcher.bottom; bottom: parent.bottom; topMargin: 8 }
        visible: page.showGrid && controller.count > 0
        library: page.liveState.library
        source: page.liveState.channels
        onPlayChannel: (row) => page.liveState.play(row)
        onPlayProgram: (row, programme) => page.liveState.playProgramme(row, programme)
        onNearEnd: page.liveState.loadMore()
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
        visible: guideGrid.controller.count === 0 || (!page.showGrid && groups.count === 0)
        text: guideGrid.controller.count === 0 ? L10n.message("epgCatchupAfterLiveSync") : L10n.message("noEpgGroupsMatch")
        color: AppTheme.mutedText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
