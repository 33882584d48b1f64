import QtQuick
import Zelv.Ui

// The remote-control layer of the full player on the television shell: the on-demand bar that
// hides after 4 s, quick access on Select, growing seeks on Left and Right, the settings panel
// on M, and near the end of an episode the up-next card counting down to the next one. Back
// closes what is open, then hides the bar, then leaves.
FocusScope {
    id: layer

    property PlaybackProvider playback: null
    property TvBackDispatcher backDispatcher: null
    signal leave()

    objectName: "tvRemotePlayerControls"
    focus: true

    TvRemotePlayerControlsState {
        id: controls
        playback: layer.playback
        backDispatcher: layer.backDispatcher
        onLeaveRequested: layer.leave()
        onFocusQuickAccess: cluster.focusPlayPause()
        onChanged: {
            if (panel === "settings" && !settings.open)
                settings.show()
            else if (panel !== "settings" && settings.open)
                settings.close()
        }
    }
    PlayerSettingsPanelState {
        id: settings
        playback: layer.playback
        onOpenChanged: if (!open && controls.panel === "settings") controls.closePanel()
        onOnRootChanged: controls.setSettingsOnSubPage(!onRoot)
    }
    Component.onCompleted: controls.start()

    Keys.onPressed: (event) => { event.accepted = controls.key(event.key, event.isAutoRepeat) }

    TvVodInfoBar {
        anchors.fill: parent
        visible: controls.chromeVisible && controls.panel === "none" && !controls.upNextVisible
        controls: controls
        TvPlayerTransportCluster {
            id: cluster
            width: parent.width
            playing: controls.playing
            buttonsEnabled: controls.quickAccess
            hasNextEpisode: controls.hasNextEpisode
            hasPreviousEpisode: controls.hasPreviousEpisode
            onPlayPause: controls.togglePlay()
            onRewind: controls.seekBy(-1)
            onForward: controls.seekBy(1)
            onNextEpisode: controls.nextEpisode()
            onPreviousEpisode: controls.previousEpisode()

            TvPlayerIconButton {
                visible: controls.isEpisode
                enabled: controls.quickAccess
                glyph: "☰"
                label: L10n.message("episodes")
                selectAction: function() { controls.openPanel("episodes") }
            }
            TvPlayerIconButton {
                enabled: controls.quickAccess
                glyph: "🎞"
                label: L10n.message("moreLikeThis")
                selectAction: function() { controls.openPanel("related") }
            }
            TvPlayerIconButton {
                enabled: controls.quickAccess
                glyph: "⚙"
                label: L10n.message("navSettings")
                selectAction: function() { controls.openPanel("settings") }
            }
        }
    }

    TvUpNextCard {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 36
        visible: controls.upNextVisible && controls.hasNextEpisode && controls.panel === "none"
        controls: controls
    }

    PlayerSettingsPanel {
        anchors.fill: parent
        panelState: settings
    }

    // A media-server stream slow to start (or failed) offers its next lower quality; the pill
    // takes the focus first and Select reopens one step lower.
    SlowLoadQualityPrompt {
        objectName: "slowLoadPrompt"
        tv: true
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        width: Math.min(implicitWidth, parent.width - 96)
        text: controls.lowerQualityPrompt
        onAccepted: controls.tryLowerQuality()
    }
}
