import QtQuick
import Zelv.Ui

// The network page: the profile's proxy, edited here and stored by the one save button, which
// tests an active proxy at once. NetworkPageView holds the edits and every rule.
Flickable {
    id: tab

    property LibraryProvider library: null

    objectName: "SettingsNetworkTab"
    contentHeight: column.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    NetworkPageView {
        id: view
        library: tab.library
        // The fields follow the view (a preset fills host and port, a type switch the port).
        onChanged: tab.syncFields()
    }
    function syncFields() {
        if (hostField.text !== view.host)
            hostField.text = view.host
        if (portField.text !== view.port)
            portField.text = view.port
        if (userField.text !== view.user)
            userField.text = view.user
        if (passwordField.text !== view.password)
            passwordField.text = view.password
    }
    Component.onCompleted: syncFields()

    // The route rows: title, subtitle.
    readonly property var routeRows: [
        ["IPTV", "proxyRouteIptvSubtitle"], ["proxyRouteCatalogs", "proxyRouteCatalogsSubtitle"],
        ["proxyRouteMetadata", "proxyRouteMetadataSubtitle"], ["proxyRouteMediaServers", "proxyRouteMediaServersSubtitle"],
        ["proxyRouteTorrents", "proxyRouteTorrentsSubtitle"], ["downloads", "proxyRouteDownloadsSubtitle"],
        ["proxyAllowDirectFallback", "proxyAllowDirectFallbackSubtitle"]
    ]

    Column {
        id: column
        x: 16
        y: 8
        width: tab.width - 32
        spacing: 8

        Text {
            text: L10n.message("networkProxy")
            color: AppTheme.text
            font: AppTheme.titleMedium
        }
        Text {
            width: parent.width
            text: L10n.message("networkProxyHelp")
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            wrapMode: Text.Wrap
        }
        SettingsSwitchListTile {
            objectName: "useProxy"
            width: parent.width
            title: L10n.message("useProxy")
            subtitle: view.summary
            value: view.enabled
            changeCallback: function(v) { view.enabled = v }
        }
        Column {
            width: parent.width
            spacing: 8
            visible: view.enabled

            Text {
                text: L10n.message("proxyProviderPreset")
                color: AppTheme.text
                font: AppTheme.titleSmall
            }
            Rectangle {
                width: parent.width
                height: presetColumn.implicitHeight
                radius: 14
                color: AppTheme.surface
                Column {
                    id: presetColumn
                    width: parent.width
                    Repeater {
                        model: view.presets
                        delegate: Item {
                            id: presetTile
                            required property var modelData
                            required property int index
                            readonly property bool selected: view.preset === index
                            objectName: "proxyPreset_" + index
                            width: presetColumn.width
                            height: presetTexts.implicitHeight + 20
                            Rectangle {
                                anchors.fill: parent
                                radius: 14
                                color: AppTheme.accentWash
                                opacity: presetTile.selected ? 1 : 0
                                Behavior on opacity { NumberAnimation { duration: 200 } }
                            }
                            TvFocusable {
                                anchors.fill: parent
                                visible: UiEnvironment.tvShell
                                enabled: UiEnvironment.tvShell
                                radius: 12
                                selectAction: function() { view.applyPreset(presetTile.index) }
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: !UiEnvironment.tvShell
                                onClicked: view.applyPreset(presetTile.index)
                            }
                            Rectangle {
                                id: radio
                                x: 14
                                y: 14
                                width: 18
                                height: 18
                                radius: 9
                                color: "transparent"
                                border.width: 2
                                border.color: presetTile.selected ? AppTheme.accent : AppTheme.mutedText
                                Rectangle {
                                    anchors.centerIn: parent
                                    visible: presetTile.selected
                                    width: 8
                                    height: 8
                                    radius: 4
                                    color: AppTheme.accent
                                }
                            }
                            Column {
                                id: presetTexts
                                anchors.left: radio.right
                                anchors.leftMargin: 14
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                y: 10
                                spacing: 2
                                Text {
                                    width: parent.width
                                    text: presetTile.modelData.label
                                    color: AppTheme.text
                                    font: AppTheme.bodyLarge
                                }
                                Text {
                                    width: parent.width
                                    text: presetTile.modelData.subtitle
                                    color: AppTheme.mutedText
                                    font: AppTheme.bodySmall
                                    elide: Text.ElideRight
                                }
                                Text {
                                    width: parent.width
                                    visible: presetTile.selected && presetTile.modelData.hasAccount && view.credentialsHint !== ""
                                    text: view.credentialsHint
                                    color: AppTheme.mutedText
                                    font: AppTheme.bodySmall
                                }
                                OpenLinkButton {
                                    objectName: "proxyAccountLink_" + presetTile.index
                                    visible: presetTile.selected && presetTile.modelData.hasAccount
                                    label: L10n.message("proxyGetCredentials")
                                    url: view.accountPage(presetTile.index)
                                }
                            }
                        }
                    }
                }
            }
            Row {
                spacing: 8
                Repeater {
                    model: [false, true]
                    delegate: AppActionButton {
                        required property bool modelData
                        objectName: modelData ? "proxyTypeSocks" : "proxyTypeHttp"
                        variant: view.socks === modelData ? "filled" : "outlined"
                        label: L10n.message(modelData ? "proxyTypeSocks5" : "proxyTypeHttp")
                        action: function() { view.chooseType(modelData) }
                    }
                }
            }
            ZelvTextField {
                id: hostField
                objectName: "proxyHost"
                width: parent.width
                label: L10n.message("host")
                hint: view.hostHint
                autocorrect: false
                keyboardHints: Qt.ImhUrlCharactersOnly
                onTextChanged: view.host = text
            }
            ZelvTextField {
                id: portField
                objectName: "proxyPort"
                width: parent.width
                label: L10n.message("port")
                hint: view.socks ? "1080" : "8080"
                keyboardHints: Qt.ImhDigitsOnly
                onTextChanged: view.port = text
            }
            ZelvTextField {
                id: userField
                objectName: "proxyUser"
                width: parent.width
                label: L10n.message(view.socks ? "username" : "usernameOptional")
                hint: view.credentialsHint
                autocorrect: false
                onTextChanged: view.user = text
            }
            ZelvTextField {
                id: passwordField
                objectName: "proxyPassword"
                width: parent.width
                label: L10n.message(view.socks ? "password" : "passwordOptional")
                obscured: true
                onTextChanged: view.password = text
            }
            Text {
                text: L10n.message("proxyRouteThrough")
                color: AppTheme.text
                font: AppTheme.titleSmall
            }
            Text {
                width: parent.width
                text: L10n.message("proxyRouteThroughHelp")
                color: AppTheme.mutedText
                font: AppTheme.bodySmall
                wrapMode: Text.Wrap
            }
            Repeater {
                model: tab.routeRows
                delegate: SettingsSwitchListTile {
                    required property var modelData
                    required property int index
                    objectName: "proxyRoute_" + index
                    width: column.width
                    title: modelData[0] === "IPTV" ? modelData[0] : L10n.message(modelData[0])
                    subtitle: L10n.message(modelData[1])
                    value: view.routes[index] === true
                    changeCallback: function(v) { view.setRoute(index, v) }
                }
            }
        }
        AppActionButton {
            objectName: "saveProxy"
            label: L10n.message(view.busy ? "proxyTesting" : "saveProxy")
            enabled: !view.busy
            action: function() { view.save() }
        }
        Text {
            objectName: "proxyStatus"
            visible: text !== ""
            width: parent.width
            text: view.status
            color: view.statusIsError ? "#E11D48" : "#22C55E"
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
        }
    }
}
