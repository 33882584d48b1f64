import QtQuick
import Zelv.Ui

// What an audio-only session shows instead of a picture: a dark gradient with an accent glow,
// the faint artwork, and a badge with the title, the subtitle line and the LIVE pill. A compact
// stage (thumbnails) shows only the small badge; while loading only the backdrop shows, under
// the player's loading badge.
Item {
    id: stage

    // The plane it stands on: the stage shows while its session plays sound only.
    property PlaybackVideoSurface surface: null
    property string title: surface ? surface.stageTitle : ""
    property string subtitle: surface ? surface.stageSubtitle : ""
    property string artUrl: surface ? surface.artUrl : ""
    property bool compact: surface ? surface.cover : false
    property bool loading: surface ? surface.loading : false

    objectName: "audioOnlyStage"
    visible: surface !== null && surface.audioOnly

    readonly property bool hasArt: artUrl.trim().length > 0

    // The dark diagonal backdrop and the accent glow a little above the middle, fading out all
    // round: painted once per size (Qt Quick's own gradients run only along an axis).
    Canvas {
        id: backdrop
        objectName: "audioOnlyBackdropPaint"
        anchors.fill: parent
        readonly property color accent: AppTheme.accent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onAccentChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const diagonal = ctx.createLinearGradient(0, 0, width, height)
            diagonal.addColorStop(0, "#151823")
            diagonal.addColorStop(1, "#07080B")
            ctx.fillStyle = diagonal
            ctx.fillRect(0, 0, width, height)
            const cx = width / 2
            const cy = height * 0.42
            const radius = Math.min(width, height) * 0.55
            const glow = ctx.createRadialGradient(cx, cy, 0, cx, cy, radius)
            glow.addColorStop(0, Qt.alpha(accent, 0.2))
            glow.addColorStop(1, Qt.alpha(accent, 0))
            ctx.fillStyle = glow
            ctx.fillRect(0, 0, width, height)
        }
    }

    ZelvArt {
        objectName: "audioOnlyBackdrop"
        anchors.fill: parent
        visible: stage.hasArt && !stage.compact
        opacity: 0.22
        url: visible ? stage.artUrl : ""
        decodeWidth: 720
        fadeIn: false
    }

    Column {
        objectName: "audioOnlyColumn"
        anchors.centerIn: parent
        width: parent.width - 2 * inset
        readonly property real inset: stage.compact ? 8 : 24
        visible: !stage.loading
        spacing: 12

        Item {
            readonly property real side: stage.compact ? 40 : 148
            anchors.horizontalCenter: parent.horizontalCenter
            width: side
            height: side

            // The large badge's soft shadow below it (outside the badge, which clips).
            Canvas {
                objectName: "audioOnlyBadgeShadow"
                readonly property real spread: 28
                visible: !stage.compact
                x: -spread
                y: -spread
                width: parent.width + 2 * spread
                height: parent.height + 2 * spread
                onWidthChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.shadowColor = Qt.rgba(0, 0, 0, 0.6)
                    ctx.shadowBlur = 20
                    ctx.shadowOffsetY = 10
                    ctx.fillStyle = "#1C1F28"
                    ctx.beginPath()
                    ctx.roundedRect(spread, spread, width - 2 * spread, height - 2 * spread, 22, 22)
                    ctx.fill()
                }
            }

            Rectangle {
                id: badge
                objectName: "audioOnlyBadge"
                readonly property real side: parent.side
                anchors.fill: parent
                radius: stage.compact ? 8 : 22
                color: "#1C1F28"
                border.color: Qt.alpha("#ffffff", 0.12)
                border.width: 1
                clip: true

                Text {
                    anchors.centerIn: parent
                    visible: !badgeArt.pictureShown
                    text: "\u{1F4FB}"
                    color: "#8A8F9C"
                    font.pixelSize: badge.side * 0.42
                }

                ZelvArt {
                    id: badgeArt
                    objectName: "audioOnlyBadgeArt"
                    anchors.fill: parent
                    visible: stage.hasArt
                    url: visible ? stage.artUrl : ""
                    decodeWidth: badge.side * 2
                    fadeIn: !stage.compact
                }
            }
        }

        Text {
            objectName: "audioOnlyTitle"
            visible: !stage.compact
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: stage.title
            color: "#ffffff"
            font: AppTheme.fontAt(AppTheme.TitleLarge, 22, 700)
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }

        Text {
            objectName: "audioOnlySubtitle"
            visible: !stage.compact
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: stage.subtitle
            color: "#9AA0AC"
            font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 400)
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        Rectangle {
            objectName: "audioOnlyLivePill"
            visible: !stage.compact
            anchors.horizontalCenter: parent.horizontalCenter
            width: pillRow.implicitWidth + 20
            height: 26
            radius: 13
            color: "#22C55E"

            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 6
                // The equaliser mark: three bars of unequal height.
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Repeater {
                        model: [7, 11, 5]
                        Rectangle {
                            required property int modelData
                            anchors.bottom: parent.bottom
                            width: 2
                            height: modelData
                            radius: 1
                            color: "#ffffff"
                        }
                    }
                }
                Text {
                    text: L10n.message("liveBadge")
                    color: "#ffffff"
                    font: AppTheme.fontAt(AppTheme.LabelMedium, 12, 700)
                }
            }
        }
    }
}
