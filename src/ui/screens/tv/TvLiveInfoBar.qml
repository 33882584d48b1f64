import QtQuick
import Zelv.Ui

// The bar along the bottom of the live picture: which channel is on (badge, logo, number, title,
// now and next), the live playhead, and with the controls open the transport and menu rows.
// Every value comes from the overlay's state.
Item {
    id: bar

    required property TvLiveOverlayScreenState overlay

    readonly property bool chrome: overlay.chromeVisible
    readonly property bool menuOpen: overlay.infoMenuExpanded

    objectName: "tvLiveInfoBar"
    implicitHeight: column.implicitHeight + 20 + (chrome && !menuOpen ? 0 : 28)

    function focusPlay() { playPause.forceActiveFocus() }
    function focusBrowse() { browseButton.forceActiveFocus() }
    readonly property bool playheadFocused: playhead.activeFocus

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: Qt.alpha("#000000", 0.87) }
        }
    }

    Column {
        id: column
        x: 28
        y: 20
        width: bar.width - 56
        spacing: 0

        Row {
            width: column.width
            spacing: 14

            Rectangle {
                objectName: "tvLiveBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 20
                height: badgeText.implicitHeight + 12
                radius: 6
                color: bar.overlay.badgeAtEdge ? "#22C55E" : "#E11D48"
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: bar.overlay.badgeText
                    color: "black"
                    font.pixelSize: 12
                    font.weight: Font.ExtraBold
                }
            }
            TvChannelLogo {
                anchors.verticalCenter: parent.verticalCenter
                logoUrl: bar.overlay.infoLogoUrl
                size: 52
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "tvLiveNumber"
                    text: bar.overlay.infoNumber
                    color: "white"
                    font.pixelSize: 28
                    font.weight: Font.ExtraBold
                }
                Text {
                    anchors.bottom: parent.bottom
                    bottomPadding: 5
                    text: bar.overlay.infoCount
                    color: Qt.rgba(1, 1, 1, 0.54)
                    font.pixelSize: 16
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, column.width - x)
                leftPadding: 2
                Text {
                    objectName: "tvLiveTitle"
                    width: parent.width
                    text: bar.overlay.infoTitle
                    color: "white"
                    font.pixelSize: 22
                    font.bold: true
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "tvLiveNowLine"
                    visible: text !== ""
                    width: parent.width
                    text: bar.overlay.infoNowLine
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 15
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "tvLiveNextLine"
                    visible: text !== ""
                    width: parent.width
                    text: bar.overlay.infoNextLine
                    color: Qt.rgba(1, 1, 1, 0.54)
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
            }
        }

        Item { width: 1; height: 10; visible: playhead.visible }
        TvLiveDvrPlayhead {
            id: playhead
            visible: bar.overlay.playheadShown
            width: column.width
            progress: bar.overlay.playheadProgress
            barColor: bar.overlay.playheadBehind ? "#22C55E" : "#E11D48"
            label: bar.overlay.playheadLabel
            liveFraction: bar.overlay.playheadLiveFraction
            enabled: bar.chrome && bar.overlay.canLiveDvr
            selectAction: bar.overlay.canToggleScrubMode ? function() { bar.overlay.toggleScrubMode() } : null
            onStepBack: bar.overlay.canLiveDvr ? function() { bar.overlay.seekBy(-10) } : null
            onStepForward: bar.overlay.canLiveDvr ? function() { bar.overlay.seekBy(10) } : null
        }

        Item { width: 1; height: 12; visible: bar.chrome }
        Row {
            objectName: "tvLiveTransport"
            visible: bar.chrome
            spacing: 8
            TvPlayerIconButton {
                visible: bar.overlay.canLiveDvr
                glyph: "⟲"
                label: L10n.message("rewind10Seconds")
                selectAction: function() { bar.overlay.seekBy(-10) }
            }
            TvPlayerIconButton {
                id: playPause
                objectName: "tvLiveInfoPlay"
                primary: true
                glyph: bar.overlay.playing ? "❚❚" : "▶"
                label: bar.overlay.playing ? L10n.message("pause") : L10n.message("play")
                selectAction: function() { bar.overlay.playPause() }
            }
            TvPlayerIconButton {
                visible: bar.overlay.canLiveDvr
                glyph: "⟳"
                label: L10n.message("forward10Seconds")
                selectAction: function() { bar.overlay.seekBy(10) }
            }
            TvPlayerIconButton {
                visible: bar.overlay.canStartOver
                glyph: "↺"
                label: L10n.message("startOver")
                captionPlace: "beside"
                selectAction: function() { bar.overlay.startOver() }
            }
            TvPlayerIconButton {
                visible: bar.overlay.canLiveDvr
                dimmed: bar.overlay.atLiveEdge
                glyph: "📡"
                label: L10n.message("jumpToLive")
                captionPlace: "beside"
                selectAction: function() { bar.overlay.jumpToLive() }
            }
        }
        Item { width: 1; height: 8; visible: bar.chrome }
        Item {
            objectName: "tvLiveMenuRow"
            visible: bar.chrome
            width: column.width
            height: menu.implicitHeight * heightFactor
            clip: true
            property real heightFactor: bar.menuOpen ? 1.0 : 0.5
            Behavior on heightFactor {
                NumberAnimation { duration: AppTheme.motion(200); easing.type: Easing.OutCubic }
            }
            Row {
                id: menu
                spacing: 8
                TvPlayerIconButton {
                    id: browseButton
                    objectName: "tvLiveInfoBrowse"
                    enabled: bar.menuOpen
                    glyph: "☰"
                    label: L10n.message("browseChannels")
                    captionPlace: "below"
                    selectAction: function() { bar.overlay.openBrowse("") }
                }
                TvPlayerIconButton {
                    enabled: bar.menuOpen
                    glyph: "▦"
                    label: L10n.message("guide")
                    captionPlace: "below"
                    selectAction: function() { bar.overlay.openGuide() }
                }
                TvPlayerIconButton {
                    enabled: bar.menuOpen
                    glyph: "🗓"
                    label: L10n.message("channelSchedule")
                    captionPlace: "below"
                    selectAction: function() { bar.overlay.openSchedule() }
                }
                TvPlayerIconButton {
                    enabled: bar.menuOpen
                    glyph: "⚙"
                    label: L10n.message("navSettings")
                    captionPlace: "below"
                    selectAction: function() { bar.overlay.openSettings() }
                }
                TvPlayerIconButton {
                    objectName: "tvLiveInfoPhoneRemote"
                    visible: bar.overlay.phoneRemoteEntryAvailable
                    enabled: bar.menuOpen
                    glyph: "📱"
                    label: L10n.message("typeOnPhone")
                    captionPlace: "below"
                    selectAction: function() { bar.overlay.openPhoneRemote() }
                }
            }
        }
        Item { width: 1; height: 10 }
        Text {
            objectName: "tvLiveHint"
            visible: !bar.chrome
            text: L10n.message(bar.overlay.phoneRemoteEntryAvailable ? "tvLiveWatchHintPhone" : "tvLiveWatchHint")
            color: Qt.rgba(1, 1, 1, 0.38)
            font.pixelSize: 12
        }
    }
}
