import QtQuick
import Zelv.Ui

// The 48 px row above an on-demand grid: the sort chips, then the filters button whose icon is
// filled while the options differ from the defaults, and coloured with a dot while genre
// filters are set or watched titles show. The controls object holds the record and reports
// every choice to its owner.
Item {
    id: bar

    required property CatalogBrowseControls controls
    readonly property bool tv: UiEnvironment.tvShell

    implicitHeight: 48
    implicitWidth: 400

    FilterChips {
        id: chipsFlick
        objectName: "browseSortChips"
        anchors { left: parent.left; leftMargin: 16; right: filters.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        model: bar.controls.sortChips
        chipName: "sortChip"
        numbered: true
        onChosen: (index) => bar.controls.chooseSort(index)
    }

    AppIconButton {
        id: filters
        objectName: "browseFiltersButton"
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        // Filled tune glyph while customised, outlined otherwise.
        glyph: bar.controls.customized ? "\u25C9" : "\u25CE"
        tint: bar.controls.flagged ? "#E11D48" : AppTheme.text
        tip: L10n.languageCode, L10n.message("filters")
        onClicked: bar.controls.openFilters()
        Rectangle {
            objectName: "browseFiltersDot"
            visible: bar.controls.flagged
            width: 8
            height: 8
            radius: 4
            color: "#CF6679"
            anchors { right: parent.right; top: parent.top; margins: 6 }
        }
    }
}
