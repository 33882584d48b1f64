import QtQuick
import Zelv.Ui

// The stream statistics box at the top left of the player: one monospaced line per known value,
// on a dark translucent card. It ignores pointers and stays built while switched off.
Item {
    id: overlay

    property PlaybackProvider playback: null

    readonly property bool shown: stats.enabled && stats.lines.length > 0

    implicitWidth: box.width
    implicitHeight: box.height
    visible: shown

    StreamStatsOverlayState {
        id: stats
        playback: overlay.playback
        window: overlay.Window.window
    }

    Rectangle {
        id: box
        objectName: "streamStatsBox"
        width: column.implicitWidth + 20
        height: column.implicitHeight + 16
        radius: 8
        color: Qt.alpha("#000000", 0.8)
        border.width: 1
        border.color: Qt.alpha("#ffffff", 0.14)

        Column {
            id: column
            x: 10
            y: 8
            Repeater {
                model: stats.lines
                Text {
                    required property string modelData
                    objectName: "streamStatsLine"
                    text: modelData
                    color: "#ffffff"
                    lineHeight: 1.35
                    font.family: "monospace"
                    font.pixelSize: 12
                }
            }
        }
    }
}
