import QtQuick
import Zelv.Ui

// The card of a failed stream: the title, the (already scrubbed) engine text or the DRM message,
// and Back and Retry. Retry is the primary action on an ordinary failure.
Item {
    id: overlay

    property string message
    property bool drm: false
    property bool tv: false
    property var backAction: null
    property var retryAction: null

    objectName: "playerErrorCard"

    Rectangle {
        anchors.fill: parent
        color: Qt.alpha("#000000", 0.55)
    }

    // Taps on the card never reach the controls beneath.
    MouseArea {
        anchors.fill: parent
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(480, overlay.width - 48)
        spacing: 10

        Text {
            visible: !overlay.tv
            anchors.horizontalCenter: parent.horizontalCenter
            text: "\u26A0"
            color: Qt.alpha("#ffffff", 0.7)
            font.pixelSize: 42
        }

        Text {
            objectName: "playerErrorTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.message("couldntPlayVideo")
            color: "#ffffff"
            font: AppTheme.fontAt(AppTheme.TitleMedium, 16, 700)
        }

        Text {
            objectName: "playerErrorText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: overlay.drm ? L10n.message("drmPlaybackUnsupported") : overlay.message
            color: overlay.tv ? "#ffffff" : Qt.alpha("#ffffff", 0.7)
            font: AppTheme.fontAt(AppTheme.BodyMedium, overlay.tv ? 14 : 12, 400)
            wrapMode: Text.Wrap
            maximumLineCount: 6
            elide: Text.ElideRight
        }

        Item {
            width: 1
            height: 4
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            AppActionButton {
                objectName: "playerErrorBack"
                label: L10n.message("back")
                variant: "outlined"
                action: overlay.backAction
            }

            AppActionButton {
                objectName: "playerErrorRetry"
                label: L10n.message("retry")
                variant: "filled"
                autofocus: overlay.tv
                action: overlay.retryAction
            }
        }
    }
}
