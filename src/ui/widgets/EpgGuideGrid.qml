import QtQuick
import Zelv.Ui

// The programme guide's time grid: a header line (channel count, window, jump to live), the
// channel column (a list of rows) and the timeline, one item that draws the programme boxes
// of the rows in view (GuideGridItem). Both vertical lists move together through the
// controller's coupling; the timeline's header scrolls sideways with the rows. A box opens the
// programme sheet; a channel row plays it (a long press toggles its star). On the television
// the channel rows and the timeline are focus stops, the timeline stepping its own boxes.
FocusScope {
    id: grid

    property alias library: controller.library
    property alias source: controller.source
    property alias translucent: controller.translucent
    property alias selectedChannelId: controller.selectedChannelId
    property bool tvShell: UiEnvironment.tvShell
    readonly property GuideGridController controller: controller

    signal playChannel(int row)
    signal playProgram(int row, var programme)
    signal nearEnd()
    // The channel rows scrolled, by the pointer or through the timeline they follow; for a
    // floating header above.
    signal scrolled(var view)

    objectName: "epgGuideGrid"

    // The timeline's sheet host: opened over the whole window.
    function openSheet() {
        AppModals.showAppModal(grid, sheetComponent, {
            useRootNavigator: true,
            isScrollControlled: true,
            onResult: function() {
                controller.sheet.close()
                // Back on the television, the box that opened the sheet holds the focus again.
                if (grid.tvShell && controller.focusCell >= 0)
                    painter.forceActiveFocus()
            }
        })
    }
    function jumpToLive(animated) {
        const target = controller.jumpToLiveX(Math.max(0, timeline.contentWidth - timeline.width))
        xAnimation.stop()
        if (animated) {
            xAnimation.duration = AppTheme.motion(280)
            xAnimation.to = target
            xAnimation.start()
        } else {
            timeline.contentX = target
        }
    }
    function revealFocus() {
        const maxX = Math.max(0, timeline.contentWidth - timeline.width)
        const maxY = Math.max(0, timeline.contentHeight - timeline.height)
        const rowsViewport = timeline.height - 28
        xAnimation.stop()
        yAnimation.stop()
        if (controller.focusCell >= 0) {
            xAnimation.duration = AppTheme.motion(180)
            xAnimation.to = controller.focusCentreX(timeline.width, maxX)
            xAnimation.start()
        }
        yAnimation.duration = AppTheme.motion(180)
        yAnimation.to = controller.focusCentreY(rowsViewport, maxY)
        yAnimation.start()
    }

    Component.onCompleted: liveJump.restart()

    // After the frame that laid the timeline out: no animation.
    Timer {
        id: liveJump
        interval: 0
        onTriggered: grid.jumpToLive(false)
    }

    GuideGridController {
        id: controller
        tvShell: grid.tvShell
        onMoveRowsTo: (offset) => timeline.contentY = offset
        onMoveChannelsTo: (offset) => channelList.contentY = offset
        onJumpToLiveRequested: liveJump.restart()
        onSheetRequested: grid.openSheet()
        onPlayChannel: (row) => grid.playChannel(row)
        onPlayProgram: (row, programme) => grid.playProgram(row, programme)
        onNearEnd: grid.nearEnd()
        onFocusChannelColumn: (row) => {
            channelList.positionViewAtIndex(row, ListView.Contain)
            const item = channelList.itemAtIndex(row)
            if (item)
                item.forceActiveFocus()
        }
        onFocusChanged: if (grid.tvShell && controller.focusRow >= 0) grid.revealFocus()
    }

    Component {
        id: sheetComponent
        EpgProgramSheet { sheetState: controller.sheet }
    }

    // "Download for offline" asks for the pads in a dialog of its own; closing it answers no.
    property DvrPadDialogState shownPadDialog: null
    Connections {
        target: controller.sheet
        function onPadDialogChanged() {
            const dialog = controller.sheet.padDialog
            if (!dialog)
                return
            grid.shownPadDialog = dialog
            AppModals.showAppModal(grid, padDialogComponent, {
                useRootNavigator: true,
                onResult: function() { if (dialog) dialog.cancel() }
            })
        }
    }
    Component {
        id: padDialogComponent
        DvrDownloadPadDialog { dialogState: grid.shownPadDialog }
    }

    Text {
        anchors.centerIn: parent
        visible: controller.count === 0
        text: L10n.message("noChannelsForGuideYet")
        color: AppTheme.mutedText
        font: AppTheme.bodyMedium
    }

    Item {
        id: headerLine
        visible: controller.count > 0
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 36
        Text {
            objectName: "epgGuideHeaderLine"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: controller.headerLine
            color: AppTheme.mutedText
            font.pixelSize: 11
        }
        AppActionButton {
            objectName: "epgJumpToLive"
            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
            variant: "text"
            icon: "\u25C9"
            label: L10n.message("jumpToLive")
            action: function() { grid.jumpToLive(true) }
        }
    }

    Item {
        id: body
        visible: controller.count > 0
        anchors { left: parent.left; right: parent.right; top: headerLine.bottom; bottom: parent.bottom }

        Rectangle {
            id: channelHeader
            width: 112
            height: 28
            color: controller.translucent ? Qt.rgba(0x1C / 255, 0x1F / 255, 0x28 / 255, 0.72) : "#1C1F28"
            Text {
                anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                text: L10n.message("channel")
                color: AppTheme.mutedText
                font.pixelSize: 11
                font.bold: true
            }
        }

        ListView {
            id: channelList
            objectName: "epgGuideChannels"
            anchors { left: parent.left; top: channelHeader.bottom; bottom: parent.bottom }
            width: 112
            clip: true
            model: controller.rows
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            onContentYChanged: {
                controller.channelsScrolled(contentY, height, Math.max(0, contentHeight - height))
                grid.scrolled(channelList)
            }
            onHeightChanged: controller.channelsScrolled(contentY, height, Math.max(0, contentHeight - height))
            delegate: TvFocusable {
                id: channelRow
                required property int index
                required property string title
                required property bool favorite
                objectName: "epgGuideChannelRow"
                width: channelList.width
                height: controller.rowHeight
                radius: 6
                autofocus: grid.tvShell && index === controller.selectedRow
                selectAction: function() { controller.playChannelAt(channelRow.index) }
                longSelectAction: function() { controller.toggleFavoriteAt(channelRow.index) }
                onFocusChange: (focused) => {
                    if (!focused)
                        return
                    controller.focusChannelRow(channelRow.index)
                }
                Row {
                    x: 6
                    width: channelRow.width - 12
                    height: channelRow.height
                    spacing: 4
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: channelRow.favorite ? "\u2605" : "\u2606"
                        color: channelRow.favorite ? "#E11D48" : AppTheme.mutedText
                        font.pixelSize: 14
                    }
                    Text {
                        objectName: "epgGuideChannelTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 18
                        text: channelRow.title
                        color: AppTheme.text
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                }
                Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: "#2A2F3A" }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#2A2F3A" }
            }
        }

        Flickable {
            id: timeline
            objectName: "epgGuideTimeline"
            anchors { left: channelList.right; right: parent.right; top: parent.top; bottom: parent.bottom }
            clip: true
            contentWidth: controller.timelineWidth
            contentHeight: 28 + controller.count * controller.rowHeight
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.HorizontalAndVerticalFlick
            onContentYChanged: controller.rowsScrolled(contentY, Math.max(0, contentHeight - height))
            onContentXChanged: controller.timelineScrolled(contentX, width)

            NumberAnimation { id: xAnimation; objectName: "epgGuideCentreX"; target: timeline; property: "contentX"; easing.type: Easing.OutCubic }
            NumberAnimation { id: yAnimation; objectName: "epgGuideCentreY"; target: timeline; property: "contentY"; easing.type: Easing.OutCubic }

            GuideGridItem {
                id: painter
                objectName: "epgGuideCells"
                x: timeline.contentX
                y: timeline.contentY
                width: timeline.width
                height: timeline.height
                contentX: timeline.contentX
                contentY: timeline.contentY
                controller: controller
                showFocus: activeFocus
                activeFocusOnTab: grid.tvShell
                onActiveFocusChanged: {
                    if (activeFocus && controller.focusCell < 0)
                        controller.enterTimeline(Math.max(0, controller.focusRow))
                }
                Keys.onPressed: (event) => {
                    const direction = FocusNavigator.directionOfKey(event.key)
                    if (direction >= 0) {
                        event.accepted = controller.moveFocus(direction) || FocusNavigator.move(painter, direction)
                        return
                    }
                    if (TvKeys.isSelect(event.key) && controller.focusCell >= 0) {
                        controller.openCell(controller.focusRow, controller.focusCell)
                        event.accepted = true
                    }
                }
                TapHandler {
                    enabled: !grid.tvShell
                    onTapped: (eventPoint) => painter.tapAt(eventPoint.position.x, eventPoint.position.y)
                }
            }
        }
    }
}
