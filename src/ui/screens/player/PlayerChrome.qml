import QtQuick
import Zelv.Ui

// The controls over the picture: the pointer layer, the gradient, the centre hint, and the top
// and bottom bars, which fade out 3 s after the last input while playback runs settled.
Item {
    id: chrome

    required property GesturePlayerControlsState controls
    required property PlayerScreenState screenState
    required property PlayerSettingsPanelState settings

    readonly property bool shown: controls.chromeVisible

    // Any pointer movement brings the chrome back; a double click toggles cinema mode.
    MouseArea {
        objectName: "playerPointerLayer"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: chrome.shown ? Qt.ArrowCursor : Qt.BlankCursor
        onPositionChanged: chrome.controls.wakeChrome()
        onClicked: chrome.controls.wakeChrome()
        onDoubleClicked: chrome.controls.toggleCinema()
    }

    Rectangle {
        anchors.fill: parent
        opacity: chrome.shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.alpha("#000000", 0.6) }
            GradientStop { position: 0.22; color: "transparent" }
            GradientStop { position: 0.7; color: "transparent" }
            GradientStop { position: 1.0; color: Qt.alpha("#000000", 0.7) }
        }
    }

    Rectangle {
        objectName: "playerHint"
        anchors.centerIn: parent
        visible: chrome.controls.hint.length > 0
        width: hintText.implicitWidth + 32
        height: 44
        radius: 22
        color: Qt.alpha("#000000", 0.55)
        Text {
            id: hintText
            anchors.centerIn: parent
            text: chrome.controls.hint
            color: "#ffffff"
            font: AppTheme.fontAt(AppTheme.TitleMedium, 18, 700)
        }
    }

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height * 0.225
        visible: chrome.controls.boosting
        width: boostRow.implicitWidth + 28
        height: 40
        radius: 20
        color: Qt.alpha("#000000", 0.55)
        border.color: Qt.alpha("#ffffff", 0.24)
        Row {
            id: boostRow
            anchors.centerIn: parent
            spacing: 8
            Text { text: "\u23E9"; color: "#ffffff"; font.pixelSize: 20 }
            Text { text: "2x"; color: "#ffffff"; font: AppTheme.fontAt(AppTheme.TitleMedium, 18, 800) }
        }
    }

    Item {
        id: bars
        anchors.fill: parent
        opacity: chrome.shown ? 1 : 0
        visible: opacity > 0
        enabled: chrome.shown
        Behavior on opacity { NumberAnimation { duration: 180 } }

        Row {
            id: topBar
            objectName: "playerTopBar"
            x: 12
            y: 10
            width: parent.width - 24
            height: 48
            spacing: 4

            PlayerIconButton {
                objectName: "playerMinimizeButton"
                glyph: "\u2304"
                glyphSize: 30
                tooltip: L10n.message("minimize")
                action: () => chrome.screenState.leavePlayer()
            }

            Text {
                objectName: "playerTitle"
                width: topBar.width - 3 * 48
                anchors.verticalCenter: parent.verticalCenter
                text: chrome.screenState.title
                color: "#ffffff"
                font: AppTheme.fontAt(AppTheme.TitleMedium, 15, 700)
                elide: Text.ElideRight
            }

            PlayerIconButton {
                objectName: "playerShortcutsButton"
                visible: UiEnvironment.desktopUi
                glyph: "\u2328"
                glyphSize: 22
                tooltip: L10n.message("keyboardShortcuts")
                action: () => chrome.controls.shortcutsRequested()
            }

            PlayerIconButton {
                objectName: "playerSettingsButton"
                glyph: "\u2699"
                glyphSize: 24
                action: () => chrome.settings.show()
            }
        }

        Column {
            id: bottomBar
            objectName: "playerBottomBar"
            x: 12
            width: parent.width - 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            spacing: 0

            PlayerSeekBar {
                width: parent.width
                progress: chrome.controls.progress
                bufferedProgress: chrome.controls.bufferedProgress
                scrubbable: chrome.controls.scrubbable
                onScrubStarted: chrome.controls.beginScrub()
                onScrubbed: (fraction) => chrome.controls.scrubTo(fraction)
                onScrubEnded: (fraction) => chrome.controls.endScrub(fraction)
            }

            Row {
                spacing: 8
                leftPadding: 6
                Text {
                    objectName: "playerPositionLabel"
                    text: chrome.controls.positionLabel
                    color: chrome.controls.live ? "#22C55E" : Qt.alpha("#ffffff", 0.7)
                    font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 600)
                    MouseArea {
                        anchors.fill: parent
                        enabled: !chrome.controls.live
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: chrome.controls.toggleVodRemaining()
                    }
                }
                Text {
                    objectName: "playerDurationLabel"
                    text: chrome.controls.durationLabel
                    color: Qt.alpha("#ffffff", 0.7)
                    font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 600)
                }
            }

            Item {
                width: parent.width
                height: 52

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    visible: UiEnvironment.desktopUi

                    PlayerIconButton {
                        glyph: "\u21BA"
                        tooltip: L10n.message("rewind10Seconds")
                        action: () => chrome.controls.seekBy(-10)
                    }

                    Item {
                        width: 48
                        height: 48
                        Rectangle {
                            anchors.fill: parent
                            radius: 24
                            color: Qt.alpha("#ffffff", 0.16)
                        }
                        Text {
                            anchors.centerIn: parent
                            text: chrome.controls.playing ? "\u23F8" : "\u25B6"
                            color: "#ffffff"
                            font.pixelSize: 24
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: chrome.controls.playing ? L10n.message("pause") : L10n.message("play")
                        objectName: "playerPlayButton"
                        MouseArea {
                            anchors.fill: parent
                            // Acts on the press, not the release.
                            onPressed: chrome.controls.togglePlay()
                        }
                    }

                    PlayerIconButton {
                        glyph: "\u21BB"
                        tooltip: L10n.message("forward10Seconds")
                        action: () => chrome.controls.seekBy(10)
                    }
                }

                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    PlayerIconButton {
                        visible: UiEnvironment.desktopUi
                        glyph: chrome.controls.volume <= 0 ? "\u{1F507}" : (chrome.controls.volume < 50 ? "\u{1F509}" : "\u{1F50A}")
                        glyphSize: 20
                        tooltip: chrome.controls.volume <= 0 ? L10n.message("volume") : L10n.message("mute")
                        action: () => chrome.controls.toggleMute()
                    }

                    Rectangle {
                        visible: !chrome.controls.live
                        anchors.verticalCenter: parent.verticalCenter
                        width: rateText.implicitWidth + 20
                        height: 34
                        radius: 9
                        color: Qt.alpha("#ffffff", 0.14)
                        Text {
                            id: rateText
                            anchors.centerIn: parent
                            text: chrome.controls.rateLabel
                            color: chrome.controls.rateHighlighted ? "#ffffff" : Qt.alpha("#ffffff", 0.7)
                            font: AppTheme.fontAt(AppTheme.LabelMedium, 12, 700)
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: chrome.controls.cycleSpeed()
                        }
                    }

                    PlayerIconButton {
                        glyph: chrome.controls.cinemaMode ? "\u2923" : "\u26F6"
                        glyphSize: 22
                        tooltip: chrome.controls.cinemaMode ? L10n.message("exitFullscreen") : L10n.message("fullscreen")
                        action: () => chrome.controls.toggleCinema()
                    }
                }
            }
        }
    }
}
