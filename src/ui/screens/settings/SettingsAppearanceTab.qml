import QtQuick
import Zelv.Ui

// The appearance page: cover shape, the Music tab and the layout mode, each saved at once.
// AppearancePageView holds the rules (the launch layout, the environment's lock).
Flickable {
    id: tab

    property LibraryProvider library: null

    objectName: "SettingsAppearanceTab"
    contentHeight: column.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    AppearancePageView {
        id: view
        library: tab.library
    }

    Column {
        id: column
        x: 16
        y: 8
        width: tab.width - 32
        spacing: 8

        Text {
            text: L10n.message("movieCoverOrientation")
            color: AppTheme.text
            font: AppTheme.headlineSmall
        }
        Text {
            width: parent.width
            text: L10n.message("movieCoverOrientationSubtitle")
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            wrapMode: Text.Wrap
        }
        SettingsSegments {
            objectName: "coverOrientation"
            namePrefix: "coverOrientation_"
            labels: ["▯ " + L10n.message("coverOrientationVertical"), "▭ " + L10n.message("coverOrientationHorizontal"), "✦ Auto"]
            selected: view.coverOrientation
            onChosen: (index) => view.chooseCover(index)
        }
        Item { width: 1; height: 20 }
        SettingsSwitchListTile {
            objectName: "showMusicTab"
            width: parent.width
            title: L10n.message("showMusicTab")
            subtitle: L10n.message("showMusicTabSubtitle")
            value: view.showMusicTab
            changeCallback: function(v) { view.setShowMusicTab(v) }
        }
        Item { width: 1; height: 20 }
        Text {
            text: L10n.message("layoutMode")
            color: AppTheme.text
            font: AppTheme.headlineSmall
        }
        Text {
            objectName: "layoutModeCaption"
            width: parent.width
            text: L10n.message(view.layoutForced ? "layoutModeEnvForced" : "layoutModeSubtitle")
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            wrapMode: Text.Wrap
        }
        SettingsSegments {
            objectName: "layoutModeSegments"
            namePrefix: "layoutMode_"
            enabled: !view.layoutForced
            labels: ["✦ Auto", "🖥 " + L10n.message("layoutModeDesktop"), "📺 TV"]
            selected: view.layoutMode
            onChosen: (index) => view.chooseLayout(index)
        }
    }
}
