import QtQuick
import Zelv.Ui

// The scrub bar: a 3-unit track (played, buffered, rest) with a glowing thumb. Dragging or
// clicking reports fractions; a disabled bar shows a dim knob without glow.
Item {
    id: bar

    property real progress: 0
    property real bufferedProgress: 0
    property bool scrubbable: true
    property color scrubColor: "#E11D48"

    signal scrubStarted()
    signal scrubbed(real fraction)
    signal scrubEnded(real fraction)

    readonly property real shown: Math.max(0, Math.min(1, mouse.pressed ? mouse.fraction : progress))

    objectName: "playerSeekBar"
    implicitHeight: 28

    Rectangle {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        x: 6
        width: parent.width - 12
        height: 3
        color: Qt.alpha("#ffffff", 0.24)

        Rectangle {
            height: parent.height
            width: parent.width * Math.max(0, Math.min(1, bar.bufferedProgress))
            color: Qt.alpha("#ffffff", 0.38)
        }

        Rectangle {
            height: parent.height
            width: parent.width * bar.shown
            color: bar.scrubColor
        }
    }

    Rectangle {
        visible: bar.scrubbable
        width: 13
        height: 13
        radius: 6.5
        x: track.x + track.width * bar.shown - width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.alpha(bar.scrubColor, 0.5)
    }

    Rectangle {
        width: 10
        height: 10
        radius: 5
        x: track.x + track.width * bar.shown - width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: bar.scrubbable ? "#ffffff" : Qt.alpha("#ffffff", 0.38)
    }

    MouseArea {
        id: mouse
        property real fraction: 0
        anchors.fill: parent
        enabled: bar.scrubbable
        cursorShape: Qt.PointingHandCursor
        function at(x) {
            return Math.max(0, Math.min(1, (x - track.x) / Math.max(1, track.width)))
        }
        onPressed: (event) => {
            fraction = at(event.x)
            bar.scrubStarted()
            bar.scrubbed(fraction)
        }
        onPositionChanged: (event) => {
            if (!pressed)
                return
            fraction = at(event.x)
            bar.scrubbed(fraction)
        }
        onReleased: (event) => bar.scrubEnded(at(event.x))
    }
}
