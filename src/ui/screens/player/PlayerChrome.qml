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

    // The right button over the picture (desktop): the menu at that point.
    signal contextMenuRequested(real x, real y)

    // Desktop: a click toggles play/pause, a double click cinema mode, hovering wakes the chrome,
    // the wheel nudges the volume. Touch: taps on the side thirds seek in bursts, the middle
    // toggles the chrome; holding a side third plays at 2x, a vertical drag there is a strip.
    MouseArea {
        id: pointer
        objectName: "playerPointerLayer"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: chrome.shown ? Qt.ArrowCursor : Qt.BlankCursor
        property point origin
        property bool touch: false
        property bool dragged: false
        onPositionChanged: (mouse) => {
            if (!pressed) {
                chrome.controls.wakeChrome()
                return
            }
            if (chrome.controls.stripMove(origin.x, origin.y, mouse.x, mouse.y, width, height, touch))
                dragged = true
        }
        onPressed: (mouse) => {
            touch = mouse.source !== Qt.MouseEventNotSynthesized || !UiEnvironment.desktopUi
            origin = Qt.point(mouse.x, mouse.y)
            dragged = false
            if (mouse.button === Qt.LeftButton)
                chrome.controls.pointerDown(mouse.x, width)
        }
        onReleased: (mouse) => {
            chrome.controls.pointerUp()
            if (mouse.button === Qt.RightButton) {
                if (UiEnvironment.desktopUi)
                    chrome.contextMenuRequested(mouse.x, mouse.y)
                return
            }
            if (dragged)
                return
            if (touch)
                chrome.controls.touchTap(mouse.x, width)
            else
                chrome.controls.desktopClick()
        }
        onCanceled: chrome.controls.pointerUp()
        onWheel: (wheel) => chrome.controls.wheel(-wheel.angleDelta.y)
    }

    // The play/pause flash: a fresh one per accepted toggle.
    Rectangle {
        id: flash
        objectName: "playerFlash"
        property bool playSymbol: true
        anchors.centerIn: parent
        width: 88
        height: 88
        radius: 44
        color: Qt.alpha("#000000", 0.55)
        opacity: 0
        Text {
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: flash.playSymbol ? 4 : 0
            text: flash.playSymbol ? "\u25B6" : "\u23F8"
            color: "#ffffff"
            font.pixelSize: 52
        }
        SequentialAnimation {
            id: flashAnimation
            NumberAnimation { target: flash; property: "opacity"; from: 0; to: 1; duration: 78; easing.type: Easing.OutCubic }
            PauseAnimation { duration: 247 }
            NumberAnimation { target: flash; property: "opacity"; from: 1; to: 0; duration: 325; easing.type: Easing.OutCubic }
        }
        NumberAnimation {
            id: flashScale
            target: flash
            property: "scale"
            from: 0.82
            to: 1.18
            duration: 650
            easing.type: Easing.OutCubic
        }
        Connections {
            target: chrome.controls
            function onPlayToggled() {
                flash.playSymbol = !chrome.controls.playing
                flashAnimation.restart()
                flashScale.restart()
            }
            function onFlashCancelled() {
                flashAnimation.stop()
                flashScale.stop()
                flash.opacity = 0
            }
        }
    }

    // The seek burst's sum.
    Rectangle {
        objectName: "playerSeekBadge"
        visible: chrome.controls.seekBadge.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height * 0.32
        width: badgeText.implicitWidth + 28
        height: 40
        radius: 20
        color: Qt.alpha("#000000", 0.55)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: chrome.controls.seekBadge
            color: "#ffffff"
            font: AppTheme.fontAt(AppTheme.TitleMedium, 18, 800)
        }
    }

    // Locked: only the unlock button, shown by a tap.
    PlayerIconButton {
        objectName: "playerUnlockButton"
        visible: chrome.controls.lockButtonVisible
        anchors.centerIn: parent
        large: true
        glyph: "\u{1F513}"
        tooltip: L10n.message("lockControls")
        action: () => chrome.controls.locked = false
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
        width: hintRow.implicitWidth + 32
        height: 44
        radius: 22
        color: Qt.alpha("#000000", 0.55)
        Row {
            id: hintRow
            anchors.centerIn: parent
            spacing: 8
            Text {
                objectName: "playerHintIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: chrome.controls.hintIcon === "brightness" ? "\u2600"
                    : chrome.controls.hintIcon === "muted" ? "\u{1F507}"
                    : chrome.controls.hintIcon === "volume" ? "\u{1F50A}" : ""
                color: "#ffffff"
                font.pixelSize: 18
            }
            Text {
                objectName: "playerHintText"
                anchors.verticalCenter: parent.verticalCenter
                text: chrome.controls.hint
                color: "#ffffff"
                font: AppTheme.fontAt(AppTheme.TitleMedium, 18, 700)
            }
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

    // The segment's skip button, also while the chrome is hidden.
    Rectangle {
        objectName: "playerSkipButton"
        visible: chrome.controls.skipLabel.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: chrome.shown ? 110 : 36
        width: skipText.implicitWidth + 32
        height: 44
        radius: 22
        color: "#ffffff"
        z: 2
        Text {
            id: skipText
            anchors.centerIn: parent
            text: chrome.controls.skipLabel
            color: "#000000"
            font: AppTheme.fontAt(AppTheme.LabelLarge, 15, 800)
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: chrome.controls.skipSegment()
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
            readonly property int buttonCount: 3 + (chrome.controls.canEnterPip ? 1 : 0) + (UiEnvironment.desktopUi ? 1 : 0)

            PlayerIconButton {
                objectName: "playerMinimizeButton"
                glyph: "\u2304"
                glyphSize: 30
                tooltip: L10n.message("minimize")
                action: () => chrome.screenState.leavePlayer()
            }

            Text {
                objectName: "playerTitle"
                width: topBar.width - topBar.buttonCount * 48
                anchors.verticalCenter: parent.verticalCenter
                text: chrome.screenState.title
                color: "#ffffff"
                font: AppTheme.fontAt(AppTheme.TitleMedium, 15, 700)
                elide: Text.ElideRight
                // A live channel's title opens its guide around now.
                MouseArea {
                    anchors.fill: parent
                    enabled: chrome.controls.nearbyAvailable
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: chrome.controls.openNearby()
                }
            }

            PlayerIconButton {
                objectName: "playerPipButton"
                visible: chrome.controls.canEnterPip
                glyph: "\u29C9"
                glyphSize: 22
                tooltip: L10n.message("pictureInPicture")
                action: () => chrome.controls.enterPip()
            }

            PlayerIconButton {
                objectName: "playerLockButton"
                glyph: "\u{1F512}"
                glyphSize: 20
                tooltip: L10n.message("lockControls")
                action: () => chrome.controls.locked = true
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

        // The programme at the playhead, above the bottom bar; a tap opens the guide around now.
        Rectangle {
            id: banner
            objectName: "playerNowPlayingBanner"
            visible: chrome.controls.bannerShown
            x: 12
            width: parent.width - 24
            anchors.bottom: bottomBar.top
            anchors.bottomMargin: 8
            height: bannerColumn.implicitHeight + 20
            radius: 12
            color: Qt.alpha("#000000", 0.55)

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: chrome.controls.openNearby()
            }

            Column {
                id: bannerColumn
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 6

                Row {
                    width: parent.width
                    spacing: 8
                    Rectangle {
                        objectName: "playerBannerBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        width: badgeLabel.implicitWidth + 12
                        height: 20
                        radius: 6
                        color: "#22C55E"
                        Text {
                            id: badgeLabel
                            anchors.centerIn: parent
                            text: chrome.controls.bannerBadge
                            color: "#000000"
                            font: AppTheme.fontAt(AppTheme.LabelSmall, 11, 800)
                        }
                    }
                    Text {
                        objectName: "playerBannerTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - badgeLabel.implicitWidth - 12 - 16
                               - (startOverButton.visible ? startOverButton.width + 8 : 0)
                               - (expandButton.visible ? expandButton.width + 8 : 0)
                        text: chrome.controls.bannerTitle
                        color: "#ffffff"
                        elide: Text.ElideRight
                        font: AppTheme.fontAt(AppTheme.TitleSmall, 15, 700)
                    }
                    Rectangle {
                        id: startOverButton
                        objectName: "playerBannerStartOver"
                        visible: chrome.controls.bannerCanStartOver
                        anchors.verticalCenter: parent.verticalCenter
                        width: startOverText.implicitWidth + 20
                        height: 30
                        radius: 15
                        color: Qt.alpha("#ffffff", 0.14)
                        Text {
                            id: startOverText
                            anchors.centerIn: parent
                            text: "↺ " + L10n.message("startOver")
                            color: "#ffffff"
                            font: AppTheme.fontAt(AppTheme.LabelMedium, 13, 700)
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: chrome.controls.startOver()
                        }
                    }
                    PlayerIconButton {
                        id: expandButton
                        objectName: "playerBannerExpand"
                        visible: chrome.controls.bannerDescription.length > 0
                        glyph: chrome.controls.bannerExpanded ? "▴" : "▾"
                        glyphSize: 20
                        action: () => chrome.controls.toggleBannerExpanded()
                    }
                }

                Text {
                    objectName: "playerBannerTimes"
                    width: parent.width
                    text: chrome.controls.bannerTimes
                    color: Qt.alpha("#ffffff", 0.7)
                    elide: Text.ElideRight
                    font: AppTheme.fontAt(AppTheme.BodySmall, 12, 500)
                }

                Rectangle {
                    width: parent.width
                    height: 3
                    radius: 1.5
                    color: Qt.alpha("#ffffff", 0.24)
                    Rectangle {
                        objectName: "playerBannerProgress"
                        width: parent.width * chrome.controls.bannerProgress
                        height: parent.height
                        radius: 1.5
                        color: "#22C55E"
                    }
                }

                Flickable {
                    objectName: "playerBannerDescription"
                    visible: chrome.controls.bannerExpanded && chrome.controls.bannerDescription.length > 0
                    width: parent.width
                    height: visible ? Math.min(descriptionText.implicitHeight, chrome.height * 0.28) : 0
                    contentHeight: descriptionText.implicitHeight
                    clip: true
                    Text {
                        id: descriptionText
                        width: parent.width
                        text: chrome.controls.bannerDescription
                        color: Qt.alpha("#ffffff", 0.85)
                        wrapMode: Text.Wrap
                        font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                    }
                }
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
                    // A live label takes the tap and does nothing with it (the picture below
                    // would pause).
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: chrome.controls.live ? Qt.ArrowCursor : Qt.PointingHandCursor
                        onClicked: {
                            if (!chrome.controls.live)
                                chrome.controls.toggleVodRemaining()
                        }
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
                        objectName: "playerSpeedChipBox"
                        visible: chrome.controls.speedChipShown
                        anchors.verticalCenter: parent.verticalCenter
                        width: rateText.implicitWidth + 20
                        height: 34
                        radius: 9
                        color: Qt.alpha("#ffffff", 0.14)
                        Text {
                            id: rateText
                            objectName: "playerSpeedChipLabel"
                            anchors.centerIn: parent
                            text: chrome.controls.rateLabel
                            color: chrome.controls.rateHighlighted ? "#ffffff" : Qt.alpha("#ffffff", 0.7)
                            font: AppTheme.fontAt(AppTheme.LabelMedium, 12, 700)
                        }
                        MouseArea {
                            objectName: "playerSpeedChip"
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            onClicked: (mouse) => {
                                if (mouse.button === Qt.RightButton)
                                    chrome.controls.speedPickerRequested()
                                else
                                    chrome.controls.cycleSpeed()
                            }
                            onPressAndHold: chrome.controls.speedPickerRequested()
                        }
                    }

                    PlayerIconButton {
                        objectName: "playerBrowseToggle"
                        visible: !chrome.controls.cinemaMode
                        glyph: "\u2630"
                        glyphSize: 20
                        tooltip: chrome.controls.browseCollapsed ? L10n.message("showBrowsePanel") : L10n.message("hideBrowsePanel")
                        action: () => chrome.controls.toggleBrowse()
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
