import QtQuick
import Zelv.Ui

// The page on which this device receives sources from a phone over the local network. Its view
// runs the pairing server while the page is open; the page shows the QR code, PIN and addresses,
// then a ready pane once sources arrived. Every action is a remote-control focus stop.
FocusScope {
    id: screen

    property LibraryProvider library: null
    // The program's pairing host (ZelvAppState.pairing).
    property var pairingHost: null
    property bool alive: true
    readonly property real side: UiEnvironment.tvShell ? 48 : 24

    objectName: "TvPairingScreen"
    focus: true

    TvPairingView {
        id: view
        objectName: "tvPairingView"
        library: screen.library
        host: screen.pairingHost
        onFinished: screen.leaveContinued()
        onChanged: focusLater.restart()
    }

    WelcomeActions {
        id: welcome
        library: screen.library
    }

    // The server starts after the first frame.
    Component.onCompleted: startLater.restart()
    Component.onDestruction: {
        alive = false
        view.close()
    }
    Timer {
        id: startLater
        interval: 0
        onTriggered: if (screen.alive && screen.library && screen.pairingHost) view.start()
    }
    onLibraryChanged: startLater.restart()
    onPairingHostChanged: startLater.restart()

    // The first focus of the shown state.
    Timer {
        id: focusLater
        interval: 0
        onTriggered: {
            if (!screen.alive)
                return
            if (view.landed)
                (view.offerSyncSetup ? syncButton : continueButton).forceActiveFocus()
            else if (!view.starting && view.error === "" && !readyPane.activeFocus && !waiting.activeFocus)
                (adbButton.visible ? adbButton : copyButton).forceActiveFocus()
        }
    }

    function leave() {
        view.close()
        AppRouter.back()
    }
    // Continue: on a first run it finishes onboarding (and goes home), else the page closes.
    function leaveContinued() {
        if (view.firstRun()) {
            view.close()
            welcome.finish()
        } else {
            screen.leave()
        }
    }

    Keys.onBackPressed: screen.leave()
    Keys.onEscapePressed: screen.leave()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    SettingsAppBar {
        id: bar
        width: parent.width
        title: L10n.message("devicePairTitle")
        showBack: true
    }

    Item {
        id: content
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: screen.side

        AppSpinner {
            objectName: "tvPairingStarting"
            anchors.centerIn: parent
            width: 48
            height: 48
            stroke: 4
            visible: view.starting
        }

        Text {
            objectName: "tvPairingError"
            anchors.centerIn: parent
            width: Math.min(parent.width, 640)
            visible: !view.starting && view.error !== ""
            text: view.error
            color: AppTheme.text
            font: AppTheme.bodyLarge
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        // ---- waiting view ----
        FocusScope {
            id: waiting
            objectName: "tvPairingWaiting"
            anchors.centerIn: parent
            width: Math.min(parent.width, 960)
            height: Math.min(parent.height, Math.max(qrCard.height, details.implicitHeight))
            visible: !view.starting && view.error === "" && !view.landed
            focus: visible
            readonly property bool showQr: view.qrPayload !== "" && !view.emulator

            Rectangle {
                id: qrCard
                objectName: "tvPairingQr"
                visible: waiting.showQr
                width: visible ? Math.min((waiting.width - 32) / 2, waiting.parent.height, 420) : 0
                height: width
                anchors.verticalCenter: parent.verticalCenter
                radius: 16
                color: "white"
                Accessible.name: L10n.message("scanWithYourPhone")
                QrCodeItem {
                    objectName: "tvPairingQrCode"
                    anchors.fill: parent
                    anchors.margins: 16
                    text: waiting.showQr ? view.qrPayload : ""
                }
            }

            Flickable {
                id: detailsScroll
                x: qrCard.visible ? qrCard.width + 32 : 0
                width: waiting.width - x
                height: waiting.height
                contentHeight: Math.max(details.implicitHeight, height)
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: details
                    width: detailsScroll.width
                    y: Math.max(0, (detailsScroll.height - implicitHeight) / 2)
                    spacing: 10

                    Text {
                        width: details.width
                        text: L10n.message(view.emulator ? "devicePairEmulatorTitle" : "scanWithYourPhone")
                        color: AppTheme.text
                        font: AppTheme.headlineSmall
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: details.width
                        text: L10n.message(view.emulator ? "devicePairEmulatorHelp" : "devicePairHostHelp")
                        color: AppTheme.mutedText
                        font: AppTheme.bodyMedium
                        wrapMode: Text.Wrap
                    }
                    Text {
                        visible: view.pin !== ""
                        text: "PIN"
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                    }
                    TextEdit {
                        objectName: "tvPairingPin"
                        visible: view.pin !== ""
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        text: view.pin
                        color: AppTheme.accent
                        font.pixelSize: 36
                        font.bold: true
                        font.letterSpacing: 4
                    }
                    Text {
                        objectName: "tvPairingHostPort"
                        visible: view.pin !== "" && view.hostPort !== ""
                        text: view.hostPort
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                    }
                    Text {
                        objectName: "tvPairingKey"
                        visible: view.pin !== "" && view.keyFingerprint !== ""
                        text: L10n.message("pairingKeyFingerprint", [view.keyFingerprint])
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                    }
                    TextEdit {
                        objectName: "tvPairingAdb"
                        visible: view.emulator && view.adbCommand !== ""
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        text: view.adbCommand
                        color: AppTheme.text
                        font.family: "monospace"
                    }
                    PairingTextButton {
                        id: adbButton
                        objectName: "tvPairingCopyAdb"
                        focus: visible
                        visible: view.emulator && view.adbCommand !== ""
                        label: L10n.message("copyAdbCommand")
                        selectAction: function() { view.copy(view.adbCommand) }
                        KeyNavigation.down: copyButton
                    }
                    Text {
                        width: details.width
                        visible: view.homeUri !== "" || view.pairingUri !== ""
                        text: L10n.message("devicePairBrowserFallback")
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                        wrapMode: Text.Wrap
                    }
                    TextEdit {
                        objectName: "tvPairingHomeUri"
                        width: details.width
                        visible: view.homeUri !== ""
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        text: view.homeUri
                        color: AppTheme.text
                        font: AppTheme.titleMedium
                        wrapMode: TextEdit.WrapAnywhere
                        Accessible.name: view.homeUri
                    }
                    Text {
                        width: details.width
                        visible: view.homeUri !== ""
                        text: L10n.message("devicePairBrowserEnterPin")
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                        wrapMode: Text.Wrap
                    }
                    TextEdit {
                        objectName: "tvPairingUri"
                        width: details.width
                        visible: view.pairingUri !== ""
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        text: view.pairingUri
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                        wrapMode: TextEdit.WrapAnywhere
                        Accessible.name: view.pairingUri
                    }
                    PairingTextButton {
                        id: copyButton
                        objectName: "tvPairingCopyUrl"
                        focus: !adbButton.visible
                        label: L10n.message("copyUrl")
                        selectAction: function() { view.copyUrl() }
                        KeyNavigation.up: adbButton.visible ? adbButton : null
                        KeyNavigation.down: newCodeButton
                    }
                    PairingTextButton {
                        id: newCodeButton
                        objectName: "tvPairingNewCode"
                        label: L10n.message("newCode")
                        selectAction: function() { view.newCode() }
                        KeyNavigation.up: copyButton
                    }
                    Text {
                        objectName: "tvPairingStatus"
                        width: details.width
                        visible: view.status !== ""
                        textFormat: Text.PlainText
                        text: view.status
                        color: "#22C55E"
                        font.pixelSize: AppTheme.bodyMedium.pixelSize
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        // ---- ready pane ----
        FocusScope {
            id: readyPane
            objectName: "tvPairingReady"
            anchors.centerIn: parent
            width: Math.min(parent.width, 560)
            height: readyColumn.implicitHeight
            visible: view.landed && view.error === ""
            focus: visible

            Column {
                id: readyColumn
                width: parent.width
                spacing: 14

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "✓"
                    color: "#22C55E"
                    font.pixelSize: 64
                }
                Text {
                    objectName: "tvPairingReadyTitle"
                    width: readyColumn.width
                    // It names what a phone or a web page sent: shown as typed, never as markup.
                    textFormat: Text.PlainText
                    text: view.status !== "" ? view.status : L10n.message("devicePairHostReady")
                    color: AppTheme.text
                    font.pixelSize: AppTheme.headlineSmall.pixelSize
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Text {
                    width: readyColumn.width
                    text: L10n.message("devicePairHostSyncLater")
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                PaneButton {
                    id: syncButton
                    objectName: "tvPairingSetupSync"
                    visible: view.offerSyncSetup
                    primary: true
                    label: L10n.message("devicePairSetupProfileSync")
                    // The set-up page takes this page's place.
                    selectAction: function() { AppRouter.push("/restore") }
                    KeyNavigation.down: continueButton
                }
                PaneButton {
                    id: continueButton
                    objectName: "tvPairingContinue"
                    primary: !view.offerSyncSetup
                    label: L10n.message("continueAction")
                    selectAction: function() { view.continueNow() }
                    KeyNavigation.up: syncButton.visible ? syncButton : null
                }
            }
        }
    }

    component PairingTextButton: TvFocusable {
        id: textButton
        property string label
        radius: 12
        width: textLabel.implicitWidth + 40
        height: 48
        Rectangle {
            width: textButton.width
            height: textButton.height
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.06)
            border.color: Qt.rgba(1, 1, 1, 0.14)
            border.width: 1
            Text {
                id: textLabel
                anchors.centerIn: parent
                text: textButton.label
                color: AppTheme.text
                font: AppTheme.titleSmall
            }
        }
    }

    component PaneButton: TvFocusable {
        id: paneButton
        property string label
        property bool primary: false
        radius: 28
        width: readyColumn.width
        height: 56
        Rectangle {
            width: paneButton.width
            height: paneButton.height
            radius: 28
            color: paneButton.primary ? AppTheme.accent : "transparent"
            border.color: paneButton.primary ? AppTheme.accent : Qt.rgba(1, 1, 1, 0.3)
            border.width: 1
            Text {
                anchors.centerIn: parent
                text: paneButton.label
                color: "white"
                font.pixelSize: AppTheme.titleSmall.pixelSize
                font.bold: paneButton.primary
            }
        }
    }
}
