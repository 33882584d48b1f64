import QtQuick
import Zelv.Ui

// The reduced remote-control layer of the full player on Tizen and webOS: a title band and the
// transport row that hide after 4 s; Select gives the buttons the focus; Left and Right seek in
// growing steps; Back hides the bar, then leaves.
FocusScope {
    id: layer

    property PlaybackProvider playback: null
    property TvBackDispatcher backDispatcher: null
    // The session's failure, from the screen.
    property bool errorShown: false
    property string errorText
    property bool errorIsDrm: false
    signal leave()
    signal retry()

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

    // The error card, and for a media-server stream slow to start (or failed) its next lower
    // quality: the pill holds the focus, Up reaches the card's Back and Retry; without the pill
    // Retry takes the focus. Select on the pill reopens one step lower.
    PlayerFailureLayer {
        anchors.fill: parent
        tv: true
        errorShown: layer.errorShown
        errorText: layer.errorText
        errorIsDrm: layer.errorIsDrm
        backAction: () => layer.leave()
        retryAction: () => layer.retry()
        promptText: controls.lowerQualityPrompt
        promptSideMargin: 48
        promptBottomMargin: 96
        onPromptAccepted: controls.tryLowerQuality()
    }
}
