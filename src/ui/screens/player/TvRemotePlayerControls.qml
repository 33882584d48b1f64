import QtQuick
import Zelv.Ui

// The remote-control layer of the full player on the television shell: the on-demand bar that
// hides after 4 s, quick access on Select, growing seeks on Left and Right, the settings panel
// on M, the skip of an intro, recap or credits on S or its button, and near the end of an episode the up-next card counting down to the next one. Back
// closes what is open, then hides the bar, then leaves.
FocusScope {
    id: remote

    property PlaybackProvider playback: null
    property LibraryProvider library: null
    property TvBackDispatcher backDispatcher: null
    // The session's failure, from the screen.
    property bool errorShown: false
    property string errorText
    property bool errorIsDrm: false
    signal leave()
    signal retry()
    // The cast button: the cast device sheet.
    signal castRequested()

    objectName: "tvRemotePlayerControls"
    focus: true

    TvRemotePlayerControlsState {
        id: controls
        playback: remote.playback
        backDispatcher: remote.backDispatcher
        onLeaveRequested: remote.leave()
        onFocusQuickAccess: cluster.focusPlayPause()
    }
    Component.onCompleted: controls.start()

    // With no panel, card or quick access the keys are the controls' own: a button that kept the
    // focus (the card's, or the bar's once hidden) gives it back. A hidden button keeps its focus,
    // and the scope would hand it back to that button, so the focus goes to an item of no keys of
    // its own, from which they reach this layer's handler.
    Item {
        id: keySink
        objectName: "tvRemoteKeySink"
    }
    Connections {
        target: controls
        function onChanged() {
            const held = remote.Window.activeFocusItem
            if (!controls.quickAccess && controls.panel === "none" && !controls.upNextVisible && !remote.errorShown
                    && controls.lowerQualityPrompt === "" && remote.activeFocus
                    && held !== remote && held !== keySink)
                keySink.forceActiveFocus()
        }
    }

    Keys.onPressed: (event) => { event.accepted = controls.key(event.key, event.isAutoRepeat) }

    // Beneath everything else, the error card, and for a media-server stream slow to start (or
    // failed) its next lower quality: the pill holds the focus, Up reaches the card's Back and
    // Retry; without the pill Retry takes the focus. Select on the pill reopens one step lower.
    PlayerFailureLayer {
        anchors.fill: parent
        tv: true
        errorShown: remote.errorShown
        errorText: remote.errorText
        errorIsDrm: remote.errorIsDrm
        backAction: () => remote.leave()
        retryAction: () => remote.retry()
        externalAction: controls.canOpenExternally ? () => controls.openExternally() : null
        promptText: controls.lowerQualityPrompt
        promptSideMargin: 48
        promptBottomMargin: 48
        onPromptAccepted: controls.tryLowerQuality()
    }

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
                objectName: "tvPlayerSkipButton"
                visible: controls.skipLabel.length > 0
                enabled: controls.quickAccess
                glyph: "⏭"
                label: controls.skipLabel
                selectAction: function() { controls.skipSegment() }
            }
            TvPlayerIconButton {
                objectName: "tvPlayerSearchButton"
                visible: controls.phoneRemoteEntryAvailable
                enabled: controls.quickAccess
                glyph: "🔍"
                label: L10n.message("searchLibrary")
                selectAction: function() { controls.openPanel("search") }
            }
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
                objectName: "tvPlayerCastButton"
                visible: CastAvailability.castToDevice
                enabled: controls.quickAccess
                glyph: "📺"
                label: L10n.message("castToDevice")
                selectAction: function() { remote.castRequested() }
            }
            TvPlayerIconButton {
                enabled: controls.quickAccess
                glyph: "⚙"
                label: L10n.message("navSettings")
                selectAction: function() { controls.openPanel("settings") }
            }
        }
    }

    // Skips the intro, recap, credits or preview at the playhead, clear of the bar's title.
    TvFocusable {
        id: skipBox
        objectName: "tvSkipSegment"
        anchors.right: parent.right
        anchors.rightMargin: 24
        y: controls.chromeVisible ? 88 : 24
        visible: controls.skipLabel.length > 0 && controls.panel === "none" && !controls.upNextVisible
        // A stop in quick access, as the bar's buttons: otherwise S skips and the arrows seek.
        enabled: controls.quickAccess
        width: skipText.implicitWidth + 40
        height: 48
        radius: 12
        selectAction: function() { controls.skipSegment() }

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: skipBox.activeFocus ? "white" : Qt.alpha("#000000", 0.6)
            border.color: Qt.alpha("#ffffff", 0.5)
            border.width: 1
        }
        Text {
            id: skipText
            anchors.centerIn: parent
            text: controls.skipLabel
            color: skipBox.activeFocus ? "black" : "white"
            font: AppTheme.fontAt(AppTheme.TitleSmall, 16, 700)
        }
    }

    // Behind the panels at the left edge: dark there, fading to the right.
    Rectangle {
        anchors.fill: parent
        visible: controls.panel === "episodes" || controls.panel === "related" || controls.panel === "search"
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Qt.alpha("#000000", 0.85) }
            GradientStop { position: 0.6; color: Qt.alpha("#000000", 0.35) }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }

    TvUpNextCard {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 36
        visible: controls.upNextVisible && controls.hasNextEpisode && controls.panel === "none"
        controls: controls
    }

    // The episodes of the series and "More like this" at the left edge.
    Loader {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: 440
        active: controls.panel === "episodes"
        focus: active
        sourceComponent: TvEpisodePickerOverlay {
            playback: remote.playback
            library: remote.library
            onCloseRequested: controls.closePanel()
        }
    }
    Loader {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: 440
        active: controls.panel === "related"
        focus: active
        sourceComponent: TvRelatedOverlay {
            playback: remote.playback
            library: remote.library
            onCloseRequested: controls.closePanel()
        }
    }

    Loader {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: 440
        active: controls.panel === "search"
        focus: active
        sourceComponent: TvLibrarySearchOverlay {
            playback: remote.playback
            library: remote.library
            phoneRemoteEntryAvailable: controls.phoneRemoteEntryAvailable
            onCloseRequested: controls.closePanel()
        }
    }

    // The settings at the right edge; Back steps its pages back before the controls close it.
    Loader {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 420
        active: controls.panel === "settings"
        focus: active
        sourceComponent: TvPlayerSettingsOverlay {
            playback: remote.playback
            library: remote.library
            allowSpeed: true
            onCloseRequested: controls.closePanel()
        }
    }
}
