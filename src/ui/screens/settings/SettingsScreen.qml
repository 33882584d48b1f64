import QtQuick
import Zelv.Ui

// The settings hub: the nine settings pages, each pushed over the hub so back returns here.
FocusScope {
    id: screen

    objectName: "SettingsScreen"

    // Icon, path, title key and subtitle key, in the order of the list.
    readonly property var destinations: [
        { icon: "☰", path: "/settings/general", title: "settingsGeneral", subtitle: "settingsGeneralSubtitle" },
        { icon: "◐", path: "/settings/appearance", title: "settingsAppearance", subtitle: "settingsAppearanceSubtitle" },
        { icon: "⛨", path: "/settings/parental", title: "parentalControls", subtitle: "settingsParentalSubtitle" },
        { icon: "☺", path: "/settings/profiles", title: "settingsProfiles", subtitle: "settingsProfilesSubtitle" },
        { icon: "⚭", path: "/settings/integrations", title: "settingsIntegrations", subtitle: "settingsIntegrationsSubtitle" },
        { icon: "▶", path: "/settings/playback", title: "settingsPlayback", subtitle: "settingsPlaybackSubtitle" },
        { icon: "⇄", path: "/settings/network", title: "settingsNetwork", subtitle: "settingsNetworkSubtitle" },
        { icon: "⚽", path: "/settings/sports", title: "sportsSettings", subtitle: "sportsSettingsSubtitle" },
        { icon: "⚠", path: "/settings/diagnostics", title: "settingsDiagnostics", subtitle: "settingsDiagnosticsSubtitle" }
    ]

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    SettingsAppBar {
        id: bar
        width: parent.width
        title: L10n.languageCode, L10n.message("navSettings")
    }

    DesktopPane {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        ListView {
            id: list
            objectName: "settingsHubList"
            anchors.fill: parent
            leftMargin: 16
            rightMargin: 16
            topMargin: 8
            bottomMargin: 88
            clip: true
            spacing: 4
            focus: true
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            model: screen.destinations
            delegate: SettingsDestinationTile {
                required property var modelData
                required property int index
                objectName: "settingsDestination_" + modelData.path.substring(10)
                width: list.width - 32
                icon: modelData.icon
                title: L10n.languageCode, L10n.message(modelData.title)
                subtitle: L10n.languageCode, L10n.message(modelData.subtitle)
                autofocus: index === 0
                action: function() { AppRouter.push(modelData.path) }
            }
        }
    }
}
