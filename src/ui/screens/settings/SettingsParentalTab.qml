import QtQuick
import Zelv.Ui

// The parental controls page: the section on a scrolling page.
Flickable {
    id: tab

    property LibraryProvider library: null

    objectName: "SettingsParentalTab"
    contentHeight: section.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ParentalControlsSettingsSection {
        id: section
        x: 16
        y: 8
        width: tab.width - 32
        library: tab.library
    }
}
