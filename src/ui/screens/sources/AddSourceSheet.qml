import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Zelv.Ui

// The add/edit source sheet: the type picker while no kind is chosen, else the kind's form.
// The state and every rule are AddSourceForm's; this file only lays them out. It closes itself
// through the modal host with true once a source was added or changed.
Item {
    id: sheet

    property LibraryProvider library: null
    // Set by the opener before the sheet is made.
    property string editId: ""
    property var prefill: null
    readonly property bool tv: UiEnvironment.tvShell
    readonly property bool dialogFrame: !sheet.tv && UiEnvironment.desktopUi
    readonly property AddSourceForm form: form
    // The Plex form shows the generic fields only in its URL + token view.
    readonly property bool plex: form.kind === "plex"
    readonly property bool genericFields: !plex || form.plexView === "manual"
    readonly property bool plexPicker: plex && form.plexView === "servers"
    // A modal: the arrows move between its own focus stops, never to the page under it.
    readonly property bool tvFocusScope: true

    objectName: "addSourceSheet"
    implicitWidth: 540
    implicitHeight: Math.min(column.implicitHeight + (sheet.dialogFrame ? 8 : 12) + 24,
                             0.85 * UiEnvironment.screenHeight)

    AddSourceForm {
        id: form
        library: sheet.library
        onFinished: (added) => sheet.closeWith(added)
    }

    function modalHost() {
        for (let p = sheet.parent; p; p = p.parent) {
            if (p.appModalHost === true)
                return p
        }
        return null
    }
    function closeWith(value) {
        const host = modalHost()
        if (host)
            host.close(value)
    }

    Component.onCompleted: {
        if (sheet.editId !== "")
            form.openForEdit(sheet.editId)
        else if (sheet.prefill)
            form.applyPrefill(sheet.prefill)
        if (sheet.tv && form.kind === "")
            introFocus.restart()
    }

    Timer {
        id: introFocus
        interval: 0
        onTriggered: intro.forceActiveFocus()
    }

    // On the television a kind's form takes the focus on its first control once it shows (the
    // tile that opened it is hidden), and the picker its header when the form closes.
    property string shownKind: form.kind
    onShownKindChanged: {
        if (!sheet.tv)
            return
        if (shownKind !== "")
            formFocus.restart()
        else
            introFocus.restart()
    }
    Timer {
        id: formFocus
        interval: 0
        onTriggered: {
            const first = FocusNavigator.firstStop(kindForm)
            if (first)
                first.forceActiveFocus()
        }
    }

    // While saving the back key does nothing; otherwise it closes the sheet (the host's own).
    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key) && form.saving)
            event.accepted = true
    }

    Flickable {
        id: flick
        objectName: "addSourceScroll"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: sheet.dialogFrame ? 8 : 12
        anchors.bottomMargin: 24
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Always shown, so a long form tells that it scrolls.
        ScrollBar.vertical: ScrollBar {
            objectName: "addSourceScrollBar"
            policy: ScrollBar.AlwaysOn
            parent: flick.parent
            anchors { top: flick.top; bottom: flick.bottom; left: flick.right; leftMargin: 4 }
        }

        function reveal(item) {
            const y = item.mapToItem(column, 0, 0).y
            if (y < flick.contentY)
                flick.contentY = Math.max(0, y)
            else if (y + item.height > flick.contentY + flick.height)
                flick.contentY = Math.min(flick.contentHeight - flick.height, y + item.height - flick.height)
        }

        Column {
            id: column
            width: flick.width
            spacing: 12

            // The drag handle, or a thin busy bar while saving.
            Item {
                width: parent.width
                height: form.saving ? 12 : handle.implicitHeight
                AppModalDragHandle {
                    id: handle
                    visible: !form.saving
                    marginTop: 10
                    marginBottom: 14
                    barWidth: 40
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                IndeterminateBar {
                    objectName: "addSourceBusyBar"
                    visible: form.saving
                    width: parent.width
                    height: 2
                }
            }

            // ---- the type picker ----
            Column {
                id: picker
                objectName: "addSourcePicker"
                visible: form.kind === ""
                width: parent.width
                spacing: 10

                TvFocusable {
                    id: intro
                    objectName: "addSourceIntro"
                    width: parent.width
                    height: introRow.implicitHeight + 8
                    radius: 12
                    enabled: sheet.tv
                    onFocusChange: (focused) => { if (focused) flick.contentY = 0 }
                    Keys.onDownPressed: (event) => { plexTile.forceActiveFocus(); event.accepted = true }
                    Row {
                        id: introRow
                        y: 4
                        width: intro.width
                        Column {
                            width: parent.width - (closeButton.visible ? closeButton.width : 0)
                            spacing: 4
                            Text {
                                objectName: "addSourceTitle"
                                text: L10n.message("addSource")
                                color: AppTheme.text
                                font: AppTheme.titleLarge
                            }
                            Text {
                                width: parent.width
                                text: L10n.message("chooseHowYouConnect")
                                color: AppTheme.mutedText
                                font: AppTheme.bodyMedium
                                wrapMode: Text.Wrap
                            }
                        }
                        SheetIconButton {
                            id: closeButton
                            objectName: "addSourceClose"
                            visible: !sheet.tv
                            glyph: "✕"
                            tip: L10n.message("close")
                            enabled: !form.saving
                            onClicked: sheet.closeWith(false)
                        }
                    }
                }

                SectionLabel { text: L10n.message("capabilityMediaServers") }
                TypeGroup {
                    TypeTile { id: plexTile; kind: "plex"; glyph: "▦"; title: "Plex"; subtitle: L10n.message("signInWithPlexOrUrlToken")
                        Keys.onUpPressed: (event) => { intro.forceActiveFocus(); flick.contentY = 0; event.accepted = true } }
                    TypeTile { kind: "jellyfin"; glyph: "◧"; title: "Jellyfin"; subtitle: L10n.message("serverUrlUsernamePassword") }
                    TypeTile { kind: "emby"; glyph: "▭"; title: "Emby"; subtitle: L10n.message("serverUrlUsernamePassword") }
                }
                SectionLabel { text: L10n.message("capabilityIptv") }
                TypeGroup {
                    TypeTile { kind: "xtream"; glyph: "☁"; title: L10n.message("xtreamCodes"); subtitle: L10n.message("serverUrlUsernamePassword") }
                    TypeTile { kind: "stalker"; glyph: "⌬"; title: L10n.message("stalkerPortal"); subtitle: L10n.message("stalkerPortalSubtitle") }
                    TypeTile { kind: "m3u"; glyph: "≡"; title: L10n.message("m3uPlaylist"); subtitle: L10n.message("m3uPlaylistSubtitle") }
                }
                SectionLabel { text: L10n.message("capabilityJsonCatalogs") }
                TypeGroup {
                    TypeTile { kind: "custom"; glyph: "{}"; title: L10n.message("customJsonCatalog"); subtitle: L10n.message("hostedCatalogJsonUrl") }
                }
                Rectangle { width: parent.width; height: 1; color: AppTheme.divider }
                SectionLabel { text: L10n.message("capabilityGuideEpg"); secondary: true }
                TypeGroup {
                    secondary: true
                    TypeTile { kind: "xmltv"; glyph: "☷"; title: L10n.message("xmltvEpg"); subtitle: L10n.message("xmltvEpgSubtitle"); secondary: true }
                }
            }

            // ---- the form of a kind ----
            Column {
                id: kindForm
                objectName: "addSourceForm"
                visible: form.kind !== ""
                width: parent.width
                spacing: 12

                Row {
                    width: parent.width
                    spacing: 8
                    SheetIconButton {
                        objectName: "addSourceBack"
                        glyph: "←"
                        tip: L10n.message("back")
                        enabled: !form.saving
                        onClicked: form.back()
                    }
                    Text {
                        objectName: "addSourceFormTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: form.formTitle
                        color: AppTheme.text
                        font: AppTheme.titleLarge
                    }
                }

                FormField {
                    objectName: "field_name"
                    visible: sheet.genericFields || sheet.plexPicker
                    label: sheet.plexPicker ? "Display name (optional)" : L10n.message("displayName")
                    hint: sheet.plexPicker ? L10n.message("defaultsToServerName") : ""
                    text: form.nameField
                    onEdited: (t) => form.nameField = t
                }

                // The colour of an edited source, stored at once.
                Column {
                    objectName: "sourceColorSection"
                    visible: form.editing
                    width: parent.width
                    spacing: 8
                    Text {
                        text: L10n.languageCode, L10n.message("sourceColor")
                        color: AppTheme.mutedText
                        font: AppTheme.labelLarge
                    }
                    SourceColorSwatchRow {
                        objectName: "sourceColorSwatches"
                        width: parent.width
                        colorText: form.color
                        onPicked: (text) => form.pickColor(text)
                    }
                }

                // M3U
                LocationField {
                    visible: form.kind === "m3u"
                    location: "playlist"
                    label: L10n.message("m3uUrl")
                    hint: "https://…/playlist.m3u"
                    pickLabel: L10n.message("pickM3u")
                    filters: ["Playlists (*.m3u *.m3u8)"]
                    mode: form.playlistMode
                    text: form.playlistField
                    onEdited: (t) => form.playlistField = t
                }
                // XMLTV
                LocationField {
                    visible: form.kind === "xmltv"
                    location: "epg"
                    label: L10n.message("epgXmlUrl")
                    hint: "https://example.com/epg.xml"
                    pickLabel: L10n.message("pickXmltv")
                    filters: ["Guides (*.xml *.gz)"]
                    mode: form.epgMode
                    text: form.epgField
                    onEdited: (t) => form.epgField = t
                }
                Text {
                    visible: form.kind === "xmltv"
                    width: parent.width
                    text: L10n.message("xmltvEpgSubtitle")
                    color: AppTheme.mutedText
                    font: AppTheme.bodySmall
                    wrapMode: Text.Wrap
                }
                // Xtream, Stalker, Jellyfin, Emby, Plex (URL + token)
                FormField {
                    objectName: "field_server"
                    visible: (form.kind === "xtream" || form.kind === "stalker" || form.kind === "jellyfin" || form.kind === "emby" || form.kind === "plex") && sheet.genericFields
                    label: form.kind === "stalker" ? L10n.message("portalUrl")
                                                   : form.kind === "plex" ? "Plex server URL" : L10n.message("serverUrl")
                    hint: form.kind === "stalker" ? "http://host:port/c/"
                                                  : form.kind === "xtream" ? "http://host:port"
                                                  : form.kind === "plex" ? "http://192.168.1.10:32400" : "http://host:8096"
                    url: true
                    text: form.serverField
                    onEdited: (t) => form.serverField = t
                }
                FormField {
                    objectName: "field_altServer"
                    visible: form.kind === "xtream"
                    label: "Samsung / LG DNS (optional)"
                    hint: "http://host for IPTV Smarters"
                    url: true
                    text: form.altServerField
                    onEdited: (t) => form.altServerField = t
                }
                FormField {
                    objectName: "field_user"
                    visible: (form.kind === "xtream" || form.kind === "stalker" || form.kind === "jellyfin" || form.kind === "emby")
                    label: form.kind === "stalker" ? L10n.message("macAddress") : L10n.message("username")
                    text: form.userField
                    onEdited: (t) => form.userField = t
                }
                FormField {
                    objectName: "field_secret"
                    visible: ((form.kind === "xtream" || form.kind === "stalker" || form.kind === "jellyfin" || form.kind === "emby" || form.kind === "plex") && sheet.genericFields)
                             || (form.kind === "custom" && form.tokenExpanded)
                    label: form.kind === "stalker" ? L10n.message("serialOptional")
                                                   : form.kind === "plex" ? "X-Plex-Token"
                                                   : form.kind === "custom" ? L10n.message("accessToken") : L10n.message("password")
                    hint: form.kind === "custom" ? "Bearer token / API key" : ""
                    obscured: true
                    note: form.editing ? L10n.message("leaveBlankKeepPassword") : ""
                    text: form.secretField
                    onEdited: (t) => form.secretField = t
                }
                // The form takes the flip at once, so a save right after it reads the new value;
                // the row's own delivery after the animation then finds it already there.
                SettingsSwitchListTile {
                    objectName: "includeXtreamVod"
                    visible: form.kind === "xtream"
                    width: kindForm.width
                    title: L10n.languageCode, L10n.message("includeXtreamVod")
                    subtitle: L10n.languageCode, L10n.message("includeXtreamVodSubtitle")
                    value: form.vodEnabled
                    immediateCallback: function(on) { form.vodEnabled = on }
                    changeCallback: function(on) { form.vodEnabled = on }
                }
                // JSON catalogue
                LocationField {
                    visible: form.kind === "custom"
                    location: "catalog"
                    label: L10n.message("catalogJsonUrl")
                    hint: "https://…/catalog.json"
                    pickLabel: L10n.message("pickJsonCatalog")
                    filters: ["Catalogues (*.json)"]
                    mode: form.catalogMode
                    text: form.catalogField
                    onEdited: (t) => form.catalogField = t
                }
                Text {
                    visible: form.kind === "custom"
                    width: parent.width
                    text: "Expects { \"name\", \"items\": [{ \"id\", \"title\", \"playUrl\", … }] } or a bare array of items. Local files are v1 bulk dumps only."
                    color: AppTheme.mutedText
                    font: AppTheme.bodySmall
                    wrapMode: Text.Wrap
                }
                OpenLinkButton {
                    objectName: "catalogApiLink"
                    visible: form.kind === "custom" && form.catalogApiUrl !== ""
                    label: L10n.languageCode, L10n.message("catalogApiDocumentation")
                    url: form.catalogApiUrl
                }
                SwitchRow {
                    objectName: "accessTokenSection"
                    visible: form.kind === "custom"
                    title: L10n.message("accessToken")
                    subtitle: L10n.languageCode, form.tokenSubtitle
                    checked: form.tokenExpanded
                    onToggled: (on) => form.tokenExpanded = on
                }

                // The live guide of the kinds that carry one.
                LiveEpgSourcePicker {
                    objectName: "liveEpgFields"
                    visible: (form.kind === "m3u" || form.kind === "xtream" || form.kind === "stalker" || form.kind === "jellyfin" || form.kind === "emby" || form.kind === "plex")
                             && (sheet.genericFields || sheet.plexPicker)
                    width: parent.width
                    kind: form.epgProviderKind !== "" ? form.epgProviderKind : "playlist"
                    input: form.epgInput
                    value: form.epgSourceId
                    options: form.epgOptions
                    onChanged: (input, value) => form.setEpgChoice(input, value)
                    locationField: LocationField {
                        width: parent ? parent.width : 0
                        location: "epg"
                        label: L10n.message("epgXmlUrl")
                        hint: "https://example.com/epg.xml"
                        pickLabel: L10n.message("pickXmltv")
                        filters: ["Guides (*.xml *.gz)"]
                        mode: form.epgMode
                        text: form.epgField
                        onEdited: (t) => form.epgField = t
                    }
                }

                PlexViews { width: parent.width }

                Text {
                    objectName: "addSourceError"
                    visible: form.error !== ""
                    width: parent.width
                    text: form.error
                    color: AppTheme.error
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                }
                Flow {
                    visible: form.hasMismatch
                    width: parent.width
                    spacing: 8
                    AppActionButton {
                        objectName: "mismatchSwitch"
                        visible: form.switchLabel !== ""
                        variant: "outlined"
                        icon: "⇄"
                        label: form.switchLabel
                        enabled: !form.saving
                        action: function() { form.applyMismatchSuggestion() }
                    }
                    AppActionButton {
                        objectName: "mismatchContinue"
                        visible: form.offersContinueAsM3u
                        variant: "outlined"
                        icon: "≡"
                        label: L10n.message("addAsM3uPlaylist")
                        enabled: !form.saving
                        action: function() { form.continueAsM3u() }
                    }
                }

                AppActionButton {
                    objectName: "addSourceSave"
                    visible: sheet.genericFields
                    width: parent.width
                    expand: true
                    label: form.saveLabel
                    loading: form.saving
                    action: function() { form.save() }
                }
                AppActionButton {
                    objectName: "plexSignInAgain"
                    visible: sheet.plex && form.editing && form.plexView === "manual"
                    variant: "text"
                    label: L10n.message("signInWithPlex")
                    enabled: !form.saving
                    action: function() { form.plexShowLanding() }
                }
            }
        }
    }

    // ---- parts ----

    component SectionLabel: Text {
        property bool secondary: false
        color: secondary ? AppTheme.faintText : AppTheme.mutedText
        font: AppTheme.labelLarge
    }

    component TypeGroup: Rectangle {
        default property alias tiles: tilesColumn.data
        property bool secondary: false
        width: picker.width
        height: tilesColumn.implicitHeight
        radius: 14
        color: "transparent"
        border.color: secondary ? Qt.rgba(1, 1, 1, 0.06) : AppTheme.outline
        border.width: 1
        Column { id: tilesColumn; width: parent.width }
        // Thin lines between the tiles.
        Repeater {
            model: Math.max(0, tilesColumn.visibleChildren.length - 1)
            delegate: Rectangle {
                required property int index
                objectName: "typeGroupDivider"
                x: 16
                y: tilesColumn.visibleChildren[index + 1] ? tilesColumn.visibleChildren[index + 1].y : 0
                width: parent.width - 32
                height: 1
                color: AppTheme.divider
            }
        }
    }

    component TypeTile: TvFocusable {
        id: tile
        required property string kind
        property string glyph
        property string title
        property string subtitle
        property bool secondary: false
        objectName: "sourceType_" + kind
        width: parent ? parent.width : 0
        radius: 14
        enabled: !form.saving
        selectAction: function() { form.chooseKind(tile.kind) }
        onFocusChange: (focused) => { if (focused) flick.reveal(tile) }
        Item {
            width: tile.width
            height: 64
            Text {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: tile.glyph
                color: tile.secondary ? AppTheme.mutedText : AppTheme.accent
                font.pixelSize: 20
            }
            Column {
                x: 56
                width: parent.width - 56 - 36
                anchors.verticalCenter: parent.verticalCenter
                Text { text: tile.title; color: AppTheme.text; font.pixelSize: 16; font.weight: tile.secondary ? Font.Normal : Font.DemiBold }
                Text { width: parent.width; text: tile.subtitle; color: AppTheme.mutedText; font: AppTheme.bodySmall
                       maximumLineCount: 2; elide: Text.ElideRight; wrapMode: Text.Wrap }
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "›"
                color: AppTheme.faintText
                font.pixelSize: 20
            }
            MouseArea {
                anchors.fill: parent
                enabled: !sheet.tv && tile.enabled
                onClicked: form.chooseKind(tile.kind)
            }
        }
    }

    component SheetIconButton: AppIconButton {
        glyphSize: 18
    }

    component FormField: Column {
        id: formField
        property string label
        property string hint
        property string text
        property string note
        property bool obscured: false
        property bool url: false
        signal edited(string text)
        width: kindForm.width
        spacing: 4
        ZelvTextField {
            objectName: formField.objectName + "_input"
            width: parent.width
            label: formField.label
            hint: formField.hint
            text: formField.text
            obscured: formField.obscured
            autocorrect: false
            keyboardHints: formField.url ? Qt.ImhUrlCharactersOnly : Qt.ImhNone
            onEdited: (t) => formField.edited(t)
        }
        Text {
            visible: formField.note !== ""
            text: formField.note
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
        }
    }

    component LocationField: Column {
        id: locationField
        required property string location
        property string label
        property string hint
        property string pickLabel
        property var filters: []
        property string mode: "url"
        property string text
        signal edited(string text)
        objectName: "location_" + location
        width: kindForm.width
        spacing: 8
        Row {
            spacing: 8
            ChoiceChip { objectName: "location_" + locationField.location + "_url"; label: L10n.message("url")
                chosen: locationField.mode === "url"; onClicked: form.switchLocationMode(locationField.location, "url") }
            ChoiceChip { objectName: "location_" + locationField.location + "_file"; label: L10n.message("sourceLocationFile")
                chosen: locationField.mode === "file"; onClicked: form.switchLocationMode(locationField.location, "file") }
        }
        ZelvTextField {
            objectName: "field_" + locationField.location + "_input"
            visible: locationField.mode === "url"
            width: parent.width
            label: locationField.label
            hint: locationField.hint
            text: locationField.text
            autocorrect: false
            keyboardHints: Qt.ImhUrlCharactersOnly
            onEdited: (t) => locationField.edited(t)
        }
        Text {
            visible: locationField.mode === "file"
            width: parent.width
            text: locationField.text.trim() !== "" ? locationField.text : L10n.message("noFileSelected")
            color: locationField.text.trim() !== "" ? AppTheme.text : AppTheme.mutedText
            font: AppTheme.bodyMedium
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.WrapAnywhere
        }
        AppActionButton {
            visible: locationField.mode === "file"
            variant: "outlined"
            icon: "▱"
            label: locationField.pickLabel
            action: function() { filePicker.open() }
        }
        FileDialog {
            id: filePicker
            nameFilters: locationField.filters
            fileMode: FileDialog.OpenFile
            onAccepted: form.pickedFile(locationField.location, selectedFile)
        }
    }

    // The Plex form's landing, waiting and server views; the URL + token view is the generic
    // fields.
    component PlexViews: Column {
        id: plexViews
        visible: sheet.plex
        spacing: 12
        Column {
            objectName: "plexLanding"
            visible: form.plexView === "landing"
            width: parent.width
            spacing: 10
            Text { width: parent.width; text: L10n.message("plexAccountSignInHelp"); color: AppTheme.mutedText
                   font: AppTheme.bodyMedium; wrapMode: Text.Wrap }
            AppActionButton { objectName: "plexSignIn"; width: parent.width; expand: true; icon: "→"
                              label: L10n.message("signInWithPlex"); enabled: !form.saving; loading: form.saving
                              action: function() { form.plexSignIn() } }
            AppActionButton { objectName: "plexUseUrlToken"; variant: "text"; label: L10n.message("useServerUrlToken")
                              enabled: !form.saving; action: function() { form.plexUseServerUrlToken() } }
        }
        Column {
            objectName: "plexWaiting"
            visible: form.plexView === "waiting"
            width: parent.width
            spacing: 10
            Text { width: parent.width; color: AppTheme.mutedText; font: AppTheme.bodyMedium; wrapMode: Text.Wrap
                   text: "In the browser: sign in (if needed) and allow ZELV as a player. Then switch back to this app — sign-in finishes here, not in the browser." }
            TextEdit { objectName: "plexCode"; visible: form.plexCode !== ""; readOnly: true; selectByMouse: true
                       text: "Code: " + form.plexCode; color: AppTheme.text; font.bold: true; font.letterSpacing: 1.2
                       font.pixelSize: AppTheme.titleMedium.pixelSize }
            AppActionButton { objectName: "plexOpenSignIn"; visible: form.plexCode !== ""; icon: "↗"
                              label: L10n.message("openPlexSignIn"); action: function() { form.plexOpenSignIn() } }
            AppActionButton { objectName: "plexImBack"; visible: form.plexCode !== ""; variant: "outlined"
                              label: "I'm back — continue"; action: function() { form.plexNudge() } }
            AppSpinner { anchors.horizontalCenter: parent.horizontalCenter }
            AppActionButton { objectName: "plexCancel"; variant: "text"; label: L10n.message("cancel")
                              action: function() { form.plexCancel() } }
        }
        Column {
            objectName: "plexServerPicker"
            visible: form.plexView === "servers"
            width: parent.width
            spacing: 8
            PlexTile { objectName: "plexFastLive"; visible: form.plexSignedIn; glyph: "📺"
                       title: L10n.message("plexLiveTv"); subtitle: L10n.message("plexLiveTvFastSubtitle")
                       onClicked: form.plexPickFastLive() }
            Text { objectName: "plexNoServers"; visible: form.plexServers.length === 0
                   text: L10n.message("noPlexServersFound"); color: AppTheme.mutedText; font: AppTheme.bodyMedium }
            Repeater {
                model: form.plexServers
                PlexTile {
                    required property var modelData
                    required property int index
                    objectName: "plexServer_" + index
                    glyph: "▦"
                    title: modelData.name
                    subtitle: modelData.subtitle
                    onClicked: form.plexPickServer(index)
                }
            }
            AppActionButton { objectName: "plexServersCancel"; variant: "text"; label: L10n.message("cancel")
                              enabled: !form.saving; action: function() { form.plexCancel() } }
            AppSpinner { visible: form.saving; anchors.horizontalCenter: parent.horizontalCenter }
            Text { visible: form.saving; anchors.horizontalCenter: parent.horizontalCenter
                   text: L10n.message("connectingAndSyncing"); color: AppTheme.mutedText; font: AppTheme.bodySmall }
        }
        Column {
            visible: form.plexView === "manual"
            width: parent.width
            spacing: 8
            Text { width: parent.width; text: L10n.message("useServerUrlTokenHelp"); color: AppTheme.mutedText
                   font: AppTheme.bodySmall; wrapMode: Text.Wrap }
        }
    }

    component PlexTile: Rectangle {
        id: plexTile
        property string glyph
        property string title
        property string subtitle
        signal clicked()
        width: kindForm.width
        height: 60
        radius: 12
        color: tileMouse.containsMouse ? AppTheme.highSurface : AppTheme.raisedSurface
        opacity: form.saving ? 0.5 : 1
        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Text { anchors.verticalCenter: parent.verticalCenter; text: plexTile.glyph; color: AppTheme.accent; font.pixelSize: 20 }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text { text: plexTile.title; color: AppTheme.text; font.bold: true; font.pixelSize: AppTheme.bodyLarge.pixelSize }
                Text { text: plexTile.subtitle; color: AppTheme.mutedText; font: AppTheme.bodySmall }
            }
        }
        MouseArea { id: tileMouse; anchors.fill: parent; hoverEnabled: true; enabled: !form.saving && !UiEnvironment.tvShell; onClicked: plexTile.clicked() }
        // On the television the whole element is one focus stop.
        TvFocusable {
            anchors.fill: parent
            enabled: UiEnvironment.tvShell
            visible: enabled
            radius: 12
            selectAction: function() { if (!form.saving) plexTile.clicked() }
        }
    }

    component ChoiceChip: Rectangle {
        id: chip
        property string label
        property bool chosen: false
        signal clicked()
        width: chipText.implicitWidth + 28
        height: 36
        radius: 18
        color: chosen ? AppTheme.accentWash : "transparent"
        border.color: chosen ? AppTheme.accent : AppTheme.outline
        border.width: 1
        Text { id: chipText; anchors.centerIn: parent; text: chip.label; color: AppTheme.text; font: AppTheme.labelLarge }
        MouseArea { anchors.fill: parent; enabled: !UiEnvironment.tvShell; onClicked: chip.clicked() }
        // On the television the whole element is one focus stop.
        TvFocusable {
            anchors.fill: parent
            enabled: UiEnvironment.tvShell
            visible: enabled
            radius: 18
            selectAction: function() { chip.clicked() }
        }
    }

    component SwitchRow: Item {
        id: switchRow
        property string title
        property string subtitle
        property bool checked: false
        signal toggled(bool on)
        width: kindForm.width
        height: Math.max(48, switchTexts.implicitHeight + 12)
        Column {
            id: switchTexts
            width: parent.width - 64
            anchors.verticalCenter: parent.verticalCenter
            Text { text: switchRow.title; color: AppTheme.text; font: AppTheme.bodyLarge }
            Text { width: parent.width; text: switchRow.subtitle; color: AppTheme.mutedText; font: AppTheme.bodySmall; wrapMode: Text.Wrap }
        }
        Rectangle {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 24
            radius: 12
            color: switchRow.checked ? AppTheme.accent : AppTheme.outline
            Rectangle {
                width: 18; height: 18; radius: 9; y: 3
                x: switchRow.checked ? parent.width - width - 3 : 3
                color: "white"
            }
        }
        MouseArea { anchors.fill: parent; enabled: !UiEnvironment.tvShell; onClicked: switchRow.toggled(!switchRow.checked) }
        // On the television the whole element is one focus stop.
        TvFocusable {
            anchors.fill: parent
            enabled: UiEnvironment.tvShell
            visible: enabled
            radius: 10
            selectAction: function() { switchRow.toggled(!switchRow.checked) }
        }
    }
}
