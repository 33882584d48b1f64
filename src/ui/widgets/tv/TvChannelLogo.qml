import QtQuick
import Zelv.Ui

// A live channel's logo in a small dark badge, the whole logo visible, with the live-TV icon
// while there is no picture.
Rectangle {
    id: badge
    property string logoUrl
    property real size: 52
    readonly property int decodeWidth: DisplayRules.channelLogoDecodeWidth(size)
    readonly property alias art: art

    width: size
    height: size
    radius: 8
    color: "#99000000"
    border.width: 1
    border.color: "#3dffffff"

    ZelvArt {
        id: art
        anchors.fill: parent
        anchors.margins: 1
        url: badge.logoUrl
        fillMode: Image.PreserveAspectFit
        decodeWidth: badge.decodeWidth
        fadeIn: false
        placeholder: Item {
            // A small screen on its stand.
            Rectangle {
                objectName: "liveIcon"
                anchors.centerIn: parent
                width: 0.45 * badge.size
                height: 0.32 * badge.size
                radius: 0.06 * badge.size
                color: "transparent"
                border.width: Math.max(1.5, 0.05 * badge.size)
                border.color: "#8affffff"
            }
        }
    }
}
