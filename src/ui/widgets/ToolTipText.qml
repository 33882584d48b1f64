import QtQuick
import Zelv.Ui

// A small tooltip above its parent (0xFF232734, radius 9, body small).
Rectangle {
    id: tip
    property string text
    property bool shown: false
    visible: shown && text.length > 0
    color: AppTheme.highSurface
    radius: 9
    width: label.implicitWidth + 16
    height: label.implicitHeight + 8
    y: -height - 4
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    z: 100
    Text {
        id: label
        anchors.centerIn: parent
        // Laid out only while shown: most tips never are, and a page holds many.
        text: tip.shown ? tip.text : ""
        color: AppTheme.text
        font: AppTheme.bodySmall
    }
}
