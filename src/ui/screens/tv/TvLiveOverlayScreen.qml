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
        id: liveState
        library: screen.library
        playback: screen.playback
        onFocusRequested: (target) => screen.giveFocus(target)
    }
    // Says once that the sleep timer paused playback.
    SleepTimerFeedback {
        playback: screen.playback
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
        onTriggered: liveState.start()
    }

    FocusScope {
        id: root
        objectName: "tvLiveRoot"
        anchors.fill: parent
        focus: true

        Keys.onPressed: (event) => {
            const bar = infoBar.item as TvLiveInfoBar
            event.accepted = liveState.key(event.key, event.isAutoRepeat, bar ? bar.playheadFocused : false)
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
            hostsVideo: liveState.showVideo
            visible: liveState.showVideo

            AudioOnlyStage {
                anchors.fill: parent
                surface: surface
            }
        }

        AppSpinner {
            anchors.centerIn: parent
            width: 48
            height: 48
            visible: liveState.showSpinner
        }

        TvLiveEmptyView {
            anchors.centerIn: parent
            visible: liveState.showEmpty
            hasSources: liveState.hasSources
            onOpenSources: liveState.openSources()
            onHome: liveState.goHome()
        }

        PlayerLoadingBadge {
            objectName: "player-loading-badge"
            anchors.centerIn: parent
            visible: liveState.showLoadingBadge
            label: liveState.infoTitle
            artworkUrl: liveState.infoLogoUrl
        }

        Column {
            objectName: "tvLiveError"
            anchors.centerIn: parent
            width: Math.min(480, parent.width - 48)
            visible: liveState.showError
            spacing: 16
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: liveState.errorText
                color: "white"
                font.pixelSize: 18
            }
            Loader {
                anchors.horizontalCenter: parent.horizontalCenter
                active: liveState.showError
                sourceComponent: TvLiveTextButton {
                    objectName: "tvLiveRetry"
                    text: L10n.message("retry")
                    Component.onCompleted: forceActiveFocus()
                    onActivated: liveState.retry()
                }
            }
        }

        TvLiveDigitOsd {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 48
            visible: liveState.digits !== ""
            digits: liveState.digits
        }

        Loader {
            id: infoBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            active: liveState.showInfoBar
            sourceComponent: TvLiveInfoBar {
                overlay: liveState
            }
        }

        Loader {
            anchors.fill: parent
            active: liveState.layer === "browse"
            focus: active
            sourceComponent: TvLiveBrowsePanes {
                overlay: liveState
                focus: true
            }
        }

        Loader {
            anchors.fill: parent
            active: liveState.layer === "guide"
            focus: active
            sourceComponent: TvLiveGuideOverlay {
                focus: true
                channels: liveState.channels
                currentRow: liveState.currentChannelRow
                canLoadMore: true
                onChannelChosen: (row) => liveState.guideChoose(row)
                onProgrammeChosen: (row, which) => liveState.guideProgrammeChosen(row, which)
                onCloseRequested: liveState.overlayClosedByBack()
                onLoadMore: liveState.loadMoreChannels()
                Keys.onPressed: (event) => {
                    if (TvKeys.isBack(event.key)) {
                        event.accepted = true
                        if (!event.isAutoRepeat)
                            liveState.overlayClosedByBack()
                    }
                }
            }
        }

        Loader {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            width: 440
            active: liveState.layer === "epg" && liveState.infoTitle !== ""
            focus: active
            sourceComponent: TvEpgOverlay {
                playback: screen.playback
                library: screen.library
                focus: true
                onCloseRequested: liveState.overlayClosedByBack()
                Keys.onPressed: (event) => {
                    if (TvKeys.isBack(event.key)) {
                        event.accepted = true
                        if (!event.isAutoRepeat)
                            liveState.overlayClosedByBack()
                    }
                }
            }
        }

        // The settings at the right edge; Back steps its pages back before the screen closes it.
        Loader {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            width: 420
            active: liveState.layer === "settings"
            focus: active
            sourceComponent: TvPlayerSettingsOverlay {
                playback: screen.playback
                library: screen.library
                allowSpeed: liveState.canLiveDvr
                onCloseRequested: liveState.overlayClosedByBack()
            }
        }
    }
}
