import QtQuick
import Zelv.Ui

// The reduced remote-control layer of the full player on Tizen and webOS: a title band and the
// transport row that hide after 4 s; Select gives the buttons the focus; Left and Right seek in
// growing steps; Back hides the bar, then leaves.
FocusScope {
    id: layer

    property PlaybackProvider playback: null
    property TvBackDispatcher backDispatcher: null
    signal leave()

    objectName: "simpleTvPlayerControls"
    focus: true

    SimpleTvPlayerControlsState {
        id: controls
        playback: layer.playback
        backDispatcher: layer.backDispatcher
        onLeaveRequested: layer.leave()
        onFocusQuickAccess: cluster.focusPlayPause()
    }
    Component.onCompleted: controls.start()

    Keys.onPressed: (event) => { event.accepted = controls.key(event.key, event.isAutoRepeat) }

    TvVodInfoBar {
        anchors.fill: parent
        visible: controls.chromeVisible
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
        }
    }

    // A media-server stream slow to start (or failed) offers its next lower quality; the pill
    // takes the focus first and Select reopens one step lower.
    SlowLoadQualityPrompt {
        objectName: "slowLoadPrompt"
        tv: true
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 96
        width: Math.min(implicitWidth, parent.width - 96)
        text: controls.lowerQualityPrompt
        onAccepted: controls.tryLowerQuality()
    }
}
