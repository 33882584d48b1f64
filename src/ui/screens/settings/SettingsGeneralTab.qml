import QtQuick
import Zelv.Ui

// The general page: the interface language, the content languages, the local history, shortcuts
// into the library screens, updates (with the offered update's dialog) and "about".
// GeneralPageView reads the counts and applies the choices.
Flickable {
    id: tab

    property LibraryProvider library: null
    // The updater (an UpdateProvider).
    property QtObject updates: null
    property bool alive: true

    objectName: "SettingsGeneralTab"
    contentHeight: column.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Component.onDestruction: alive = false

    GeneralPageView {
        id: view
        library: tab.library
        updates: tab.updates
    }

    function pickLanguage() {
        AppModals.showAppModal(tab, languageSheet, {
            useRootNavigator: true,
            isScrollControlled: true,
            showDragHandle: true,
            onResult: function(code) {
                if (typeof code === "string" && tab.alive)
                    view.chooseLanguage(code)
            }
        })
    }
    function pickContentLanguages() {
        AppModals.showAppModal(tab, contentSheet, {
            useRootNavigator: true,
            isScrollControlled: true,
            showDragHandle: true
        })
    }
    // The update dialog opens in a modal frame; it closes when its state says so.
    Connections {
        target: view
        function onUpdateDialogChanged() {
            if (view.updateDialog !== null && tab.alive)
                AppModals.showAppModal(tab, updateFrame, {
                    useRootNavigator: true,
                    onResult: function() { view.closeUpdateDialog() }
                })
        }
    }
    function confirmClearHistory() {
        AppModals.showAppModal(tab, clearConfirm, {
            useRootNavigator: true,
            onResult: function(ok) {
                // Clears on yes even when the page was left meanwhile.
                if (ok === true)
                    view.clearHistory()
            }
        })
    }

    Component {
        id: languageSheet
        SettingsChoiceSheet {
            title: L10n.message("appLanguage")
            rows: view.languageRows.map(function(r) {
                return { title: r.code === "system" ? L10n.message("systemDefault") : r.name,
                         value: r.code, ticked: r.ticked }
            })
        }
    }
    Component {
        id: contentSheet
        Flickable {
            id: sheet
            objectName: "contentLanguageSheet"
            implicitWidth: 420
            implicitHeight: Math.min(sheetColumn.implicitHeight, 620)
            contentHeight: sheetColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: sheetColumn
                width: sheet.width
                bottomPadding: 8
                Text {
                    x: 20
                    width: parent.width - 40
                    topPadding: 16
                    bottomPadding: 8
                    text: L10n.message("preferredContentLanguagesSubtitle")
                    color: AppTheme.mutedText
                    font: AppTheme.bodySmall
                    wrapMode: Text.Wrap
                }
                ContentRow {
                    objectName: "contentFollowDevice"
                    label: L10n.message("preferredContentLanguagesFollowDevice")
                    ticked: view.contentLanguages.length === 0
                    tickStyle: "tick"
                    onToggled: view.followDeviceContentLanguages()
                }
                Repeater {
                    model: view.contentLanguageRows
                    delegate: ContentRow {
                        required property var modelData
                        objectName: "contentLanguage_" + modelData.code
                        label: modelData.name
                        ticked: modelData.ticked
                        onToggled: view.toggleContentLanguage(modelData.code)
                    }
                }
            }
        }
    }
    component ContentRow: Item {
        id: contentRow
        property string label
        property bool ticked: false
        // "box" for a check box, "tick" for a tick mark.
        property string tickStyle: "box"
        signal toggled()
        width: parent ? parent.width : 420
        height: 48
        Rectangle {
            anchors.fill: parent
            visible: rowMouse.containsMouse
            color: AppTheme.raisedSurface
        }
        TvFocusable {
            anchors.fill: parent
            visible: UiEnvironment.tvShell
            enabled: UiEnvironment.tvShell
            selectAction: function() { contentRow.toggled() }
        }
        MouseArea {
            id: rowMouse
            anchors.fill: parent
            enabled: !UiEnvironment.tvShell
            hoverEnabled: true
            onClicked: contentRow.toggled()
        }
        Text {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: contentRow.label
            color: AppTheme.text
            font: AppTheme.bodyLarge
        }
        Rectangle {
            objectName: contentRow.ticked ? "contentTicked" : ""
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            radius: 4
            visible: contentRow.tickStyle === "box" || contentRow.ticked
            color: contentRow.ticked && contentRow.tickStyle === "box" ? AppTheme.accent : "transparent"
            border.width: contentRow.tickStyle === "box" ? 2 : 0
            border.color: contentRow.ticked ? AppTheme.accent : AppTheme.mutedText
            Text {
                anchors.centerIn: parent
                visible: contentRow.ticked
                text: "✓"
                color: contentRow.tickStyle === "box" ? "#000000" : AppTheme.accent
                font.pixelSize: contentRow.tickStyle === "box" ? 15 : 18
            }
        }
    }
    Component {
        id: updateFrame
        Item {
            id: frame
            objectName: "settingsUpdateFrame"
            implicitWidth: 440
            implicitHeight: (updateLoader.item ? (updateLoader.item as Item).implicitHeight : 0) + 48
            function closeWith(value) {
                for (let p = frame.parent; p; p = p.parent) {
                    if (p.appModalHost === true) {
                        p.close(value)
                        return
                    }
                }
            }
            Connections {
                target: view
                function onUpdateDialogChanged() {
                    if (view.updateDialog === null)
                        frame.closeWith(undefined)
                }
            }
            Loader {
                id: updateLoader
                x: 24
                y: 24
                width: parent.width - 48
                active: view.updateDialog !== null
                sourceComponent: UpdateDialog {
                    state: view.updateDialog
                }
            }
        }
    }
    Component {
        id: clearConfirm
        Column {
            id: confirm
            objectName: "clearHistoryConfirm"
            width: 380
            padding: 24
            spacing: 14
            function closeWith(value) {
                for (let p = confirm.parent; p; p = p.parent) {
                    if (p.appModalHost === true) {
                        p.close(value)
                        return
                    }
                }
            }
            Text {
                width: 332
                text: L10n.message("clearWatchHistoryTitle")
                color: AppTheme.text
                font: AppTheme.titleLarge
                wrapMode: Text.Wrap
            }
            Text {
                width: 332
                text: L10n.message("clearWatchHistoryBody")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                AppActionButton {
                    objectName: "clearHistoryCancel"
                    variant: "text"
                    label: L10n.message("cancel")
                    action: function() { confirm.closeWith(false) }
                }
                AppActionButton {
                    objectName: "clearHistoryYes"
                    label: L10n.message("clear")
                    action: function() { confirm.closeWith(true) }
                }
            }
        }
    }

    // A row that opens a web address through the link button (http and https only).
    component LinkRow: SettingsNavRow {
        id: linkRow
        property alias url: link.url
        width: column.width
        chevron: false
        action: link.action
        // On the television the row is the one focus stop and opens the page itself.
        OpenLinkButton {
            id: link
            objectName: linkRow.objectName + "Link"
            visible: !UiEnvironment.tvShell
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            label: ""
        }
    }
    component Heading: Text {
        color: AppTheme.text
        font: AppTheme.headlineSmall
        topPadding: 20
    }
    component Help: Text {
        width: column.width
        color: AppTheme.mutedText
        font: AppTheme.bodySmall
        wrapMode: Text.Wrap
    }

    Column {
        id: column
        x: 16
        y: 8
        width: tab.width - 32
        spacing: 6

        Heading { text: L10n.message("appLanguage"); topPadding: 0 }
        Help { text: L10n.message("appLanguageSubtitle") }
        SettingsNavRow {
            objectName: "appLanguage"
            width: column.width
            icon: "⊕"
            title: L10n.message("appLanguage")
            subtitle: view.languageName === "" ? L10n.message("systemDefault") : view.languageName
            action: function() { tab.pickLanguage() }
        }

        Heading { text: L10n.message("preferredContentLanguages") }
        Help { text: L10n.message("preferredContentLanguagesSubtitle") }
        SettingsNavRow {
            objectName: "contentLanguages"
            width: column.width
            icon: "文"
            title: L10n.message("preferredContentLanguages")
            subtitle: view.contentLanguagesSummary
            action: function() { tab.pickContentLanguages() }
        }

        Heading { text: L10n.message("localHistory") }
        Help { text: L10n.message("localHistoryBlurb") }
        SettingsNavRow {
            objectName: "myListRow"
            width: column.width
            icon: "★"
            title: L10n.message("myListCountFavorites", [view.myListCount, view.favoriteChannelCount])
            subtitle: L10n.message("watchlistAndStarred")
            action: function() { AppRouter.push("/mylist") }
        }
        SettingsNavRow {
            objectName: "historyRow"
            width: column.width
            icon: "🕘"
            title: L10n.message("watchedTitlesCount", [view.historyCount])
            subtitle: L10n.message("openHistoryBrowseOrClear")
            action: function() { AppRouter.push("/history") }
        }
        AppActionButton {
            objectName: "clearLocalHistory"
            visible: view.historyCount > 0
            variant: "text"
            label: L10n.message("clearLocalHistory")
            action: function() { tab.confirmClearHistory() }
        }

        Heading { text: L10n.message("navLibrary") }
        Repeater {
            model: [
                { icon: "▦", title: "browseByGenre", subtitle: "browseByGenreSubtitle", route: "/genres" },
                { icon: "❏", title: "collections", subtitle: "collectionsSubtitle", route: "/collections" },
                { icon: "♫", title: "playlists", subtitle: "playlistsSubtitle", route: "/playlists" },
                { icon: "⤓", title: "downloads", subtitle: "downloadsSubtitleSettings", route: "/downloads" }
            ]
            delegate: SettingsNavRow {
                required property var modelData
                objectName: "libraryNav_" + modelData.route.substring(1)
                width: column.width
                icon: modelData.icon
                title: L10n.message(modelData.title)
                subtitle: L10n.message(modelData.subtitle)
                action: function() { AppRouter.push(modelData.route) }
            }
        }

        Heading { text: L10n.message("updates") }
        Help { objectName: "updateSummary"; visible: text !== ""; text: view.updateSummary }
        SettingsNavRow {
            objectName: "checkForUpdates"
            width: column.width
            icon: "⟲"
            chevron: false
            busy: view.checking
            trailingIcon: "⟳"
            title: L10n.message("checkForUpdates")
            subtitle: view.updateStatus
            action: function() { view.checkForUpdates() }
        }
        AppActionButton {
            objectName: "installVersion"
            visible: view.offeredVersion !== ""
            icon: "⤓"
            label: L10n.message("installVersion", [view.offeredVersion])
            action: function() { view.openUpdateDialog() }
        }

        Heading { text: L10n.message("about") }
        // Three quick taps on the app's row reveal the buffering card.
        BufferingTapTarget {
            objectName: "aboutTile"
            width: column.width
            SettingsInfoTile {
                width: column.width
                icon: "▶"
                title: "ZELV"
                text: L10n.message("aboutSubtitle")
            }
        }
        SettingsInfoTile {
            objectName: "versionRow"
            width: column.width
            icon: "ⓘ"
            title: L10n.message("versionLabel", [view.version])
            text: view.distributionLine
        }
        LinkRow {
            objectName: "websiteRow"
            visible: view.websiteUrl !== ""
            icon: "⊕"
            title: L10n.message("openWebsite")
            subtitle: view.websiteDomain
            url: view.websiteUrl
        }
        LinkRow {
            objectName: "discordRow"
            icon: "☏"
            title: "Discord"
            subtitle: L10n.message("joinDiscordSubtitle")
            url: view.communityUrl
        }
        SettingsInfoTile {
            objectName: "libraryCountsRow"
            width: column.width
            icon: "▤"
            title: L10n.message("titlesInLibraryCount", [view.titleCount])
            text: L10n.message("iptvSourcesCount", [view.sourceCount])
        }
    }
}
