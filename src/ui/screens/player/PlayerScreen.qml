import QtQuick
import Zelv.Ui

// The full player: the session's video plane with the desktop and touch controls over it, the
// loading badge, the error card and the settings panel. What it shows comes from the playback
// state; the page's own rules (arrival, the leave paths, disposal) are PlayerScreenState's.
FocusScope {
    id: screen

    property PlaybackProvider playback: null
    // The desktop and touch controls, or a remote-control set on the television.
    readonly property string controlSet: PlayerControlSets.choice()

    focus: true

    PlayerScreenState {
        id: screenState
        playback: screen.playback
    }

    GesturePlayerControlsState {
        id: controls
        playback: screen.playback
        overlayOpen: settings.open
        onLeaveRequested: screenState.leavePlayer()
        onCinemaToggleRequested: screen.toggleCinema()
        onSettingsRequested: settings.show()
    }

    PlayerSettingsPanelState {
        id: settings
        playback: screen.playback
        onOpenChanged: if (!open) keyboard.forceActiveFocus()
    }

    function toggleCinema() {
        controls.toggleCinema()
    }

    Component.onCompleted: screenState.start()

    // Back (Alt+Left, the Back key) is the page's own leave, never a plain pop; Escape that the
    // controls left alone leaves while the stream opens or failed.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Back || (event.key === Qt.Key_Left && event.modifiers === Qt.AltModifier)) {
            screenState.leavePlayer()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape && screenState.escapePressed()) {
            event.accepted = true
        }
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

    DesktopPlayerKeyboard {
        id: keyboard
        anchors.fill: parent
        controls: controls
        visible: !screenState.showHandoff
        keysEnabled: screen.controlSet === "gesture"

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
                visible: screen.controlSet === "gesture"
                controls: controls
                screenState: screenState
                settings: settings
            }

            TvBackDispatcher { id: tvBack }
            Loader {
                anchors.fill: parent
                active: screen.controlSet !== "gesture"
                focus: active
                sourceComponent: screen.controlSet === "simpleTv" ? simpleTvControls : tvRemoteControls
            }
            Component {
                id: tvRemoteControls
                TvRemotePlayerControls {
                    playback: screen.playback
                    backDispatcher: tvBack
                    onLeave: screenState.leavePlayer()
                }
            }
            Component {
                id: simpleTvControls
                SimpleTvPlayerControls {
                    playback: screen.playback
                    backDispatcher: tvBack
                    onLeave: screenState.leavePlayer()
                }
            }
        }

        PlayerLoadingBadge {
            objectName: "player-loading-badge"
            anchors.centerIn: parent
            visible: screenState.loadingShown
            label: screenState.loadingLabel
            artworkUrl: screenState.loadingArtwork
        }

        // Over the video and the loading badge while an ad plays; empty otherwise.
        VastAdOverlay {
            objectName: "playerAdOverlay"
            anchors.fill: parent
            playback: screen.playback
        }

        PlayerErrorOverlay {
            anchors.fill: parent
            visible: screenState.hasError
            message: screenState.errorText
            drm: screenState.errorIsDrm
            backAction: () => screenState.leavePlayer()
            retryAction: () => screenState.retry()
        }

        PlayerSettingsPanel {
            anchors.fill: parent
            panelState: settings
        }
    }
}
