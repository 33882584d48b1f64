import QtQuick
import Zelv.Ui

// A plain slider of the player's panels and bars: a 3-unit track, white played part and a
// round white thumb; a press or a drag reports the value under the pointer, in steps when
// stepSize is set, and the arrow keys step it while it has the focus.
Item {
    id: slider

    property real from: 0
    property real to: 100
    property real stepSize: 0
    property real value: 0
    property color playedColor: "#ffffff"

    signal moved(real value)

    readonly property real fraction: to > from ? Math.max(0, Math.min(1, (value - from) / (to - from))) : 0

    implicitHeight: 28
    activeFocusOnTab: true

    function snap(v) {
        let x = Math.max(from, Math.min(to, v))
        if (stepSize > 0)
            x = from + Math.round((x - from) / stepSize) * stepSize
        return x
    }
    function report(v) {
        const x = snap(v)
        if (x !== value)
            slider.moved(x)
    }

    Keys.onLeftPressed: report(value - (stepSize > 0 ? stepSize : (to - from) / 20))
    Keys.onRightPressed: report(value + (stepSize > 0 ? stepSize : (to - from) / 20))

    Rectangle {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        x: 6
        width: parent.width - 12
        height: 3
        color: Qt.alpha("#ffffff", 0.24)
        Rectangle {
            width: parent.width * slider.fraction
            height: parent.height
            color: slider.playedColor
        }
    }

    Rectangle {
        width: 12
        height: 12
        radius: 6
        x: track.x + track.width * slider.fraction - width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: "#ffffff"
        border.color: slider.activeFocus ? AppTheme.accent : "transparent"
        border.width: 2
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        function at(x) {
            return slider.from + (slider.to - slider.from) * Math.max(0, Math.min(1, (x - track.x) / Math.max(1, track.width)))
        }
        onPressed: (event) => slider.report(at(event.x))
        onPositionChanged: (event) => {
            if (pressed)
                slider.report(at(event.x))
        }
    }
}
