import QtQuick
import Zelv.Ui

// The card of a failed stream: the title, the (already scrubbed) engine text or the DRM message,
// and Back, Retry and, when another player can take the stream, "Open in external player".
// Retry is the primary action, the external player for a protected stream; the television form drops the icon, shows the
// text larger and makes the actions focus stops (the layer that places the card decides when
// Retry takes the focus).
Item {
    id: overlay

    property string message
    property bool drm: false
    property bool tv: false
    property var backAction: null
    property var retryAction: null
    property var externalAction: null
    readonly property bool externalFirst: drm && externalAction !== null && externalAction !== undefined

    // The action that takes the focus first on television.
    readonly property Item primaryFocusItem: externalFirst ? (externalButton.face ?? externalButton)
                                                           : (retryButton.face ?? retryButton)

    function focusPrimary() {
        overlay.primaryFocusItem.forceActiveFocus()
    }

    objectName: "playerErrorCard"
    // Hidden, its actions let go of the focus, so the keys reach the controls again.
    enabled: visible

    // On television the arrows stay on the card: with no stop in a direction they must not fall
    // through to the seek keys of the controls beneath.
    Keys.onPressed: (event) => {
        if (overlay.tv && FocusNavigator.directionOfKey(event.key) >= 0)
            event.accepted = true
    }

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
            objectName: "playerErrorIcon"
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

        // A centred row that wraps, 8 between its lines.
        Flow {
            id: actions
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitRowWidth, overlay.width - 48)
            readonly property real implicitRowWidth: backButton.implicitWidth + retryButton.implicitWidth
                + (externalButton.visible ? externalButton.implicitWidth + 12 : 0) + 12
            spacing: 12
            flow: Flow.LeftToRight
            layoutDirection: Qt.LeftToRight

            AppActionButton {
                id: backButton
                objectName: "playerErrorBack"
                label: L10n.message("back")
                variant: "outlined"
                action: overlay.backAction
            }

            AppActionButton {
                id: retryButton
                objectName: "playerErrorRetry"
                label: L10n.message("retry")
                variant: overlay.externalFirst ? "outlined" : "filled"
                action: overlay.retryAction
            }

            AppActionButton {
                id: externalButton
                objectName: "playerErrorExternal"
                visible: overlay.externalAction !== null && overlay.externalAction !== undefined
                label: L10n.message("openInExternalPlayer")
                variant: overlay.externalFirst ? "filled" : "outlined"
                action: overlay.externalAction
            }
        }
    }
}
