import QtQuick
import Zelv.Ui

// The active profile's photo (radius 13, highlighted), or the play mark when it has none.
Item {
    id: active
    property string profileId
    property string name
    property string avatarToken
    implicitWidth: 26
    implicitHeight: 26

    ProfileAvatar {
        visible: active.avatarToken.length > 0
        anchors.centerIn: parent
        profileId: active.profileId
        name: active.name
        avatarToken: active.avatarToken
        radius: 13
        highlighted: true
    }
    Rectangle {
        visible: active.avatarToken.length === 0
        anchors.fill: parent
        radius: 13
        color: AppTheme.accent
        Text {
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 1
            text: "\u25B6"
            color: "white"
            font.pixelSize: 12
        }
    }
}
