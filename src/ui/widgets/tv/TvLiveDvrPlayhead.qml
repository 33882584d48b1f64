import QtQuick
import Zelv.Ui

// The live playhead of the television info bar: the bar with its played part, the knob and the
// live tick, and the label under it. Focusable only while it can scrub; Left and Right step.
TvFocusable {
    id: playhead

    property real progress: 1
    property color barColor: "#E11D48"
    // Where live stands on the bar; below 0 for none.
    property real liveFraction: -1
    property string label
    property var onStepBack: null
    property var onStepForward: null

    readonly property real thumbRadius: 8
    readonly property real clamped: Math.max(0, Math.min(1, progress))

    objectName: "tvLiveDvrPlayhead"
    implicitHeight: track.height + 4 + caption.implicitHeight
    radius: 8

    Keys.priority: Keys.BeforeItem
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Left && playhead.onStepBack !== null) {
            playhead.onStepBack.call(null)
            event.accepted = true
        } else if (event.key === Qt.Key_Right && playhead.onStepForward !== null) {
            playhead.onStepForward.call(null)
            event.accepted = true
        }
    }

    Item {
        id: track
        width: playhead.width
        height: 2 * playhead.thumbRadius + 8
        readonly property real usable: Math.max(0, width - 2 * playhead.thumbRadius)

        Rectangle {
            x: playhead.thumbRadius
            width: track.usable
            height: 6
            radius: 3
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.24)
        }
        Rectangle {
            objectName: "tvLiveDvrPlayed"
            x: playhead.thumbRadius
            width: track.usable * playhead.clamped
            visible: width > 0
            height: 6
            radius: 3
            anchors.verticalCenter: parent.verticalCenter
            color: playhead.barColor
        }
        Rectangle {
            visible: playhead.liveFraction >= 0 && track.usable > 0
            x: playhead.thumbRadius + playhead.liveFraction * track.usable - 1
            width: 2
            height: 12
            anchors.verticalCenter: parent.verticalCenter
            color: "#22C55E"
        }
        Rectangle {
            x: playhead.thumbRadius + playhead.clamped * track.usable - width / 2
            width: 2 * (playhead.thumbRadius + 1.5)
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.alpha(playhead.barColor, 0.9)
            Rectangle {
                anchors.centerIn: parent
                width: 2 * playhead.thumbRadius
                height: width
                radius: width / 2
                color: "white"
            }
        }
    }
    Text {
        id: caption
        y: track.height + 4
        width: playhead.width
        text: playhead.label
        color: Qt.rgba(1, 1, 1, 0.7)
        font.pixelSize: 13
        elide: Text.ElideRight
    }
}
