import QtQuick
import Zelv.Ui

// The phone remote page: its view runs the TV remote server while the page is open; the page
// shows the QR code of the remote page's address, and the phone's searches, channel numbers and
// addresses are carried out here. Every action is a remote-control focus stop.
FocusScope {
    id: screen

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    // The program's pairing host (ZelvAppState.pairing).
    property var pairingHost: null
    property bool alive: true
    readonly property real side: UiEnvironment.tvShell ? 48 : 24

    objectName: "TvRemoteScreen"
    focus: true

    TvRemoteView {
        id: view
        objectName: "tvRemoteView"
        library: screen.library
        playback: screen.playback
        host: screen.pairingHost
        onChanged: focusLater.restart()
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
        onTriggered: if (screen.alive && screen.pairingHost) view.start()
    }
    onPairingHostChanged: startLater.restart()

    // The first focus once the server runs.
    Timer {
        id: focusLater
        interval: 0
        onTriggered: {
            if (screen.alive && !view.starting && view.error === "" && !controls.activeFocus)
                (adbButton.visible ? adbButton : copyButton).forceActiveFocus()
        }
    }

    // The page goes once the key or click that left it is handled.
    function leave() {
        view.close()
        leaveLater.restart()
    }

    // Leaves once the key or click that asked for it is handled.
    Timer {
        id: leaveLater
        interval: 0
        onTriggered: PhoneRemote.close()
    }

    Keys.onBackPressed: screen.leave()
    Keys.onEscapePressed: screen.leave()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        // Nothing under the page takes a click.
        MouseArea {
            anchors.fill: parent
        }
    }

    SettingsAppBar {
        id: bar
        width: parent.width
        title: L10n.languageCode, L10n.message("phoneRemoteTitle")
        showBack: true
        ownBack: true
        onBackRequested: screen.leave()
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: screen.side

        AppSpinner {
            objectName: "tvRemoteStarting"
            anchors.centerIn: parent
            width: 48
            height: 48
            stroke: 4
            visible: view.starting
        }

        Text {
            objectName: "tvRemoteError"
            anchors.centerIn: parent
            width: Math.min(parent.width, 640)
            visible: !view.starting && view.error !== ""
            text: view.error
            color: AppTheme.text
            font: AppTheme.bodyLarge
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        FocusScope {
            id: controls
            objectName: "tvRemoteControls"
            anchors.centerIn: parent
            width: Math.min(parent.width, 900)
            height: Math.min(parent.height, Math.max(qrCard.height, details.implicitHeight))
            visible: !view.starting && view.error === ""
            focus: visible
            readonly property bool showQr: view.remoteUri !== "" && !view.emulator

            // The QR card and the column share the row; without the code the column takes it all.
            Rectangle {
                id: qrCard
                objectName: "tvRemoteQr"
                visible: controls.showQr
                width: visible ? Math.min((controls.width - 32) / 2, controls.parent.height, 420) : 0
                height: width
                anchors.verticalCenter: parent.verticalCenter
                radius: 16
                color: "white"
                Accessible.name: L10n.message("scanWithYourPhone")
                QrCodeItem {
                    objectName: "tvRemoteQrCode"
                    anchors.fill: parent
                    anchors.margins: 16
                    text: controls.showQr ? view.remoteUri : ""
                }
            }

            Flickable {
                id: detailsScroll
                x: qrCard.visible ? qrCard.width + 32 : 0
                width: controls.width - x
                height: controls.height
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
                        text: view.emulator ? "Emulator remote" : (L10n.languageCode, L10n.message("scanWithYourPhone"))
                        color: AppTheme.text
                        font: AppTheme.headlineSmall
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: details.width
                        text: view.emulator
                              ? "The TV AVD is not on your Wi\u2011Fi. Run the adb forward command below, then open the URL in a browser on this PC."
                              : (L10n.languageCode, L10n.message("phoneRemoteHelp"))
                        color: AppTheme.mutedText
                        font: AppTheme.bodyMedium
                        wrapMode: Text.Wrap
                    }
                    TextEdit {
                        objectName: "tvRemoteAdb"
                        visible: view.emulator && view.adbCommand !== ""
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        text: view.adbCommand
                        color: AppTheme.text
                        font.family: "monospace"
                    }
                    RemoteTextButton {
                        id: adbButton
                        objectName: "tvRemoteCopyAdb"
                        focus: visible
                        visible: view.emulator && view.adbCommand !== ""
                        label: L10n.message("copyAdbCommand")
                        selectAction: function() { view.copy(view.adbCommand) }
                        KeyNavigation.down: copyButton
                    }
                    TextEdit {
                        objectName: "tvRemoteUri"
                        width: details.width
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        text: view.remoteUri
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                        wrapMode: TextEdit.WrapAnywhere
                        Accessible.name: view.remoteUri
                    }
                    RemoteTextButton {
                        id: copyButton
                        objectName: "tvRemoteCopyUrl"
                        focus: !adbButton.visible
                        label: L10n.message("copyUrl")
                        selectAction: function() { view.copy(view.remoteUri) }
                        KeyNavigation.up: adbButton.visible ? adbButton : null
                        KeyNavigation.down: newCodeButton
                    }
                    RemoteTextButton {
                        id: newCodeButton
                        objectName: "tvRemoteNewCode"
                        label: L10n.message("newCode")
                        selectAction: function() { view.newCode() }
                        KeyNavigation.up: copyButton
                    }
                    Text {
                        objectName: "tvRemoteStatus"
                        width: details.width
                        visible: view.status !== ""
                        text: view.status
                        color: "#22C55E"
                        font.pixelSize: AppTheme.bodyMedium.pixelSize
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    component RemoteTextButton: TvFocusable {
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
}
