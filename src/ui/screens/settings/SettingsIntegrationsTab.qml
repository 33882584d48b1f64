import QtQuick
import Zelv.Ui

// The integrations page: the tracker cards that link their accounts by device sign-in. While a
// sign-in waits for the user, its card shows the code with a QR code of the service's page and,
// off the television, copy and open buttons.
Flickable {
    id: tab

    objectName: "SettingsIntegrationsTab"
    contentHeight: column.implicitHeight + 44
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        x: 16
        y: 12
        width: tab.width - 32
        spacing: 10

        Text {
            text: L10n.languageCode, L10n.message("settingsIntegrations")
            color: AppTheme.text
            font: AppTheme.titleMedium
        }

        Repeater {
            model: ["simkl", "trakt", "betaseries"]
            delegate: Rectangle {
                id: card
                required property string modelData
                objectName: "trackerCard_" + modelData
                width: column.width
                height: cardColumn.implicitHeight + 24
                radius: 12
                color: AppTheme.surface

                TrackerLinkCard {
                    id: link
                    service: card.modelData
                }

                Column {
                    id: cardColumn
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 8

                    Column {
                        width: parent.width
                        spacing: 2
                        Text {
                            text: link.title
                            color: AppTheme.text
                            font: AppTheme.titleMedium
                        }
                        Text {
                            width: parent.width
                            text: L10n.languageCode, link.blurb
                            color: AppTheme.mutedText
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        AppActionButton {
                            objectName: "trackerConnect_" + card.modelData
                            variant: "filled"
                            label: L10n.languageCode, L10n.message(link.busy ? "waiting" : "connect")
                            enabled: !link.busy
                            action: function() { link.connectAccount() }
                        }
                        AppActionButton {
                            objectName: "trackerCancel_" + card.modelData
                            visible: link.busy
                            variant: "outlined"
                            label: L10n.languageCode, L10n.message("cancel")
                            action: function() { link.cancel() }
                        }
                    }
                    DevicePinBox {
                        objectName: "trackerPinBox_" + card.modelData
                        visible: link.userCode !== ""
                        width: parent.width
                        code: link.userCode
                        verificationUrl: link.pageAddress
                        copyAction: function() { link.copyCode() }
                        openAction: function() { link.openPage() }
                    }
                    Text {
                        objectName: "trackerStatus_" + card.modelData
                        visible: text !== ""
                        width: parent.width
                        text: link.status
                        color: AppTheme.mutedText
                        font: AppTheme.bodyMedium
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
