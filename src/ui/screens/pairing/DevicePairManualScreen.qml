import QtQuick
import Zelv.Ui

// Connecting to another device's pairing page by hand: its LAN address, port and PIN. Continue
// puts the client page in this page's place.
FocusScope {
    id: screen

    objectName: "DevicePairManualScreen"
    focus: true

    function leave() {
        leaveLater.restart()
    }
    function proceed() {
        const host = hostField.text.trim()
        const port = parseInt(portField.text.trim(), 10)
        const pin = pinField.text.trim().toUpperCase()
        if (host === "" || pin === "") {
            AppMessenger.showMessage(L10n.message("devicePairManualIncomplete"))
            return
        }
        DevicePair.continueManual(host, isNaN(port) ? 19287 : port, pin)
    }

    // Leaves once the key or click that asked for it is handled.
    Timer {
        id: leaveLater
        interval: 0
        onTriggered: DevicePair.close()
    }

    Keys.onBackPressed: screen.leave()
    Keys.onEscapePressed: screen.leave()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        MouseArea {
            anchors.fill: parent
        }
    }

    SettingsAppBar {
        id: bar
        width: parent.width
        title: L10n.message("devicePairManualTitle")
        showBack: true
        ownBack: true
        onBackRequested: screen.leave()
    }

    Column {
        anchors.top: bar.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 560)
        spacing: 14

        Text {
            width: parent.width
            text: L10n.message("devicePairManualBlurb")
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        ZelvTextField {
            id: hostField
            objectName: "devicePairManualHost"
            width: parent.width
            label: L10n.message("devicePairHostHint")
            keyboardHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            autocorrect: false
            autofocus: true
        }
        ZelvTextField {
            id: portField
            objectName: "devicePairManualPort"
            width: parent.width
            label: L10n.message("devicePairPortHint")
            text: "19287"
            digitsOnly: true
            keyboardHints: Qt.ImhDigitsOnly
        }
        ZelvTextField {
            id: pinField
            objectName: "devicePairManualPin"
            width: parent.width
            label: L10n.message("devicePairPinHint")
            keyboardHints: Qt.ImhUppercaseOnly
            autoCapitalize: true
            autocorrect: false
            onSubmitted: screen.proceed()
        }
        AppButton {
            objectName: "devicePairManualContinue"
            label: L10n.message("continueAction")
            action: function() { screen.proceed() }
        }
    }
}
