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

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: "#151823" }
            GradientStop { position: 1.0; color: "#07080B" }
        }
    }

    // The accent glow, a little above the middle.
    Rectangle {
        readonly property real across: Math.min(stage.width, stage.height) * 1.1
        width: across
        height: across
        radius: across / 2
        x: (stage.width - across) / 2
        y: stage.height * 0.42 - across / 2
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.5; color: Qt.alpha(AppTheme.accent, 0.2) }
            GradientStop { position: 1.0; color: "transparent" }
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

        Rectangle {
            id: badge
            objectName: "audioOnlyBadge"
            readonly property real side: stage.compact ? 40 : 148
            anchors.horizontalCenter: parent.horizontalCenter
            width: side
            height: side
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
                anchors.fill: parent
                visible: stage.hasArt
                url: visible ? stage.artUrl : ""
                decodeWidth: badge.side * 2
                fadeIn: !stage.compact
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
                Text { text: "\u2590\u258C"; color: "#ffffff"; font.pixelSize: 11 }
                Text {
                    text: L10n.message("liveBadge")
                    color: "#ffffff"
                    font: AppTheme.fontAt(AppTheme.LabelMedium, 12, 700)
                }
            }
        }
    }
}
