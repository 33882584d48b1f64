import QtQuick
import Zelv.Ui

// The general page: the interface language, the local history, shortcuts into the library
// screens, updates and "about". GeneralPageView reads the counts and applies the choices.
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
            onResult: function(code) {
                if (typeof code === "string" && tab.alive)
                    view.chooseLanguage(code)
            }
        })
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
                width: column.width
                icon: modelData.icon
                title: L10n.message(modelData.title)
                subtitle: L10n.message(modelData.subtitle)
                action: function() { AppRouter.push(modelData.route) }
            }
        }

        Heading { text: L10n.message("updates") }
        SettingsNavRow {
            objectName: "checkForUpdates"
            width: column.width
            icon: view.checking ? "…" : "⟳"
            chevron: false
            title: L10n.message("checkForUpdates")
            subtitle: view.updateStatus
            action: function() { view.checkForUpdates() }
        }

        Heading { text: L10n.message("about") }
        SettingsInfoTile {
            width: column.width
            icon: "▶"
            title: "ZELV"
            text: L10n.message("aboutSubtitle")
        }
        SettingsInfoTile {
            objectName: "versionRow"
            width: column.width
            icon: "ⓘ"
            title: L10n.message("versionLabel", [view.version])
            text: L10n.message("distributionLabel", ["Sideload"])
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
