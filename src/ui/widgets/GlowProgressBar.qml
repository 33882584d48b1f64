import QtQuick
import Zelv.Ui

// The thin watch-progress bar: the track over the full width, the accent fill from the left
// edge (in right-to-left languages too), with a glow from a height of 4.
Item {
    id: bar
    property real value: 0
    property real barHeight: 3
    property color trackColor: "#3dffffff"
    readonly property real fillWidth: DisplayRules.glowFillWidth(value, width)
    readonly property bool glows: DisplayRules.glowBarHasGlow(barHeight)

    implicitHeight: barHeight
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: bar.trackColor
    }
    Rectangle {
        id: fill
        objectName: "fill"
        x: 0
        width: bar.fillWidth
        height: parent.height
        color: AppTheme.accent
        // The glow is a painted item: made only where it shows.
        Loader {
            anchors.fill: parent
            z: -1
            active: bar.glows && fill.width > 0
            sourceComponent: BoxShadow {
                color: "#cce11d48"
                blur: 6
                radius: 0
            }
        }
    }
}
