import QtQuick
import Zelv.Ui

// The on-demand bar of the remote-control player: the title band at the top, the scrub row and
// the transport row (given as the child) at the bottom, each over a fading dark gradient.
Item {
    id: bar

    required property SimpleTvPlayerControlsState controls
    default property alias transport: transportHolder.data

    objectName: "tvVodInfoBar"

    Rectangle {
        width: parent.width
        height: 140
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.alpha("#000000", 0.8) }
            GradientStop { position: 1.0; color: "transparent" }
        }
        Column {
            x: 48
            y: 32
            width: parent.width - 96
            Text {
                objectName: "tvVodTitle"
                width: parent.width
                text: bar.controls.title
                color: "white"
                font.pixelSize: 26
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                visible: text !== ""
                text: bar.controls.subtitle
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 16
                elide: Text.ElideRight
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 200
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: Qt.alpha("#000000", 0.85) }
        }
        Column {
            x: 48
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 36
            width: parent.width - 96
            spacing: 14
            TvPlayerScrubRow {
                width: parent.width
                positionText: bar.controls.positionText
                durationText: bar.controls.durationText
                progress: bar.controls.progress
            }
            Item {
                id: transportHolder
                width: parent.width
                height: 64
            }
        }
    }
}
