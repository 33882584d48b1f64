import QtQuick
import Zelv.Ui

// The frame of every settings page: the bar with the page's title and the page's body, limited
// to a readable width beside the side rail. Back returns to the hub (the router pops a settings
// page to it).
FocusScope {
    id: page

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    property ProfileLockView profileLock: null
    property ProfileSyncView profileSync: null
    // The profile's sports state, for the sports page.
    property var sports: null
    // The updater (an UpdateProvider), for the general page.
    property QtObject updates: null
    // The page's location, "/settings/<page>".
    property string routePath
    readonly property string pageName: routePath.startsWith("/settings/") ? routePath.substring(10) : ""
    // Title key and body file of each page; a page not built yet shows its title alone.
    readonly property var pages: ({
            "general": { title: "settingsGeneral", body: "SettingsGeneralTab.qml" },
            "appearance": { title: "settingsAppearance", body: "SettingsAppearanceTab.qml" },
            "parental": { title: "parentalControls", body: "SettingsParentalTab.qml" },
            "profiles": { title: "settingsProfiles", body: "SettingsProfilesTab.qml" },
            "integrations": { title: "settingsIntegrations", body: "SettingsIntegrationsTab.qml" },
            "playback": { title: "settingsPlayback", body: "SettingsPlaybackTab.qml" },
            "network": { title: "settingsNetwork", body: "SettingsNetworkTab.qml" },
            "diagnostics": { title: "settingsDiagnostics", body: "SettingsDiagnosticsTab.qml" },
            "sports": { title: "sportsSettings", body: "SportsSettingsTab.qml" }
        })
    readonly property var current: pages[pageName] || null

    objectName: "SettingsSubpage"

    // A language change builds the page body again, so every label follows it.
    property bool relabelling: false
    Connections {
        target: L10n
        function onLanguageChanged() {
            page.relabelling = true
            relabelled.restart()
        }
    }
    // The body comes back on the loop's next pass.
    Timer {
        id: relabelled
        interval: 0
        onTriggered: page.relabelling = false
    }

    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            AppRouter.back()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    SettingsAppBar {
        id: bar
        width: parent.width
        showBack: true
        title: L10n.languageCode, page.current ? L10n.message(page.current.title) : ""
    }

    DesktopPane {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Loader {
            id: body
            objectName: "settingsPageBody"
            anchors.fill: parent
            focus: true
            active: page.current !== null && page.current.body !== "" && !page.relabelling
            source: active ? page.current.body : ""
            onLoaded: {
                if ("library" in item)
                    item["library"] = Qt.binding(() => page.library)
                if ("playback" in item)
                    item["playback"] = Qt.binding(() => page.playback)
                if ("profileLock" in item)
                    item["profileLock"] = Qt.binding(() => page.profileLock)
                if ("profileSync" in item)
                    item["profileSync"] = Qt.binding(() => page.profileSync)
                if ("updates" in item)
                    item["updates"] = Qt.binding(() => page.updates)
                if ("sports" in item)
                    item["sports"] = Qt.binding(() => page.sports)
                // On the television the remote starts on the page's first row, not on nothing.
                if (UiEnvironment.tvShell) {
                    const first = FocusNavigator.firstStop(item)
                    if (first)
                        first.forceActiveFocus()
                }
            }
        }
    }
}
