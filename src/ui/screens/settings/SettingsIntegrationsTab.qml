import QtQuick
import Zelv.Ui

// The integrations page: which service enriches thin catalogues, whether media-server titles
// are enriched too, then the cards: the tracker cards that link their accounts by device sign-in
// (while a sign-in waits for the user, its card shows the code with a QR code of the service's
// page and, off the television, copy and open buttons), the Serializd account, the Letterboxd
// import, the TMDB key card and, on the desktop, the Discord presence switches.
Flickable {
    id: tab

    property LibraryProvider library: null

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

        IntegrationsPageView {
            id: view
            library: tab.library
        }

        Text {
            text: L10n.languageCode, L10n.message("proxyRouteMetadata")
            color: AppTheme.text
            font: AppTheme.titleMedium
        }
        Text {
            width: parent.width
            text: L10n.languageCode, L10n.message("metadataTakeoverHelp")
            color: AppTheme.mutedText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: view.providerRows
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    objectName: "metadataProvider_" + modelData.id
                    readonly property bool selected: view.provider === modelData.id
                    width: chipLabel.implicitWidth + 28
                    height: 32
                    radius: 16
                    color: selected ? "#E11D48" : "#1C1F28"
                    border.width: activeFocus ? 2 : 1
                    border.color: activeFocus ? AppTheme.text : (selected ? "#E11D48" : "#2A2F3A")
                    activeFocusOnTab: !UiEnvironment.tvShell
                    Keys.onReturnPressed: view.chooseProvider(modelData.id)
                    Keys.onEnterPressed: view.chooseProvider(modelData.id)
                    // On the television the chip is a focus stop that Select chooses.
                    TvFocusable {
                        anchors.fill: parent
                        visible: UiEnvironment.tvShell
                        enabled: UiEnvironment.tvShell
                        radius: 16
                        padding: 0
                        lift: false
                        selectAction: UiEnvironment.tvShell ? function() { view.chooseProvider(chip.modelData.id) } : null
                    }
                    Text {
                        id: chipLabel
                        anchors.centerIn: parent
                        text: chip.modelData.label
                        color: chip.selected ? "white" : "#F4F5F7"
                        font.pixelSize: 12
                        font.weight: 600
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !UiEnvironment.tvShell
                        onClicked: view.chooseProvider(chip.modelData.id)
                    }
                }
            }
        }
        Text {
            objectName: "metadataProviderHelp"
            width: parent.width
            text: view.providerHelp
            color: AppTheme.mutedText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        SettingsSwitchListTile {
            objectName: "enrichMediaServersSwitch"
            width: parent.width
            title: L10n.languageCode, L10n.message("alsoEnrichMediaServers")
            subtitle: L10n.languageCode, L10n.message("replaceServerArtwork")
            value: view.enrichMediaServers
            changeCallback: function(on) { view.setEnrichMediaServers(on) }
        }
        Text {
            objectName: "tmdbNeedsKeyWarning"
            visible: view.showTmdbWarning
            width: parent.width
            text: L10n.languageCode, L10n.message("tmdbNeedsApiKey")
            color: "#F87171"
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "traktNeedsClientIdWarning"
            visible: view.showTraktWarning
            width: parent.width
            text: L10n.languageCode, L10n.message("traktNeedsClientId")
            color: "#F87171"
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 6 }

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
                readonly property bool simkl: modelData === "simkl"
                readonly property bool betaseries: modelData === "betaseries"
                property bool developerOpen: false
                objectName: "trackerCard_" + modelData
                width: column.width
                height: cardColumn.implicitHeight + 24
                radius: 12
                color: AppTheme.surface

                TrackerLinkCard {
                    id: link
                    service: card.modelData
                    library: tab.library
                    onTokenReceived: (token) => { tokenField.text = token }
                }

                Column {
                    id: cardColumn
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 8

                    Item {
                        width: parent.width
                        height: Math.max(linkHeader.height, linkCheck.height)
                        Column {
                            id: linkHeader
                            anchors { left: parent.left; right: linkCheck.left; rightMargin: 8 }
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
                        IntegrationStatusCheck {
                            id: linkCheck
                            objectName: "trackerStatusCheck_" + card.modelData
                            anchors { right: parent.right; top: parent.top }
                            ok: link.statusOk
                            label: L10n.languageCode, link.statusLabel
                        }
                    }
                    Text {
                        objectName: "trackerNeedsKey_" + card.modelData
                        visible: card.betaseries && !link.configured
                        width: parent.width
                        text: L10n.languageCode, L10n.message("betaseriesNeedsApiKey")
                        color: "#F87171"
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        AppActionButton {
                            objectName: "trackerConnect_" + card.modelData
                            visible: !link.linked || link.expired
                            variant: "filled"
                            label: L10n.languageCode, L10n.message(link.busy ? "waiting" : "connect")
                            // BetaSeries signs in only with a saved API key.
                            enabled: !link.busy && (!card.betaseries || link.configured)
                            action: function() { link.connectAccount(idField.text, secretField.text) }
                        }
                        AppActionButton {
                            objectName: "trackerDisconnect_" + card.modelData
                            visible: link.linked
                            variant: "outlined"
                            enabled: !link.busy
                            label: L10n.languageCode, L10n.message("disconnect")
                            action: function() { link.disconnectAccount(idField.text, secretField.text) }
                        }
                        AppActionButton {
                            objectName: "trackerSyncNow_" + card.modelData
                            visible: link.linked && !link.expired
                            variant: "tonal"
                            enabled: !link.syncing
                            label: L10n.languageCode, link.syncLabel
                            action: function() { link.syncNow() }
                        }
                        AppActionButton {
                            objectName: "trackerCancel_" + card.modelData
                            visible: link.busy
                            variant: "outlined"
                            label: L10n.languageCode, L10n.message("cancel")
                            action: function() { link.cancel() }
                        }
                    }
                    SettingsSwitchListTile {
                        objectName: "simklScrobbleSwitch"
                        visible: card.simkl && link.linked
                        width: parent.width
                        title: L10n.languageCode, L10n.message("simklScrobbleToggle")
                        subtitle: L10n.languageCode, L10n.message("simklScrobbleToggleSubtitle")
                        value: link.scrobbleEnabled
                        changeCallback: function(on) { link.setScrobbleEnabled(on) }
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
                    AppActionButton {
                        objectName: "trackerDeveloper_" + card.modelData
                        variant: "text"
                        label: L10n.languageCode, L10n.message("developer") + (card.developerOpen ? "  ▴" : "  ▾")
                        action: function() { card.developerOpen = !card.developerOpen }
                    }
                    Column {
                        visible: card.developerOpen
                        width: parent.width
                        spacing: 8
                        Text {
                            visible: !card.simkl
                            width: parent.width
                            text: L10n.languageCode, L10n.message(card.betaseries ? "registerBetaseriesApiKey" : "registerTraktApiApp")
                            color: AppTheme.mutedText
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                        GuideStep {
                            visible: card.simkl
                            width: parent.width
                            number: 1
                            text: L10n.languageCode, L10n.message("optionalCreateSimklApp")
                        }
                        OpenLinkButton {
                            objectName: "trackerDeveloperLink_" + card.modelData
                            label: L10n.languageCode, link.developerLabel
                            url: link.developerPage
                        }
                        PlainTextField {
                            id: idField
                            objectName: "trackerIdField_" + card.modelData
                            width: parent.width
                            enabled: !link.busy
                            label: card.betaseries ? "API key"
                                   : (L10n.languageCode, L10n.message(card.simkl ? "clientIdOverride" : "clientId"))
                            hint: card.simkl ? (L10n.languageCode, link.clientIdHint)
                                             : (L10n.languageCode, L10n.message("requiredForEnrichment"))
                            storedText: link.storedId
                        }
                        Text {
                            visible: card.simkl
                            width: parent.width
                            text: L10n.languageCode, L10n.message("leaveBlankBuiltInClientId")
                            color: AppTheme.mutedText
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                        PlainTextField {
                            id: secretField
                            objectName: "trackerSecretField_" + card.modelData
                            visible: !card.simkl
                            width: parent.width
                            enabled: !link.busy
                            obscured: true
                            label: L10n.languageCode, L10n.message("clientSecret")
                            storedText: link.storedSecret
                        }
                        Text {
                            visible: !card.simkl
                            width: parent.width
                            text: L10n.languageCode, L10n.message("neededOnlyForConnectLogin")
                            color: AppTheme.mutedText
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                        PlainTextField {
                            id: tokenField
                            objectName: "trackerTokenField_" + card.modelData
                            width: parent.width
                            enabled: !link.busy
                            obscured: true
                            label: L10n.languageCode, L10n.message("accessToken")
                            hint: L10n.languageCode, L10n.message("filledByConnectOrPaste")
                            storedText: link.storedToken
                        }
                        AppActionButton {
                            objectName: "trackerSaveOverrides_" + card.modelData
                            variant: "tonal"
                            enabled: !link.busy
                            label: L10n.languageCode, L10n.message("saveOverrides")
                            action: function() { link.saveOverrides(idField.text, secretField.text, tokenField.text) }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: serializdCard
            objectName: "serializdCard"
            width: column.width
            height: serializdColumn.implicitHeight + 24
            radius: 12
            color: AppTheme.surface
            property bool developerOpen: false

            SerializdCardView {
                id: serializd
                library: tab.library
                onSignedIn: (token) => { serializdPassword.text = ""; serializdToken.text = token }
                onDisconnected: { serializdPassword.text = ""; serializdToken.text = "" }
            }

            Column {
                id: serializdColumn
                x: 14
                y: 12
                width: parent.width - 28
                spacing: 8

                Item {
                    width: parent.width
                    height: Math.max(serializdHeader.height, serializdCheck.height)
                    Column {
                        id: serializdHeader
                        anchors { left: parent.left; right: serializdCheck.left; rightMargin: 8 }
                        spacing: 2
                        Text { text: "Serializd"; color: AppTheme.text; font: AppTheme.titleMedium }
                        Text {
                            width: parent.width
                            text: L10n.languageCode, L10n.message("serializdSyncBlurb")
                            color: AppTheme.mutedText
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "serializdUsername"
                            visible: serializd.username !== ""
                            text: "@" + serializd.username
                            color: AppTheme.mutedText
                            font.pixelSize: 12
                        }
                    }
                    IntegrationStatusCheck {
                        id: serializdCheck
                        objectName: "trackerStatusCheck_serializd"
                        anchors { right: parent.right; top: parent.top }
                        ok: serializd.statusOk
                        label: L10n.languageCode, serializd.statusLabel
                    }
                }
                PlainTextField {
                    id: serializdEmail
                    objectName: "serializdEmailField"
                    visible: !serializd.linked || serializd.expired
                    enabled: !serializd.busy
                    width: parent.width
                    label: L10n.languageCode, L10n.message("serializdEmail")
                    keyboardHints: Qt.ImhEmailCharactersOnly
                }
                PlainTextField {
                    id: serializdPassword
                    objectName: "serializdPasswordField"
                    visible: !serializd.linked || serializd.expired
                    enabled: !serializd.busy
                    width: parent.width
                    obscured: true
                    label: L10n.languageCode, L10n.message("password")
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    AppActionButton {
                        objectName: "serializdConnect"
                        visible: !serializd.linked || serializd.expired
                        variant: "filled"
                        enabled: !serializd.busy
                        label: L10n.languageCode, L10n.message(serializd.busy ? "waiting" : "connect")
                        action: function() { serializd.connectAccount(serializdEmail.text, serializdPassword.text) }
                    }
                    AppActionButton {
                        objectName: "serializdDisconnect"
                        visible: serializd.linked
                        variant: "outlined"
                        enabled: !serializd.busy
                        label: L10n.languageCode, L10n.message("disconnect")
                        action: function() { serializd.disconnectAccount() }
                    }
                    AppActionButton {
                        objectName: "trackerSyncNow_serializd"
                        visible: serializd.linked && !serializd.expired
                        variant: "tonal"
                        enabled: !serializd.syncing
                        label: L10n.languageCode, serializd.syncLabel
                        action: function() { serializd.syncNow() }
                    }
                }
                SettingsSwitchListTile {
                    objectName: "serializdScrobbleSwitch"
                    visible: serializd.linked
                    width: parent.width
                    title: L10n.languageCode, L10n.message("serializdScrobbleToggle")
                    subtitle: L10n.languageCode, L10n.message("serializdScrobbleToggleSubtitle")
                    value: serializd.scrobbleEnabled
                    changeCallback: function(on) { serializd.setScrobbleEnabled(on) }
                }
                Text {
                    objectName: "trackerStatus_serializd"
                    visible: text !== ""
                    width: parent.width
                    text: serializd.status
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                }
                AppActionButton {
                    objectName: "serializdDeveloper"
                    variant: "text"
                    label: L10n.languageCode, L10n.message("developer") + (serializdCard.developerOpen ? "  ▴" : "  ▾")
                    action: function() { serializdCard.developerOpen = !serializdCard.developerOpen }
                }
                Column {
                    visible: serializdCard.developerOpen
                    width: parent.width
                    spacing: 8
                    GuideStep { width: parent.width; number: 1; text: L10n.languageCode, L10n.message("serializdUnofficialApiHelp") }
                    OpenLinkButton { objectName: "serializdHomeLink"; label: serializd.homeLabel; url: serializd.homePage }
                    PlainTextField {
                        id: serializdToken
                        objectName: "serializdTokenField"
                        width: parent.width
                        obscured: true
                        enabled: !serializd.busy
                        label: L10n.languageCode, L10n.message("accessToken")
                        hint: L10n.languageCode, L10n.message("filledByConnectOrPaste")
                        storedText: serializd.storedToken
                    }
                    AppActionButton {
                        objectName: "serializdSaveOverrides"
                        variant: "tonal"
                        enabled: !serializd.busy
                        label: L10n.languageCode, L10n.message("saveOverrides")
                        action: function() { serializd.saveOverrides(serializdToken.text) }
                    }
                }
            }
        }

        Rectangle {
            id: letterboxdCard
            objectName: "letterboxdCard"
            width: column.width
            height: letterboxdColumn.implicitHeight + 24
            radius: 12
            color: AppTheme.surface

            LetterboxdCardView {
                id: letterboxd
                library: tab.library
            }

            Column {
                id: letterboxdColumn
                x: 14
                y: 12
                width: parent.width - 28
                spacing: 8

                Item {
                    width: parent.width
                    height: Math.max(letterboxdHeader.height, letterboxdCheck.height)
                    Column {
                        id: letterboxdHeader
                        anchors { left: parent.left; right: letterboxdCheck.left; rightMargin: 8 }
                        spacing: 2
                        Text { text: "Letterboxd"; color: AppTheme.text; font: AppTheme.titleMedium }
                        Text {
                            width: parent.width
                            text: L10n.languageCode, L10n.message("letterboxdMoviesOnlyBlurb")
                            color: AppTheme.mutedText
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                    IntegrationStatusCheck {
                        id: letterboxdCheck
                        objectName: "letterboxdStatusCheck"
                        anchors { right: parent.right; top: parent.top }
                        ok: letterboxd.imported
                        label: L10n.languageCode, letterboxd.statusLabel
                    }
                }
                Text {
                    width: parent.width
                    text: L10n.languageCode, L10n.message("letterboxdApiLockedHelp")
                    color: AppTheme.mutedText
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 4 }
                Flow {
                    width: parent.width
                    spacing: 8
                    AppActionButton {
                        objectName: "letterboxdImport"
                        variant: "filled"
                        enabled: !letterboxd.importing
                        label: L10n.languageCode, L10n.message(letterboxd.importing ? "importing" : "importExportZipCsv")
                        action: function() { letterboxd.importExport() }
                    }
                    AppActionButton {
                        objectName: "letterboxdClear"
                        visible: letterboxd.imported
                        variant: "outlined"
                        enabled: !letterboxd.importing
                        label: L10n.languageCode, L10n.message("clearImport")
                        action: function() { letterboxd.clearImport() }
                    }
                    OpenLinkButton {
                        label: L10n.languageCode, L10n.message("letterboxdExportYourData")
                        url: "https://letterboxd.com/user/exportdata/"
                    }
                    OpenLinkButton {
                        label: L10n.languageCode, L10n.message("letterboxdApiAccess")
                        url: "https://letterboxd.com/api-beta/"
                    }
                }
                Text {
                    objectName: "letterboxdWatchlistCount"
                    visible: letterboxd.imported
                    width: parent.width
                    text: L10n.languageCode, letterboxd.watchlistText
                    color: AppTheme.mutedText
                    font.pixelSize: 13
                }
                Text {
                    objectName: "letterboxdStatus"
                    visible: text !== ""
                    width: parent.width
                    text: letterboxd.status
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                }
            }
        }

        Rectangle {
            id: tmdbCard
            objectName: "tmdbCard"
            width: column.width
            height: tmdbColumn.implicitHeight + 24
            radius: 12
            color: AppTheme.surface
            property bool developerOpen: false

            Column {
                id: tmdbColumn
                x: 14
                y: 12
                width: parent.width - 28
                spacing: 10

                Item {
                    width: parent.width
                    height: Math.max(tmdbTitle.height, tmdbCheck.height)
                    Column {
                        id: tmdbTitle
                        anchors { left: parent.left; right: tmdbCheck.left; rightMargin: 8 }
                        spacing: 2
                        Row {
                            spacing: 4
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "TMDB"
                                color: AppTheme.text
                                font: AppTheme.titleMedium
                            }
                            AppIconButton {
                                objectName: "tmdbHelpButton"
                                anchors.verticalCenter: parent.verticalCenter
                                width: UiEnvironment.tvShell ? 48 : 32
                                height: width
                                glyph: "?"
                                glyphSize: 16
                                tint: AppTheme.mutedText
                                tip: L10n.languageCode, L10n.message("tmdbHelpTitle")
                                onClicked: tmdbHelp.open = true
                            }
                        }
                        Text {
                            width: parent.width
                            text: L10n.languageCode, L10n.message("tmdbByoKeyBlurb")
                            color: AppTheme.mutedText
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                    IntegrationStatusCheck {
                        id: tmdbCheck
                        objectName: "tmdbStatusCheck"
                        anchors { right: parent.right; top: parent.top }
                        ok: view.tmdbKeyStored
                        label: L10n.languageCode, L10n.message(view.tmdbKeyStored ? "apiKeySet" : "notSet")
                    }
                }
                PlainTextField {
                    id: tmdbKey
                    objectName: "tmdbKeyField"
                    width: parent.width
                    obscured: true
                    label: L10n.languageCode, L10n.message("apiKeyV3")
                    storedText: view.storedTmdbKey
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    AppActionButton {
                        objectName: "tmdbSave"
                        variant: "filled"
                        label: L10n.languageCode, L10n.message("save")
                        action: function() { view.saveTmdbKey(tmdbKey.text) }
                    }
                    AppActionButton {
                        objectName: "tmdbTest"
                        variant: "outlined"
                        enabled: !view.tmdbTesting
                        label: L10n.languageCode, L10n.message(view.tmdbTesting ? "testEllipsis" : "test")
                        action: function() { view.testTmdbKey(tmdbKey.text) }
                    }
                }
                Text {
                    objectName: "tmdbStatus"
                    visible: text !== ""
                    width: parent.width
                    text: view.tmdbStatus
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                }
                AppActionButton {
                    objectName: "tmdbDeveloper"
                    variant: "text"
                    label: L10n.languageCode, L10n.message("developer") + (tmdbCard.developerOpen ? "  ▴" : "  ▾")
                    action: function() { tmdbCard.developerOpen = !tmdbCard.developerOpen }
                }
                Column {
                    visible: tmdbCard.developerOpen
                    width: parent.width
                    spacing: 8
                    Text {
                        width: parent.width
                        text: L10n.languageCode, L10n.message("tmdbDisclaimer")
                        color: AppTheme.mutedText
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                    GuideStep { width: parent.width; number: 1; text: L10n.languageCode, L10n.message("createFreeTmdbAccount") }
                    GuideStep { width: parent.width; number: 2; text: L10n.languageCode, L10n.message("openApiSettingsRequestKey") }
                    OpenLinkButton {
                        label: L10n.languageCode, L10n.message("openTmdbApiSettings")
                        url: "https://www.themoviedb.org/settings/api"
                    }
                }
            }
        }

        Item { visible: discordCard.visible; width: 1; height: 6 }
        Rectangle {
            id: discordCard
            objectName: "discordPresenceCard"
            visible: UiEnvironment.desktopUi
            width: column.width
            height: discordColumn.implicitHeight + 16
            radius: 12
            color: AppTheme.surface

            DiscordPresenceCardView { id: discord }

            Column {
                id: discordColumn
                x: 0
                y: 8
                width: parent.width
                SettingsSwitchListTile {
                    objectName: "discordPresenceSwitch"
                    width: parent.width
                    inset: 10
                    icon: "◉"
                    title: L10n.languageCode, L10n.message("discordRichPresenceToggle")
                    subtitle: L10n.languageCode, L10n.message("discordRichPresenceToggleSubtitle")
                    value: discord.enabled
                    immediateCallback: function(on) { discord.showEnabled(on) }
                    changeCallback: function(on) { discord.setEnabled(on) }
                }
                SettingsSwitchListTile {
                    objectName: "discordHideTitleSwitch"
                    visible: discord.enabled
                    width: parent.width
                    inset: 10
                    icon: "◌"
                    title: L10n.languageCode, L10n.message("discordRichPresenceHideTitle")
                    subtitle: L10n.languageCode, L10n.message("discordRichPresenceHideTitleSubtitle")
                    value: discord.hideTitle
                    immediateCallback: function(on) { discord.showHideTitle(on) }
                    changeCallback: function(on) { discord.setHideTitle(on) }
                }
                Text {
                    objectName: "discordUnavailable"
                    visible: text !== ""
                    x: 14
                    width: parent.width - 28
                    bottomPadding: 4
                    text: L10n.languageCode, discord.unavailableText
                    color: AppTheme.mutedText
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // What TMDB is used for; Close closes it.
    Rectangle {
        id: tmdbHelp
        objectName: "tmdbHelpDialog"
        property bool open: false
        parent: tab
        visible: open
        anchors.fill: parent
        color: "#8a000000"
        z: 20
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            height: helpColumn.implicitHeight + 40
            radius: 16
            color: AppTheme.surface
            Column {
                id: helpColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 12
                Text { text: L10n.languageCode, L10n.message("tmdbHelpTitle"); color: AppTheme.text; font: AppTheme.titleMedium }
                Text { width: parent.width; text: L10n.languageCode, L10n.message("tmdbHelpBody"); color: AppTheme.mutedText; font: AppTheme.bodyMedium; wrapMode: Text.Wrap }
                AppActionButton {
                    objectName: "tmdbHelpClose"
                    anchors.right: parent.right
                    variant: "text"
                    label: L10n.languageCode, L10n.message("close")
                    action: function() { tmdbHelp.open = false }
                }
            }
        }
    }
}
