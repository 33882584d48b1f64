import QtQuick
import Zelv.Ui

// One row of single-choice chips, [{label, key, selected}], scrolling sideways when long.
Flickable {
    id: chips

    property var model: []
    property string chipName: "browseChip"

    signal chosen(string key)

    height: 34
    contentWidth: chipRow.implicitWidth
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    Row {
        id: chipRow
        spacing: 8
        Repeater {
            model: chips.model
            delegate: Rectangle {
                id: chip
                required property var modelData
                objectName: chips.chipName
                readonly property string text: modelData.label
                readonly property bool selected: modelData.selected
                height: 32
                width: chipText.implicitWidth + 24
                radius: 16
                color: selected ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.22) : AppTheme.raisedSurface
                border.width: 1
                border.color: selected ? AppTheme.accent : AppTheme.outline
                Text { id: chipText; anchors.centerIn: parent; text: chip.text; color: AppTheme.text; font: AppTheme.labelLarge }
                MouseArea { anchors.fill: parent; onClicked: chips.chosen(chip.modelData.key) }
            }
        }
    }
}
