import QtQuick
import Zelv.Ui

// The full player: the session's video plane with the desktop and touch controls over it, the
// loading badge, the error card, and beside (or under) it the browse panel; over the page the
// statistics box, the settings panel, the sheets and the right-click menu. In the desktop mini
// window only the picture shows, with its own controls. What it shows comes from the playback
// state; the page's own rules (arrival, the leave paths, disposal) are PlayerScreenState's.
FocusScope {
    id: screen

    property PlaybackProvider playback: null
    property LibraryProvider library: null
    // The host's backlight for the brightness strip; none leaves the screen as it is.
    property ScreenBrightness brightness
    // The profile's caption look (the settings panel names its preset).
    property CaptionStyleProvider captions
    // The desktop and touch controls, or a remote-control set on the television.
    readonly property string controlSet: PlayerControlSets.choice()

    readonly property bool overlayOpen: settings.open || shortcutSheet.open || speedSheet.open || contextMenu.open
                                        || nearbySheet.open || castSheet.open

    // The cast device sheet over the player (the cast buttons of the controls open it).
    function showCastSheet() {
        castSheet.showSheet()
    }

    focus: true

    PlayerScreenState {
        id: screenState
        playback: screen.playback
        // On the television a control that holds Back (an open panel) takes it first.
        onBackRequested: {
            if (screen.controlSet !== "gesture" && tvBack.handle())
                return
            screenState.leavePlayer()
        }
    }

    // "Sleep timer ended — playback paused." once the timer has paused the playback.
    SleepTimerFeedback {
        playback: screen.playback
    }

    GesturePlayerControlsState {
        id: controls
        playback: screen.playback
        window: screen.Window.window
        brightness: screen.brightness
        overlayOpen: screen.overlayOpen
        onLeaveRequested: screenState.leavePlayer()
        onCinemaToggleRequested: screen.toggleCinema()
        onSettingsRequested: settings.show()
        onShortcutsRequested: shortcutSheet.show()
        onSpeedPickerRequested: screen.showSpeedPicker()
        onCaptionsRequested: AppRouter.push("/captions")
        onSpeedCycleChanged: speedSheet.rows = controls.speedRows()
        onNearbyChanged: if (nearbySheet.open) nearbySheet.rows = controls.nearbyRows()
        onNearbyRequested: {
            nearbySheet.rows = controls.nearbyRows()
            nearbySheet.show()
        }
    }

    // The recording or download the top bar and the settings panel offer.
    PlayerDownloadOffer {
        id: downloadOffer
        playback: screen.playback
    }

    PlayerSettingsPanelState {
        id: settings
        playback: screen.playback
        library: screen.library
        downloads: downloadOffer
        captions: screen.captions
        desktop: UiEnvironment.layout === UiEnvironment.Desktop
        onOpenChanged: if (!open) keyboard.forceActiveFocus()
        onLockRequested: controls.locked = true
        onCaptionStyleRequested: AppRouter.push("/captions")
        onShortcutsRequested: shortcutSheet.show()
    }

    // "Download for offline" of the programme on air asks for the pads first; closing the
    // dialog answers no.
    property DvrPadDialogState shownPadDialog: null
    Connections {
        target: downloadOffer
        function onPadDialogChanged() {
            const dialog = downloadOffer.padDialog
            if (!dialog)
                return
            screen.shownPadDialog = dialog
            AppModals.showAppModal(screen, padDialogComponent, {
                useRootNavigator: true,
                onResult: function() { if (dialog) dialog.cancel() }
            })
        }
    }
    Component {
        id: padDialogComponent
        DvrDownloadPadDialog { dialogState: screen.shownPadDialog }
    }

    PlayerBrowsePanelState {
        id: browse
        playback: screen.playback
        library: screen.library
    }

    WatchBrowseLayout {
        id: layout
        width: screen.width
        height: screen.height
        desktopUi: UiEnvironment.desktopUi
        useRail: UiEnvironment.layout === UiEnvironment.Desktop
        panelHidden: browse.hidden
    }

    function toggleCinema() {
        controls.toggleCinema()
    }

    function showSpeedPicker() {
        speedSheet.rows = controls.speedRows()
        speedSheet.show()
    }

    function showContextMenu(x, y) {
        if (controls.locked)
            return
        controls.wakeChrome()
        const at = screen.mapFromItem(videoArea, x, y)
        contextMenu.popup(at.x, at.y, controls.contextMenuEntries())
    }

    function reportOrientation() {
        if (width > 0 && height > 0)
            screenState.orientationReported(width > height)
    }

    Component.onCompleted: {
        screenState.start()
        reportOrientation()
    }
    onWidthChanged: reportOrientation()
    onHeightChanged: reportOrientation()

    // Back (Alt+Left, the Back key) is the page's own leave, never a plain pop; Escape that the
    // controls left alone leaves while the stream opens or failed.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Back || (event.key === Qt.Key_Left && event.modifiers === Qt.AltModifier)) {
            screenState.leavePlayer()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape && screenState.escapePressed()) {
            event.accepted = true
        } else if (screen.controlSet === "gesture" && keyboard.dispatchFromElsewhere(event, false)) {
            event.accepted = true
        }
    }
    Keys.onReleased: (event) => {
        if (screen.controlSet === "gesture" && keyboard.dispatchFromElsewhere(event, true))
            event.accepted = true
    }

    Timer {
        // The docked hand-off, after the frame that showed it.
        interval: 0
        running: screenState.showHandoff
        repeat: false
        onTriggered: screenState.handOff()
    }

    Rectangle {
        anchors.fill: parent
        color: "#000000"
    }

    // The picture with its layers; the whole page in picture-in-picture.
    Item {
        id: videoArea
        objectName: "playerVideoArea"
        x: 0
        y: 0
        width: screenState.inPip ? screen.width : layout.videoWidth
        height: screenState.inPip ? screen.height : layout.videoHeight
        clip: true

        DesktopPlayerKeyboard {
            id: keyboard
            anchors.fill: parent
            controls: controls
            keysEnabled: !screenState.inPip && screen.controlSet === "gesture"
            visible: !screenState.showHandoff

            PlaybackVideoSurface {
                id: surface
                objectName: "playerVideoSurface"
                anchors.fill: parent
                playback: screen.playback
                hostsVideo: !screenState.showHandoff

                AudioOnlyStage {
                    anchors.fill: parent
                    surface: surface
                }

                PlayerChrome {
                    anchors.fill: parent
                    visible: !screenState.inPip && screen.controlSet === "gesture"
                    controls: controls
                    screenState: screenState
                    settings: settings
                    downloads: downloadOffer
                    onContextMenuRequested: (x, y) => screen.showContextMenu(x, y)
                    onCastRequested: screen.showCastSheet()
                }

                TvBackDispatcher { id: tvBack }
                Loader {
                    id: tvControls
                    anchors.fill: parent
                    active: screen.controlSet !== "gesture"
                    focus: active
                    sourceComponent: screen.controlSet === "simpleTv" ? simpleTvControls : tvRemoteControls
                }
                Component {
                    id: tvRemoteControls
                    TvRemotePlayerControls {
                        playback: screen.playback
                        library: screen.library
                        backDispatcher: tvBack
                        errorShown: screenState.hasError && !screenState.inPip
                        errorText: screenState.errorText
                        errorIsDrm: screenState.errorIsDrm
                        onLeave: screenState.leavePlayer()
                        onRetry: screenState.retry()
                        onCastRequested: screen.showCastSheet()
                    }
                }
                Component {
                    id: simpleTvControls
                    SimpleTvPlayerControls {
                        playback: screen.playback
                        backDispatcher: tvBack
                        errorShown: screenState.hasError && !screenState.inPip
                        errorText: screenState.errorText
                        errorIsDrm: screenState.errorIsDrm
                        onLeave: screenState.leavePlayer()
                        onRetry: screenState.retry()
                    }
                }
            }

            PlayerLoadingBadge {
                objectName: "player-loading-badge"
                anchors.centerIn: parent
                visible: screenState.loadingShown && !screenState.inPip
                label: screenState.loadingLabel
                artworkUrl: screenState.loadingArtwork
            }

            // Over the video and the loading badge while an ad plays; empty otherwise.
            VastAdOverlay {
                objectName: "playerAdOverlay"
                anchors.fill: parent
                visible: !screenState.inPip
                playback: screen.playback
            }

            // The error card and, for a media-server stream slow to start (or failed), its
            // next lower quality, over the card and whether the chrome shows or not. The
            // television sets place their own, in their focus order.
            PlayerFailureLayer {
                anchors.fill: parent
                visible: !screenState.inPip && screen.controlSet === "gesture"
                errorShown: screenState.hasError
                errorText: screenState.errorText
                errorIsDrm: screenState.errorIsDrm
                backAction: () => screenState.leavePlayer()
                retryAction: () => screenState.retry()
                externalAction: controls.canOpenExternally ? () => controls.openExternally() : null
                promptText: controls.lowerQualityPrompt
                onPromptAccepted: controls.tryLowerQuality()
                onPromptDismissed: controls.dismissLowerQuality()
            }
        }

        Loader {
            anchors.fill: parent
            active: screenState.desktopMini
            sourceComponent: DesktopPipChrome {
                playback: screen.playback
                closeAction: () => screenState.stopAndLeave()
            }
        }
    }

    // The panel's slot: no room while hidden, but the panel stays mounted with its lists.
    Item {
        id: panelSlot
        objectName: "playerBrowseSlot"
        visible: !screenState.inPip && layout.panelExtent > 0
        x: layout.side ? videoArea.width : 0
        y: layout.side ? 0 : videoArea.height
        width: layout.side ? (browse.hidden ? 0 : layout.panelExtent) : screen.width
        height: layout.side ? screen.height : (browse.hidden ? 0 : layout.panelExtent)
        clip: true

        PlayerBrowsePanel {
            width: layout.side ? layout.panelExtent : screen.width
            height: layout.side ? screen.height : layout.panelExtent
            panelState: browse
            downloads: downloadOffer
            onBackPressed: tvControls.forceActiveFocus()
            enabled: !browse.hidden
            visible: !browse.hidden
            Accessible.ignored: browse.hidden
        }
    }

    StreamStatsOverlay {
        objectName: "streamStatsOverlay"
        x: 12
        y: 12
        playback: screen.playback
        visible: shown && !screenState.inPip
    }

    PlayerSettingsPanel {
        anchors.fill: parent
        panelState: settings
    }

    PlayerOverlaySheet {
        id: shortcutSheet
        objectName: "playerShortcutSheet"
        anchors.fill: parent
        title: L10n.message("keyboardShortcuts")
        onClosed: keyboard.forceActiveFocus()

        Column {
            width: shortcutSheet.bodyWidth
            spacing: 10
            Repeater {
                model: shortcutSheet.open ? controls.shortcutRows() : []
                Row {
                    required property var modelData
                    objectName: "playerShortcutRow"
                    spacing: 8
                    Text {
                        width: 116
                        text: modelData.keys
                        color: AppTheme.accent
                        font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 700)
                    }
                    Text {
                        width: shortcutSheet.bodyWidth - 124
                        text: modelData.description
                        color: "#ffffff"
                        wrapMode: Text.Wrap
                        font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 400)
                    }
                }
            }
        }
    }

    PlayerOverlaySheet {
        id: speedSheet
        objectName: "playerSpeedSheet"
        property var rows: []
        anchors.fill: parent
        overlayForm: true
        title: L10n.message("playbackSpeed")
        onClosed: keyboard.forceActiveFocus()

        Column {
            width: speedSheet.bodyWidth
            Text {
                width: parent.width
                bottomPadding: 8
                text: L10n.message("playbackSpeedCycleHint")
                color: "#9AA0AC"
                wrapMode: Text.Wrap
                font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
            }
            Rectangle { width: parent.width; height: 1; color: Qt.alpha("#ffffff", 0.1) }
            Repeater {
                model: speedSheet.rows
                Item {
                    id: speedRow
                    required property var modelData
                    objectName: "playerSpeedRow"
                    property string label: modelData.label
                    width: speedSheet.bodyWidth
                    height: 44
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            controls.pickSpeed(speedRow.modelData.speed)
                            speedSheet.close()
                        }
                    }
                    Rectangle {
                        objectName: "playerSpeedTick"
                        x: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        radius: 4
                        color: speedRow.modelData.inCycle ? AppTheme.accent : "transparent"
                        border.color: speedRow.modelData.inCycle ? AppTheme.accent : "#9AA0AC"
                        border.width: 2
                        Text {
                            anchors.centerIn: parent
                            visible: speedRow.modelData.inCycle
                            text: "\u2713"
                            color: "#ffffff"
                            font.pixelSize: 14
                        }
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -8
                            onClicked: controls.toggleCycleSpeed(speedRow.modelData.speed)
                        }
                    }
                    Text {
                        x: 40
                        anchors.verticalCenter: parent.verticalCenter
                        text: speedRow.modelData.label
                        color: "#ffffff"
                        font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 500)
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        visible: speedRow.modelData.current
                        text: "\u2713"
                        color: AppTheme.accent
                        font.pixelSize: 18
                    }
                }
            }
        }
    }

    CastDeviceSheet {
        id: castSheet
        anchors.fill: parent
        playback: screen.playback
        library: screen.library
        onClosed: {
            if (screen.controlSet === "gesture")
                keyboard.forceActiveFocus()
            else
                tvControls.forceActiveFocus()
        }
    }

    // The guide around now of the live channel, from its title; refreshed as the guide arrives.
    PlayerOverlaySheet {
        id: nearbySheet
        objectName: "playerNearbySheet"
        property var rows: []
        anchors.fill: parent
        title: controls.nearbyTitle()
        onClosed: keyboard.forceActiveFocus()

        Column {
            width: nearbySheet.bodyWidth
            spacing: 6
            Text {
                width: parent.width
                text: L10n.message("tapPastProgrammeCatchUp")
                color: "#9AA0AC"
                font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
            }
            Text {
                visible: nearbySheet.rows.length === 0
                width: parent.width
                topPadding: 24
                horizontalAlignment: Text.AlignHCenter
                text: controls.nearbyLoading() ? L10n.message("loadingGuide") : L10n.message("noGuideEntriesYet")
                color: "#9AA0AC"
                font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 400)
            }
            Repeater {
                model: nearbySheet.rows
                Item {
                    id: tile
                    required property var modelData
                    objectName: modelData.heading ? "playerNearbyHeading" : "playerNearbyRow"
                    width: nearbySheet.bodyWidth
                    height: modelData.heading ? 28 : 54
                    Text {
                        visible: tile.modelData.heading
                        anchors.bottom: parent.bottom
                        text: tile.modelData.title
                        color: AppTheme.accent
                        font: AppTheme.fontAt(AppTheme.LabelMedium, 12, 800)
                    }
                    Row {
                        visible: !tile.modelData.heading
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Rectangle {
                            id: badgeBox
                            objectName: "playerNearbyBadge"
                            // Wide enough for the longest badge ("Upcoming" and its translations).
                            width: Math.max(64, badgeText.implicitWidth + 16)
                            height: 24
                            radius: 6
                            anchors.verticalCenter: parent.verticalCenter
                            color: tile.modelData.airing ? Qt.alpha("#22C55E", 0.16) : "#22252E"
                            border.color: tile.modelData.airing ? "#22C55E" : "transparent"
                            Text {
                                id: badgeText
                                objectName: "playerNearbyBadgeText"
                                anchors.centerIn: parent
                                text: tile.modelData.badge || ""
                                color: tile.modelData.airing ? "#22C55E" : "#9AA0AC"
                                font: AppTheme.fontAt(AppTheme.LabelSmall, 11, 700)
                            }
                        }
                        Column {
                            width: nearbySheet.bodyWidth - badgeBox.width - 60
                            Text {
                                width: parent.width
                                text: tile.modelData.title
                                color: "#ffffff"
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                font: AppTheme.fontAt(AppTheme.BodyLarge, 14, tile.modelData.airing ? 700 : 500)
                            }
                            Text {
                                text: tile.modelData.line || ""
                                color: "#9AA0AC"
                                font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tile.modelData.icon === "live" ? "\u25C9" : tile.modelData.icon === "history" ? "\u21BA"
                                  : tile.modelData.icon === "clock" ? "\u23F2" : ""
                            color: tile.modelData.icon === "live" ? "#22C55E" : tile.modelData.icon === "history" ? "#EF4444" : "#9AA0AC"
                            font.pixelSize: 16
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !tile.modelData.heading
                        onClicked: {
                            nearbySheet.close()
                            controls.playNearby(tile.modelData.index)
                        }
                    }
                }
            }
        }
    }

    PlayerContextMenu {
        id: contextMenu
        anchors.fill: parent
        onChosen: (value) => controls.chooseMenuEntry(value)
        onOpenChanged: if (!open) keyboard.forceActiveFocus()
    }
}
