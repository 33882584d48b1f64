import QtQuick
import Zelv.Ui

// The mini player's 2-unit progress line: it binds only the fraction and the colour, so the
// position ticks repaint this strip alone.
Rectangle {
    id: strip

    property real fraction: 0
    property bool behindLive: false

    implicitHeight: 2
    color: "#2A2F3A"

    Rectangle {
        objectName: "miniPlayerStripFill"
        width: parent.width * strip.fraction
        height: parent.height
        color: strip.behindLive ? "#22C55E" : "#E11D48"
    }
}
