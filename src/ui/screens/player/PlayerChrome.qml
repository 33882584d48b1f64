import QtQuick
import Zelv.Ui

// The controls over the picture: the pointer layer, the gradient, the centre hint, and the top
// and bottom bars, which fade out 3 s after the last input while playback runs settled.
Item {
    id: chrome

    required property GesturePlayerControlsState controls
    required property PlayerScreenState screenState
    required property PlayerSettingsPanelState settings
    property PlayerDownloadOffer downloads: null

    readonly property bool shown: controls.chromeVisible
    // The desktop window's form (mouse, keyboard, transport in the bottom bar); the phone
    // layout has the touch form with the centre transport and the lock.
    readonly property bool desktopMode: UiEnvironment.layout === UiEnvironment.Desktop

    // The right button over the picture (desktop): the menu at that point.
    signal contextMenuRequested(real x, real y)
    // The cast button: the cast device sheet.
    signal castRequested()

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
            touch = mouse.source !== Qt.MouseEventNotSynthesized || !chrome.desktopMode
            origin = Qt.point(mouse.x, mouse.y)
            dragged = false
            if (mouse.button === Qt.LeftButton)
                chrome.controls.pointerDown(mouse.x, width)
        }
        onReleased: (mouse) => {
            chrome.controls.pointerUp()
            if (mouse.button === Qt.RightButton) {
                if (chrome.desktopMode)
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
        id: seekBadge
        objectName: "playerSeekBadge"
        readonly property bool back: chrome.controls.seekBadge.startsWith("\u2212")
        visible: chrome.controls.seekBadge.length > 0
        // 55 % of the half-width left (back) or right (forward) of the centre.
        x: chrome.width / 2 + (back ? -1 : 1) * chrome.width * 0.275 - width / 2
        anchors.verticalCenter: parent.verticalCenter
        width: badgeRow.implicitWidth + 28
        height: 40
        radius: 20
        color: Qt.alpha("#000000", 0.55)
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: seekBadge.back ? "\u21BA" : "\u21BB"
                color: "#ffffff"
                font.pixelSize: 20
            }
            Text {
                id: badgeText
                anchors.verticalCenter: parent.verticalCenter
                text: chrome.controls.seekBadge
                color: "#ffffff"
                font: AppTheme.fontAt(AppTheme.TitleMedium, 18, 800)
            }
        }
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
        anchors.horizontalCenter: parent.horizontalCenter
        // 70 % of the half-height above the centre.
        y: parent.height / 2 - parent.height * 0.35 - height / 2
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

        // A press on the bars' empty parts stays on the bars (the picture below would pause) and
        // keeps them up.
        MouseArea {
            objectName: "playerTopBarAbsorb"
            x: topBar.x
            y: topBar.y
            width: topBar.width
            height: topBar.height
            onPressed: chrome.controls.wakeChrome()
        }
        MouseArea {
            objectName: "playerBottomBarAbsorb"
            x: bottomBar.x
            y: bottomBar.y
            width: bottomBar.width
            height: bottomBar.height
            onPressed: chrome.controls.wakeChrome()
        }

        // A live channel's title block opens its guide around now.
        MouseArea {
            objectName: "playerTitleTap"
            x: topBar.x + titleBlock.x
            y: topBar.y + titleBlock.y
            width: titleBlock.width
            height: titleBlock.height
            z: 1
            enabled: chrome.controls.nearbyAvailable
            visible: enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: chrome.controls.openNearby()
        }

        // The cluster's own gaps take the press too.
        MouseArea {
            x: centreTransport.x + centreTransport.width * (1 - centreTransport.scale) / 2
            y: centreTransport.y + centreTransport.height * (1 - centreTransport.scale) / 2
            width: centreTransport.width * centreTransport.scale
            height: centreTransport.height * centreTransport.scale
            visible: centreTransport.visible
            onPressed: chrome.controls.wakeChrome()
        }

        // Touch: the large transport in the centre, between the top bar and the bottom area;
        // shrunk on a short picture, left out where it cannot fit.
        Row {
            id: centreTransport
            objectName: "playerCentreTransport"
            readonly property var fit: chrome.controls.centreTransportFit(chrome.height, topBar.y + topBar.height,
                banner.visible ? banner.y : bottomBar.y, implicitHeight)
            visible: !chrome.desktopMode && fit.shown
            anchors.horizontalCenter: parent.horizontalCenter
            y: fit.centreY - height / 2
            scale: fit.scale
            readonly property bool episodes: chrome.controls.hasPreviousEpisode || chrome.controls.hasNextEpisode
            // The gap follows the width offered: 8..32 between the 56-unit buttons and the
            // 72-unit play button.
            readonly property int gaps: episodes ? 4 : 2
            readonly property real content: 56 * gaps + 72
            spacing: chrome.width > content ? Math.max(8, Math.min(32, (chrome.width - 24 - content) / gaps)) : 8

            PlayerIconButton {
                objectName: "playerCentrePrevious"
                visible: centreTransport.episodes
                anchors.verticalCenter: parent.verticalCenter
                large: true
                glyph: "\u23EE"
                tooltip: L10n.message("previousEpisode")
                action: chrome.controls.hasPreviousEpisode ? () => chrome.controls.playPreviousEpisode() : null
            }
            PlayerIconButton {
                objectName: "playerCentreRewind"
                anchors.verticalCenter: parent.verticalCenter
                large: true
                glyph: "\u21BA"
                tooltip: L10n.message("rewind10Seconds")
                action: () => chrome.controls.seekBy(-10)
            }
            Item {
                objectName: "playerCentrePlay"
                width: 72
                height: 72
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.Button
                Accessible.name: chrome.controls.playing ? L10n.message("pause") : L10n.message("play")
                Rectangle {
                    anchors.fill: parent
                    radius: 36
                    color: Qt.alpha("#ffffff", 0.16)
                }
                Text {
                    anchors.centerIn: parent
                    text: chrome.controls.playing ? "\u23F8" : "\u25B6"
                    color: "#ffffff"
                    font.pixelSize: 40
                }
                MouseArea {
                    anchors.fill: parent
                    // Acts on the press, not the release.
                    onPressed: chrome.controls.togglePlay()
                }
            }
            PlayerIconButton {
                objectName: "playerCentreForward"
                anchors.verticalCenter: parent.verticalCenter
                large: true
                glyph: "\u21BB"
                tooltip: L10n.message("forward10Seconds")
                action: () => chrome.controls.seekBy(10)
            }
            PlayerIconButton {
                objectName: "playerCentreNext"
                visible: centreTransport.episodes
                anchors.verticalCenter: parent.verticalCenter
                large: true
                glyph: "\u23ED"
                tooltip: L10n.message("nextEpisode")
                action: chrome.controls.hasNextEpisode ? () => chrome.controls.playNextEpisode() : null
            }
        }

        Row {
            id: topBar
            objectName: "playerTopBar"
            x: 12
            y: 10
            width: parent.width - 24
            height: Math.max(48, titleBlock.implicitHeight)
            spacing: 4
            readonly property int buttonCount: 3 + (chrome.controls.canEnterPip ? 1 : 0)
                + (recordButton.visible || downloadButton.visible ? 1 : 0) + (castButton.visible ? 1 : 0)

            PlayerIconButton {
                objectName: "playerMinimizeButton"
                glyph: "\u2304"
                glyphSize: 30
                tooltip: L10n.message("minimize")
                action: () => chrome.screenState.leavePlayer()
            }

            // The title, the quality and sleep line, and while the browse panel is not open the
            // programme on air (or the subtitle and year) and what comes next.
            Column {
                id: titleBlock
                readonly property bool panelOpen: !chrome.controls.cinemaMode && !chrome.controls.browseCollapsed
                width: topBar.width - topBar.buttonCount * 48
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    objectName: "playerTitle"
                    width: parent.width
                    text: chrome.controls.titleText.length > 0 ? chrome.controls.titleText : chrome.screenState.title
                    color: "#ffffff"
                    font: AppTheme.fontAt(AppTheme.TitleMedium, 15, 700)
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "playerInfoLine"
                    visible: text.length > 0
                    width: parent.width
                    text: chrome.controls.infoLine
                    color: Qt.alpha("#ffffff", 0.7)
                    font: AppTheme.fontAt(AppTheme.LabelSmall, 11, 500)
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "playerProgrammeLine"
                    visible: text.length > 0 && !titleBlock.panelOpen
                    width: parent.width
                    text: chrome.controls.programmeLine
                    color: chrome.controls.programmeLineIsTitle ? "#ffffff" : Qt.alpha("#ffffff", 0.7)
                    font: AppTheme.fontAt(AppTheme.BodySmall, 12, chrome.controls.programmeLineIsTitle ? 600 : 400)
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "playerNextLine"
                    visible: text.length > 0 && !titleBlock.panelOpen
                    width: parent.width
                    text: chrome.controls.nextLine
                    color: Qt.alpha("#ffffff", 0.54)
                    font: AppTheme.fontAt(AppTheme.LabelSmall, 11, 400)
                    elide: Text.ElideRight
                }
            }

            // Outside cinema mode: the recording of the archive, else the title's download.
            PlayerIconButton {
                id: recordButton
                objectName: "playerRecordButton"
                visible: !chrome.controls.cinemaMode && chrome.downloads !== null && chrome.downloads.choice === "record"
                glyph: "\u2193"
                glyphSize: 22
                tooltip: L10n.message("downloadForOffline")
                action: () => chrome.downloads.activate()
            }

            DownloadStatusButton {
                id: downloadButton
                objectName: "playerDownloadButton"
                visible: !chrome.controls.cinemaMode && chrome.downloads !== null && chrome.downloads.choice === "download"
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                labelled: false
                model: chrome.downloads ? chrome.downloads.downloadButton : ({})
                action: () => chrome.downloads.activate()
            }

            PlayerIconButton {
                id: castButton
                objectName: "playerCastButton"
                visible: CastAvailability.castToDevice
                glyph: "\u{1F4FA}"
                glyphSize: 20
                tooltip: L10n.message("castToDevice")
                action: () => chrome.castRequested()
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
                visible: !chrome.desktopMode
                glyph: "\u{1F512}"
                glyphSize: 20
                tooltip: L10n.message("lockControls")
                action: () => chrome.controls.locked = true
            }

            PlayerIconButton {
                objectName: "playerShortcutsButton"
                visible: chrome.desktopMode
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
                // Green behind the live edge of a rewindable channel.
                scrubColor: chrome.controls.canDvr && !chrome.controls.atLiveEdge ? "#22C55E" : "#E11D48"
                onScrubStarted: chrome.controls.beginScrub()
                onScrubbed: (fraction) => chrome.controls.scrubTo(fraction)
                onScrubEnded: (fraction) => chrome.controls.endScrub(fraction)
            }

            Row {
                spacing: 8
                leftPadding: 6
                Text {
                    objectName: "playerPositionLabel"
                    width: Math.min(implicitWidth, bottomBar.width - 12)
                    elide: Text.ElideRight
                    text: chrome.controls.positionLabel
                    color: chrome.controls.live && chrome.controls.atLiveEdge ? "#22C55E" : Qt.alpha("#ffffff", 0.7)
                    font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 600)
                    // A label without an action still takes the tap (the picture below would
                    // pause).
                    MouseArea {
                        objectName: "playerTimeLabelTap"
                        anchors.fill: parent
                        cursorShape: chrome.controls.timeLabelTappable ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: chrome.controls.tapTimeLabel()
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

                // The desktop transport; in touch mode too when the picture is too short for
                // the centre one and the row has room beside the chips.
                Row {
                    id: barTransport
                    objectName: "playerBarTransport"
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    visible: chrome.desktopMode
                        || (!centreTransport.fit.shown && implicitWidth + 8 + barChips.width <= parent.width)

                    PlayerIconButton {
                        objectName: "playerPreviousEpisode"
                        visible: chrome.controls.hasPreviousEpisode || chrome.controls.hasNextEpisode
                        glyph: "\u23EE"
                        glyphSize: 22
                        tooltip: L10n.message("previousEpisode")
                        action: chrome.controls.hasPreviousEpisode ? () => chrome.controls.playPreviousEpisode() : null
                    }

                    PlayerIconButton {
                        objectName: "playerRewindButton"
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
                        objectName: "playerForwardButton"
                        glyph: "\u21BB"
                        tooltip: L10n.message("forward10Seconds")
                        action: () => chrome.controls.seekBy(10)
                    }

                    PlayerIconButton {
                        objectName: "playerNextEpisode"
                        visible: chrome.controls.hasPreviousEpisode || chrome.controls.hasNextEpisode
                        glyph: "\u23ED"
                        glyphSize: 22
                        tooltip: L10n.message("nextEpisode")
                        action: chrome.controls.hasNextEpisode ? () => chrome.controls.playNextEpisode() : null
                    }
                }

                Row {
                    id: barChips
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    PlayerIconButton {
                        visible: chrome.desktopMode
                        glyph: chrome.controls.volume <= 0 ? "\u{1F507}" : (chrome.controls.volume < 50 ? "\u{1F509}" : "\u{1F50A}")
                        glyphSize: 20
                        tooltip: chrome.controls.volume <= 0 ? L10n.message("volume") : L10n.message("mute")
                        action: () => chrome.controls.toggleMute()
                    }

                    // The volume, 0..100, with "Muted" or "N%" as its value text.
                    PlayerValueSlider {
                        objectName: "playerVolumeSlider"
                        visible: chrome.desktopMode
                        anchors.verticalCenter: parent.verticalCenter
                        width: 110
                        from: 0
                        to: 100
                        value: chrome.controls.volume
                        Accessible.name: chrome.controls.volume <= 0 ? L10n.message("muted") : Math.round(chrome.controls.volume) + "%"
                        onMoved: (v) => chrome.controls.setVolume(v)
                    }
                    Item { width: 4; height: 1; visible: chrome.desktopMode }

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
                        ToolTipText {
                            text: L10n.message("playbackSpeed")
                            shown: speedChipMouse.containsMouse
                        }
                        MouseArea {
                            id: speedChipMouse
                            objectName: "playerSpeedChip"
                            anchors.fill: parent
                            hoverEnabled: true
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

                    // Green and inert at the live edge; behind it, back to live.
                    Rectangle {
                        objectName: "playerLiveChip"
                        visible: chrome.controls.canDvr
                        anchors.verticalCenter: parent.verticalCenter
                        width: liveChipText.implicitWidth + 20
                        height: 34
                        radius: 9
                        color: chrome.controls.atLiveEdge ? "#22C55E" : Qt.alpha("#ffffff", 0.14)
                        Text {
                            id: liveChipText
                            anchors.centerIn: parent
                            text: L10n.message("liveBadge")
                            color: chrome.controls.atLiveEdge ? "#ffffff" : Qt.alpha("#ffffff", 0.7)
                            font: AppTheme.fontAt(AppTheme.LabelMedium, 12, 700)
                        }
                        MouseArea {
                            objectName: "playerLiveChipTap"
                            anchors.fill: parent
                            cursorShape: chrome.controls.atLiveEdge ? Qt.ArrowCursor : Qt.PointingHandCursor
                            onClicked: {
                                if (!chrome.controls.atLiveEdge)
                                    chrome.controls.goLive()
                            }
                        }
                    }
                }
            }
        }
    }

    // Locked: only the unlock button at the top right, shown by a tap or a hover and faded out
    // 3 s later.
    PlayerIconButton {
        objectName: "playerUnlockButton"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        opacity: chrome.controls.lockButtonVisible ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        large: true
        glyph: "\u{1F513}"
        tooltip: L10n.message("unlock")
        action: () => chrome.controls.locked = false
    }
}
