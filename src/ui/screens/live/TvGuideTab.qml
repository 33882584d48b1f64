import QtQuick
import Zelv.Ui

// The live tab's Guide page: the channels the Channels page holds in the programme guide's time
// grid ("Guide"), or grouped by their guide channel id with each group's programmes ("List"),
// which has its own search and filters (catch-up only, one category).
Item {
    id: page

    required property TvScreenState liveState
    property bool showGrid: true
    // The sheet over the page: "", "filters" or "category".
    property string panel: ""
    readonly property bool hasChannels: guideGrid.controller.count > 0

    objectName: "tvGuidePage"
    // Each scroll of the list view or of the time grid's rows, for the screen's floating header.
    signal viewScrolled(var view)
    onShowGridChanged: liveState.setGuideListShown(!showGrid)
    Component.onCompleted: liveState.setGuideListShown(!showGrid)

    Row {
        id: switcher
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter; topMargin: 8 }
        visible: page.hasChannels
        height: visible ? implicitHeight : 0
        spacing: 6
        TvHeaderChip {
            objectName: "tvGuideGridSegment"
            text: L10n.languageCode, "\u25A6  " + L10n.message("guide")
            active: page.showGrid
            onClicked: page.showGrid = true
        }
        TvHeaderChip {
            objectName: "tvGuideListSegment"
            text: L10n.languageCode, "\u2630  " + L10n.message("list")
            active: !page.showGrid
            onClicked: page.showGrid = false
        }
    }

    EpgGuideGrid {
        id: guideGrid
        anchors { left: parent.left; right: parent.right; top: switcher.bottom; bottom: parent.bottom; topMargin: 8 }
        visible: page.showGrid && page.hasChannels
        library: page.liveState.library
        source: page.liveState.channels
        onPlayChannel: (row) => page.liveState.play(row)
        onPlayProgram: (row, programme) => page.liveState.playProgramme(row, programme)
        onNearEnd: page.liveState.loadMore()
        onScrolled: (view) => page.viewScrolled(view)
    }

    IptvToolbar {
        id: toolbar
        objectName: "tvGuideToolbar"
        anchors { left: parent.left; right: parent.right; top: switcher.bottom; margins: 12 }
        visible: !page.showGrid && page.hasChannels
        hint: L10n.languageCode, L10n.message("searchEpgHint")
        text: page.liveState.guideSearch
        countLabel: groups.count
        filtersActive: page.liveState.guideFiltersActive
        onEdited: (text) => page.liveState.setGuideSearch(text)
        onFiltersClicked: page.panel = "filters"
    }

    ListView {
        id: groups
        objectName: "tvGuideGroups"
        anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom; topMargin: 8 }
        visible: !page.showGrid && page.hasChannels
        clip: true
        onContentYChanged: page.viewScrolled(groups)
        model: page.liveState.guideGroups
        bottomMargin: MiniPlayerLayout.miniPlayerScrollBottomInset(UiEnvironment.tvShell, page.liveState.playback !== null && page.liveState.playback.minimized)
        // After the groups, the catch-up channels that have no guide id.
        footer: Column {
            objectName: "tvGuideNoTvg"
            readonly property var tiles: page.liveState.guideGroups.noTvgCatchup
            width: groups.width
            visible: tiles.length > 0
            height: visible ? implicitHeight : 0
            spacing: 6
            Text {
                visible: groups.count === 0
                width: parent.width
                topPadding: 16
                horizontalAlignment: Text.AlignHCenter
                text: L10n.languageCode, L10n.message("noEpgGroupsMatch")
                color: AppTheme.mutedText
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "tvGuideNoTvgHeading"
                leftPadding: 12
                topPadding: 14
                text: "Catchup without tvg-id (" + parent.tiles.length + ")"
                color: AppTheme.text
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            Repeater {
                model: parent.tiles
                delegate: Item {
                    id: noTvgTile
                    required property int index
                    required property var modelData
                    objectName: "tvGuideNoTvgTile"
                    width: groups.width
                    height: 52
                    Rectangle {
                        anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
                        radius: 10
                        color: AppTheme.raisedSurface
                        Column {
                            anchors { left: parent.left; leftMargin: 12; right: parent.right; rightMargin: 12 + tileRecord.width; verticalCenter: parent.verticalCenter }
                            Text { width: parent.width; text: noTvgTile.modelData.title; color: AppTheme.text; font.pixelSize: 14; font.weight: Font.Bold; elide: Text.ElideRight }
                            Text { width: parent.width; text: noTvgTile.modelData.subtitle; color: AppTheme.mutedText; font.pixelSize: 12; elide: Text.ElideRight }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !UiEnvironment.tvShell
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: (mouse) => {
                            if (mouse.button === Qt.RightButton)
                                MediaItemMenus.showChannel(page.liveState.noTvgCatchupList, noTvgTile.index, mapToItem(null, mouse.x, mouse.y), true, page.liveState)
                            else
                                page.liveState.playNoTvgCatchup(noTvgTile.index)
                        }
                        onPressAndHold: MediaItemMenus.showChannel(page.liveState.noTvgCatchupList, noTvgTile.index, Qt.point(0, 0), false, page.liveState)
                    }
                    TvFocusable {
                        anchors { fill: parent; leftMargin: 12; rightMargin: 24 + tileRecord.width }
                        enabled: UiEnvironment.tvShell
                        visible: enabled
                        radius: 10
                        selectAction: function() { page.liveState.playNoTvgCatchup(noTvgTile.index) }
                        longSelectAction: function() { MediaItemMenus.showChannel(page.liveState.noTvgCatchupList, noTvgTile.index, Qt.point(0, 0), false, page.liveState) }
                    }
                    // Above the tile's own press area, so its click records rather than plays.
                    TvIconButton {
                        id: tileRecord
                        objectName: "tvGuideNoTvgRecord"
                        anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                        glyph: "\u25CF"
                        glyphColor: AppTheme.accent
                        tip: L10n.languageCode, L10n.message("recordFromArchive")
                        onClicked: page.liveState.recordNoTvgCatchup(noTvgTile.index)
                    }
                }
            }
        }
        delegate: TvgGuideGroup {
            width: groups.width
            onToggle: (id) => page.liveState.toggleGuideGroup(id)
            onPlay: (row) => page.liveState.playGuideGroup(row)
            onPlayChannel: (row, channel) => page.liveState.playGuideChannel(row, channel)
            onStartOverClicked: (row) => page.liveState.startOverGuideGroup(row)
            onRecordClicked: (row) => page.liveState.recordGuideGroup(row)
            onPlayProgramme: (row, programme) => page.liveState.playGuideProgramme(row, programme)
            onOpenProgramme: (row, programme) => {
                if (page.liveState.openGuideProgramme(row, programme))
                    page.openSheet()
            }
        }
    }

    // The programme sheet of a list row, over the whole window.
    function openSheet() {
        AppModals.showAppModal(page, sheetComponent, {
            useRootNavigator: true,
            isScrollControlled: true,
            onResult: function() { page.liveState.guideSheet.close() }
        })
    }
    Component {
        id: sheetComponent
        EpgProgramSheet { sheetState: page.liveState.guideSheet }
    }

    // "Download for offline" asks for the pads in a dialog of its own; closing it answers no.
    property DvrPadDialogState shownPadDialog: null
    Connections {
        target: page.liveState.guideSheet
        function onPadDialogChanged() {
            const dialog = page.liveState.guideSheet.padDialog
            if (!dialog)
                return
            page.shownPadDialog = dialog
            AppModals.showAppModal(page, padDialogComponent, {
                useRootNavigator: true,
                onResult: function() { if (dialog) dialog.cancel() }
            })
        }
    }
    Component {
        id: padDialogComponent
        DvrDownloadPadDialog { dialogState: page.shownPadDialog }
    }

    Text {
        objectName: "tvGuideEmpty"
        anchors { fill: parent; margins: 28 }
        visible: !page.hasChannels || (!page.showGrid && groups.count === 0 && page.liveState.guideGroups.noTvgCatchup.length === 0)
        text: L10n.languageCode, !page.hasChannels ? L10n.message("epgCatchupAfterLiveSync") : L10n.message("noEpgGroupsMatch")
        color: AppTheme.mutedText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }

    TvGuideFiltersSheet {
        anchors.fill: parent
        open: page.panel === "filters"
        liveState: page.liveState
        onPickCategory: page.panel = "category"
        onDismissed: page.panel = ""
    }
    IptvCategoryPicker {
        objectName: "tvGuideCategoryPicker"
        anchors.fill: parent
        open: page.panel === "category"
        title: L10n.languageCode, L10n.message("filterEpgByCategory")
        categories: page.liveState.categories
        selectedId: page.liveState.guideCategoryFilterId
        onPicked: (id) => {
            page.liveState.setGuideCategoryFilter(id)
            page.panel = "filters"
        }
        onDismissed: page.panel = "filters"
    }
}
