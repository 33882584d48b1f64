import QtQuick
import Zelv.Ui

// The spinner while a stream opens or buffers, with the channel's artwork in its middle when
// there is any, and a short text under it.
Column {
    id: badge

    property string label
    property string artworkUrl

    spacing: 12

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 72
        height: 72

        AppSpinner {
            anchors.fill: parent
            color: AppTheme.accent
        }

        Rectangle {
            anchors.centerIn: parent
            visible: badge.artworkUrl.trim().length > 0
            width: 44
            height: 44
            radius: 10
            color: "#1C1F28"
            clip: true

            ZelvArt {
                anchors.fill: parent
                url: parent.visible ? badge.artworkUrl : ""
                decodeWidth: 88
            }
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: badge.label.trim().length > 0
        text: badge.label
        color: Qt.alpha("#ffffff", 0.85)
        font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 600)
    }
}
