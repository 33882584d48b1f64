import QtQuick
import Zelv.Ui

// The user code of a tracker's device sign-in: the code to enter on the service's page, a QR
// code of that page's address for a phone, and, off the television, buttons to copy the code
// and to open the page. An address without a scheme shows the code alone, centred.
Rectangle {
    id: box

    property string code: ""
    property string verificationUrl: ""
    // Functions; null means none.
    property var copyAction: null
    property var openAction: null

    readonly property bool tv: UiEnvironment.tvShell
    readonly property bool showQr: /^[A-Za-z][A-Za-z0-9+.-]*:/.test(verificationUrl)
    readonly property real qrSide: tv ? 220 : 168
    readonly property real inner: width - 2 * 20
    readonly property bool sideBySide: showQr && inner >= 420

    objectName: "devicePinBox"
    implicitWidth: 520
    implicitHeight: layout.height + 40
    color: "#14161C"
    border.color: "#2A2F3A"
    border.width: 1
    radius: 12

    Item {
        id: layout
        x: 20
        y: 20
        width: box.inner
        height: box.sideBySide ? Math.max(qrPad.height, details.height)
                               : (box.showQr ? qrPad.height + 16 : 0) + details.height

        Rectangle {
            id: qrPad
            objectName: "devicePinQr"
            visible: box.showQr
            width: box.qrSide
            height: box.qrSide
            radius: 16
            color: "white"
            Accessible.name: L10n.languageCode, L10n.message("scanWithYourPhone")
            QrCodeItem {
                anchors.fill: parent
                anchors.margins: 10
                text: box.showQr ? box.verificationUrl : ""
            }
        }

        Column {
            id: details
            x: box.sideBySide ? qrPad.width + 20 : 0
            y: box.sideBySide || !box.showQr ? 0 : qrPad.height + 16
            width: box.sideBySide ? layout.width - qrPad.width - 20 : layout.width
            spacing: 0

            Text {
                visible: box.showQr
                width: parent.width
                text: L10n.languageCode, L10n.message("scanWithYourPhone")
                color: AppTheme.text
                font: AppTheme.titleMedium
                wrapMode: Text.Wrap
            }
            Item { visible: box.showQr; width: 1; height: 4 }
            Text {
                visible: box.showQr
                width: parent.width
                text: L10n.languageCode, L10n.message("devicePinScanHelp")
                color: "#9AA3B2"
                font: AppTheme.bodyMedium
                lineHeight: 1.35
                wrapMode: Text.Wrap
            }
            Item { visible: box.showQr; width: 1; height: 12 }
            TextEdit {
                objectName: "devicePinCode"
                width: parent.width
                readOnly: true
                selectByMouse: true
                text: box.code
                color: AppTheme.text
                font.family: AppTheme.headlineMedium.family
                font.pixelSize: AppTheme.headlineMedium.pixelSize
                font.bold: true
                font.letterSpacing: 6
                horizontalAlignment: box.showQr ? TextEdit.AlignLeft : TextEdit.AlignHCenter
            }
            Item { visible: !box.tv; width: 1; height: 12 }
            Flow {
                objectName: "devicePinButtons"
                visible: !box.tv
                width: parent.width
                spacing: 10
                layoutDirection: Qt.LeftToRight
                AppActionButton {
                    objectName: "devicePinCopy"
                    label: L10n.languageCode, L10n.message("copy")
                    action: function() { if (box.copyAction) box.copyAction() }
                }
                AppActionButton {
                    objectName: "devicePinOpen"
                    variant: "outlined"
                    label: L10n.languageCode, L10n.message("openBrowser")
                    action: function() { if (box.openAction) box.openAction() }
                }
            }
        }
    }
}
