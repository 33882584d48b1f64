import QtQuick
import Zelv.Ui

// "/tv/watch": the live channel in full on the television shell, with the info bar, the digit
// display, the browse panes, the channel guide, the schedule and the player settings over it.
// The keys the focused controls leave go to the overlay's state (zapping, numbers, Back).
FocusScope {
    id: screen

    property LibraryProvider library: null
    property PlaybackProvider playback: null

    objectName: "TvLiveOverlayScreen"
    focus: true

    TvLiveOverlayScreenState {
        id: overlay
        library: screen.library
        playback: screen.playback
        onFocusRequested: (target) => screen.giveFocus(target)
    }

    PlayerSettingsPanelState {
        id: settings
        playback: screen.playback
        onOpenChanged: if (!open && overlay.layer === "settings") overlay.overlayClosedByBack()
        onOnRootChanged: overlay.setSettingsOnSubPage(!onRoot)
    }

    Connections {
        target: overlay
        function onViewChanged() {
            if (overlay.layer === "settings" && !settings.open)
                settings.show()
            else if (overlay.layer !== "settings" && settings.open)
                settings.close()
        }
    }

    function giveFocus(target) {
        const bar = infoBar.item as TvLiveInfoBar
        if (target === "play" && bar)
            bar.focusPlay()
        else if (target === "browse" && bar)
            bar.focusBrowse()
        else if (target === "root")
            root.forceActiveFocus()
    }

    // Runs after the first frame.
    Timer {
        interval: 0
        running: true
        onTriggered: overlay.start()
    }

    FocusScope {
        id: root
        objectName: "tvLiveRoot"
        anchors.fill: parent
        focus: true

        Keys.onPressed: (event) => {
            const bar = infoBar.item as TvLiveInfoBar
            event.accepted = overlay.key(event.key, event.isAutoRepeat, bar ? bar.playheadFocused : false)
        }

        Rectangle {
            anchors.fill: parent
            color: "black"
        }

        PlaybackVideoSurface {
            id: surface
            objectName: "tvLiveVideoSurface"
            anchors.fill: parent
            playback: screen.playback
            hostsVideo: overlay.showVideo
            visible: overlay.showVideo

            AudioOnlyStage {
                anchors.fill: parent
                surface: surface
            }
        }

        AppSpinner {
            anchors.centerIn: parent
            width: 48
            height: 48
            visible: overlay.showSpinner
        }

        TvLiveEmptyView {
            anchors.centerIn: parent
            visible: overlay.showEmpty
            hasSources: overlay.hasSources
            onOpenSources: overlay.openSources()
            onHome: overlay.goHome()
        }

        PlayerLoadingBadge {
            objectName: "player-loading-badge"
            anchors.centerIn: parent
            visible: overlay.showLoadingBadge
            label: overlay.infoTitle
            artworkUrl: overlay.infoLogoUrl
        }

        Column {
            objectName: "tvLiveError"
            anchors.centerIn: parent
            width: Math.min(480, parent.width - 48)
            visible: overlay.showError
            spacing: 16
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: overlay.errorText
                color: "white"
                font.pixelSize: 18
            }
            Loader {
                anchors.horizontalCenter: parent.horizontalCenter
                active: overlay.showError
                sourceComponent: TvLiveTextButton {
                    objectName: "tvLiveRetry"
                    text: L10n.message("retry")
                    Component.onCompleted: forceActiveFocus()
                    onActivated: overlay.retry()
                }
            }
        }

        TvLiveDigitOsd {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 48
            visible: overlay.digits !== ""
            digits: overlay.digits
        }

        Loader {
            id: infoBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            active: overlay.showInfoBar
            sourceComponent: TvLiveInfoBar {
                overlay: overlay
            }
        }

        Loader {
            anchors.fill: parent
            active: overlay.layer === "browse"
            focus: active
            sourceComponent: TvLiveBrowsePanes {
                overlay: overlay
                focus: true
            }
        }

        Loader {
            anchors.fill: parent
            active: overlay.layer === "guide"
            focus: active
            sourceComponent: TvLiveGuidePanel {
                overlay: overlay
                focus: true
            }
        }

        Loader {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            width: 440
            active: overlay.layer === "epg" && overlay.infoTitle !== ""
            focus: active
            sourceComponent: TvLiveSchedulePanel {
                overlay: overlay
                focus: true
            }
        }

        PlayerSettingsPanel {
            anchors.fill: parent
            panelState: settings
        }
    }
}
