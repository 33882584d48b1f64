import QtQuick
import Zelv.Ui

// A round icon button of the television player bars: the glyph in a disc, its label as the
// caption beside or below it when asked, the focus ring of TvFocusable.
TvFocusable {
    id: button

    property string glyph
    property string label
    // "none", "beside" or "below".
    property string captionPlace: "none"
    property bool primary: false
    property bool dimmed: false

    readonly property real disc: primary ? 64 : 48

    radius: disc / 2
    opacity: dimmed ? 0.4 : 1
    implicitWidth: captionPlace === "beside" ? disc + 8 + besideText.implicitWidth + 16
                                             : Math.max(disc, captionPlace === "below" ? belowText.implicitWidth : 0)
    implicitHeight: captionPlace === "below" ? disc + 4 + belowText.implicitHeight : disc
    Accessible.name: label

    Rectangle {
        width: button.captionPlace === "beside" ? button.implicitWidth : button.disc
        height: button.disc
        radius: button.disc / 2
        anchors.horizontalCenter: button.captionPlace === "below" ? parent.horizontalCenter : undefined
        color: button.activeFocus ? "white" : Qt.rgba(1, 1, 1, 0.14)

        Text {
            x: (button.disc - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            text: button.glyph
            color: button.activeFocus ? "black" : "white"
            font.pixelSize: button.primary ? 28 : 22
        }
        Text {
            id: besideText
            visible: button.captionPlace === "beside"
            x: button.disc + 4
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            color: button.activeFocus ? "black" : "white"
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
    }
    Text {
        id: belowText
        visible: button.captionPlace === "below"
        y: button.disc + 4
        anchors.horizontalCenter: parent.horizontalCenter
        text: button.label
        color: "white"
        font.pixelSize: 12
    }
}
