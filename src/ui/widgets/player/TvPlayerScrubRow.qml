import QtQuick
import Zelv.Ui

// The television player's read-only progress: position, bar, duration. Seeking is by keys.
Row {
    id: row

    property string positionText
    property string durationText
    property real progress: 0

    spacing: 12

    Text {
        id: pos
        text: row.positionText
        color: Qt.rgba(1, 1, 1, 0.7)
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, row.width - pos.implicitWidth - dur.implicitWidth - 24)
        height: 5
        radius: 3
        color: Qt.rgba(1, 1, 1, 0.24)
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, row.progress))
            height: parent.height
            radius: 3
            color: AppTheme.accent
        }
    }
    Text {
        id: dur
        text: row.durationText
        color: Qt.rgba(1, 1, 1, 0.7)
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
}
