import QtQuick
import Zelv.Ui

// A profile's round avatar: its photo when it has one (the initial circle while loading or
// when the file is missing), else the initial.
Item {
    id: avatar
    property string profileId
    property string name
    property string avatarToken
    property real radius: 20
    property bool highlighted: false

    readonly property string initial: DisplayRules.profileInitial(name)
    readonly property bool showsPhoto: avatarToken.length > 0 && loader.photoUrl.length > 0
    readonly property color background: highlighted ? AppTheme.accent : AppTheme.accentWash
    readonly property alias loads: loader.loads
    readonly property alias photoUrl: loader.photoUrl

    implicitWidth: 2 * radius
    implicitHeight: 2 * radius

    AvatarLoader {
        id: loader
        profileId: avatar.profileId
        avatarToken: avatar.avatarToken
    }

    Rectangle {
        anchors.fill: parent
        radius: avatar.radius
        color: avatar.background
    }
    Text {
        objectName: "initial"
        visible: !avatar.showsPhoto
        anchors.centerIn: parent
        text: avatar.initial
        color: avatar.highlighted ? "#000000" : AppTheme.text
        font.family: AppTheme.bodyLarge.family
        font.pixelSize: Math.max(1, Math.round(0.9 * avatar.radius))
        font.weight: Font.Bold
    }
    Image {
        visible: avatar.showsPhoto
        anchors.fill: parent
        source: avatar.showsPhoto ? loader.photoUrl : ""
        cache: false
        smooth: true
    }
}
