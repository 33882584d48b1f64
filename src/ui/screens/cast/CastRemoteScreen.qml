import QtQuick
import Zelv.Ui

// The full-screen remote of a running cast: the artwork and titles of what the receiver plays,
// its name, the scrubber with position and duration, the transport, the extras and "Stop
// casting". It leaves once: by the minimise button, either "Stop casting", a back request, or
// the cast ending elsewhere (checked after the frame). On the television every control is a
// focus stop; the play button has the first focus.
FocusScope {
    id: screen

    property PlaybackProvider playback: null
    property LibraryProvider library: null

    objectName: "CastRemoteScreen"
    focus: true

    CastRemoteState {
        id: remote
        objectName: "castRemoteState"
        playback: screen.playback
        library: screen.library
        onChanged: leaveCheck.restart()
    }

    Component.onCompleted: {
        remote.start()
        leaveCheck.restart()
        if (UiEnvironment.tvShell)
            playButton.takeFocus()
    }
    // The cast ending is seen after the frame.
    Timer {
        id: leaveCheck
        interval: 0
        onTriggered: remote.checkLeave()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || TvKeys.isBack(event.key)) {
            event.accepted = true
            remote.leave(false)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#0B0C10"
    }

    // The top bar: minimise, the receiver's name, "Stop casting".
    Item {
        id: topBar
        objectName: "castRemoteTopBar"
        width: parent.width
        height: 64
        CastTapTarget {
            id: minimizeButton
            objectName: "castRemoteMinimize"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 22
            tooltip: L10n.message("minimize")
            action: function() { remote.leave(false) }
            Text { anchors.centerIn: parent; text: "\u2304"; color: "#ffffff"; font.pixelSize: 26 }
        }
        Text {
            objectName: "castRemoteTitle"
            anchors.left: minimizeButton.right
            anchors.right: topStopButton.left
            anchors.margins: 8
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: remote.castingToText
            color: "#ffffff"
            elide: Text.ElideRight
            font: AppTheme.fontAt(AppTheme.TitleMedium, 17, 700)
        }
        CastTapTarget {
            id: topStopButton
            objectName: "castRemoteTopStop"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: topStopText.implicitWidth + 24
            height: 40
            action: function() { remote.leave(true) }
            Text {
                id: topStopText
                anchors.centerIn: parent
                text: L10n.message("stopCasting")
                color: AppTheme.accent
                font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 700)
            }
        }
    }

    Flickable {
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: block.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: block
            objectName: "castRemoteBlock"
            width: Math.min(420, screen.width - 32)
            x: (screen.width - width) / 2
            y: 8
            spacing: 14

            // The poster: 16:9, the artwork covering it under a darkening gradient.
            Rectangle {
                objectName: "castRemotePoster"
                width: parent.width
                height: width * 9 / 16
                radius: 16
                color: "#1A1C22"
                clip: true
                Image {
                    anchors.fill: parent
                    source: remote.artUrl
                    sourceSize.width: 720
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0.5; color: "transparent" }
                        GradientStop { position: 1.0; color: Qt.alpha("#000000", 0.6) }
                    }
                }
            }
            Text {
                objectName: "castRemoteItemTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: remote.title
                color: "#ffffff"
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font: AppTheme.fontAt(AppTheme.HeadlineSmall, 22, 700)
            }
            Text {
                objectName: "castRemoteSubtitle"
                width: parent.width
                visible: remote.subtitle.length > 0
                horizontalAlignment: Text.AlignHCenter
                text: remote.subtitle
                color: "#9AA0AC"
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 400)
            }
            Text {
                objectName: "castRemoteDevice"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "\u{1F4FA} " + remote.castingToText
                color: AppTheme.accent
                elide: Text.ElideRight
                font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 600)
            }

            // The scrubber: a drag moves the shown time only; the release seeks.
            Column {
                objectName: "castRemoteScrubber"
                visible: !remote.live
                width: parent.width
                spacing: 4
                Item {
                    id: track
                    objectName: "castRemoteScrubTrack"
                    width: parent.width
                    height: 28
                    enabled: remote.scrubEnabled
                    opacity: enabled ? 1 : 0.4
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 4
                        radius: 2
                        color: Qt.alpha("#ffffff", 0.2)
                        Rectangle {
                            width: parent.width * remote.sliderValue
                            height: parent.height
                            radius: 2
                            color: AppTheme.accent
                        }
                    }
                    Rectangle {
                        objectName: "castRemoteScrubHandle"
                        x: track.width * remote.sliderValue - width / 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        radius: 8
                        color: "#ffffff"
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: remote.scrubEnabled
                        preventStealing: true
                        function fractionAt(x) { return Math.max(0, Math.min(1, x / track.width)) }
                        onPressed: (mouse) => remote.scrub(fractionAt(mouse.x))
                        onPositionChanged: (mouse) => remote.scrub(fractionAt(mouse.x))
                        onReleased: (mouse) => remote.releaseScrub(fractionAt(mouse.x))
                    }
                }
                Item {
                    width: parent.width
                    height: positionLabel.implicitHeight
                    Text {
                        id: positionLabel
                        objectName: "castRemotePosition"
                        text: remote.positionText
                        color: "#C8CDD6"
                        font: AppTheme.fontAt(AppTheme.LabelMedium, 13, 500)
                    }
                    Text {
                        objectName: "castRemoteDuration"
                        anchors.right: parent.right
                        text: remote.durationText
                        color: "#C8CDD6"
                        font: AppTheme.fontAt(AppTheme.LabelMedium, 13, 500)
                    }
                }
            }

            CastTransportExtras {
                width: parent.width
                playback: screen.playback
                library: screen.library
            }

            Row {
                objectName: "castRemoteTransport"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20
                CastTapTarget {
                    objectName: "castRemoteRewind"
                    visible: !remote.live
                    anchors.verticalCenter: parent.verticalCenter
                    width: 56
                    height: 56
                    radius: 28
                    tooltip: L10n.message("rewind10Seconds")
                    action: function() { remote.rewind() }
                    Text { anchors.centerIn: parent; text: "\u21BA"; color: "#ffffff"; font.pixelSize: 30 }
                }
                CastTapTarget {
                    id: playButton
                    objectName: "castRemotePlayPause"
                    width: 76
                    height: 76
                    radius: 38
                    tooltip: remote.playing ? L10n.message("pause") : L10n.message("play")
                    action: function() { remote.togglePlayPause() }
                    Rectangle { anchors.fill: parent; radius: 38; color: AppTheme.accent }
                    Text {
                        anchors.centerIn: parent
                        visible: remote.playing || !remote.buffering
                        text: remote.playing ? "\u275A\u275A" : "\u25B6"
                        color: "#ffffff"
                        font.pixelSize: 30
                    }
                    AppSpinner {
                        anchors.centerIn: parent
                        visible: !remote.playing && remote.buffering
                    }
                }
                CastTapTarget {
                    objectName: "castRemoteForward"
                    visible: !remote.live
                    anchors.verticalCenter: parent.verticalCenter
                    width: 56
                    height: 56
                    radius: 28
                    tooltip: L10n.message("forward10Seconds")
                    action: function() { remote.forward() }
                    Text { anchors.centerIn: parent; text: "\u21BB"; color: "#ffffff"; font.pixelSize: 30 }
                }
            }

            CastTapTarget {
                objectName: "castRemoteStop"
                anchors.horizontalCenter: parent.horizontalCenter
                width: stopRow.implicitWidth + 36
                height: 48
                radius: 24
                action: function() { remote.leave(true) }
                Rectangle {
                    anchors.fill: parent
                    radius: 24
                    color: "transparent"
                    border.color: Qt.alpha("#ffffff", 0.4)
                    border.width: 1
                }
                Row {
                    id: stopRow
                    anchors.centerIn: parent
                    spacing: 8
                    Text { text: "\u{1F4FA}"; color: "#ffffff"; font.pixelSize: 16 }
                    Text {
                        text: L10n.message("stopCasting")
                        color: "#ffffff"
                        font: AppTheme.fontAt(AppTheme.LabelLarge, 15, 700)
                    }
                }
            }
        }
    }
}
