import QtQuick
import Zelv.Ui

// The 48 × 64 art of an offline copy row: the poster, else the thumbnail, else the backdrop;
// a dark box with a download-done mark when there is none or it fails.
Rectangle {
    id: art

    property string url

    width: 48
    height: 64
    radius: 8
    color: "#1c1c22"
    clip: true
    Text {
        anchors.centerIn: parent
        visible: image.status !== Image.Ready
        text: "\u2714"
        color: AppTheme.mutedText
        font.pixelSize: 20
    }
    ZelvArt {
        id: image
        anchors.fill: parent
        visible: art.url !== ""
        url: art.url
        decodeWidth: 128
    }
}
