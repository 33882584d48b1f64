import QtQuick
import Zelv.Ui

// A sideways-scrolling row of single-choice chips, 34 px high and 6 px apart, over
// [{label, selected, ...}]. Tapping a chip reports its index, also when it is already selected:
// the row never deselects by itself, the owner decides.
Flickable {
    id: chips

    property var model: []
    // The object name of each chip (tests and key navigation find chips by it); a number is
    // appended when numbered is set.
    property string chipName: "filterChip"
    property bool numbered: false

    signal chosen(int index)
    readonly property bool tv: UiEnvironment.tvShell

    implicitHeight: 34
    height: 34
    contentWidth: chipRow.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: chipRow
        height: chips.height
        spacing: 6
        Repeater {
            model: chips.model
            delegate: Item {
                id: chip
                required property int index
                required property var modelData
                objectName: chips.numbered ? chips.chipName + "_" + index : chips.chipName
                readonly property string text: modelData.label
                readonly property bool selected: modelData.selected === true
                readonly property bool keyFocus: chip.activeFocus || stop.activeFocus
                anchors.verticalCenter: parent.verticalCenter
                height: 32
                width: chipText.implicitWidth + 24
                activeFocusOnTab: !chips.tv
                Keys.onPressed: (event) => {
                    if (chips.tv || !TvKeys.isSelect(event.key))
                        return
                    chips.chosen(chip.index)
                    event.accepted = true
                }
                // On the television shell the chip is a focus stop that select chooses.
                TvFocusable {
                    id: stop
                    anchors.fill: parent
                    enabled: chips.tv
                    radius: 8
                    selectAction: function() { chips.chosen(chip.index) }
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: chip.selected ? "#E11D48" : (chipMouse.containsMouse ? AppTheme.highSurface : "#1C1F28")
                        border.width: chip.activeFocus ? 2 : 1
                        border.color: chip.selected || chip.activeFocus ? "#E11D48" : "#2A2F3A"
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: chip.text
                            color: chip.selected ? "#FFFFFF" : "#F4F5F7"
                            font.family: AppTheme.labelLarge.family
                            font.pixelSize: 12
                            font.weight: 600
                        }
                    }
                }
                MouseArea {
                    id: chipMouse
                    anchors.fill: parent
                    enabled: !chips.tv
                    hoverEnabled: true
                    onClicked: chips.chosen(chip.index)
                }
            }
        }
    }
}
