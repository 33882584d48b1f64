import QtQuick
import Zelv.Ui

// A busy line of no known length: a third of the track runs across it from left to right again
// and again while it shows.
Item {
    id: bar

    property color color: AppTheme.accent
    // The faint track under the runner; transparent for none.
    property color trackColor: Qt.alpha(bar.color, 0.2)
    property real radius: 0
    readonly property bool running: runnerMotion.running

    implicitHeight: 2
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: bar.radius
        color: bar.trackColor
    }
    Rectangle {
        id: runner
        objectName: "indeterminateRunner"
        width: bar.width / 3
        height: bar.height
        radius: bar.radius
        color: bar.color
        NumberAnimation on x {
            id: runnerMotion
            from: -runner.width
            to: bar.width
            duration: 1200
            loops: Animation.Infinite
            running: bar.visible && bar.width > 0
        }
    }
}
