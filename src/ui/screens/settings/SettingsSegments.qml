import QtQuick
import Zelv.Ui

// A single-choice segmented control of the settings pages: one segment per label, the selected
// one filled; -1 selects none. Disabled, it shows the choice and takes no input.
Row {
    id: segments

    property var labels: []
    property int selected: -1
    property string namePrefix
    signal chosen(int index)

    spacing: 0
    opacity: enabled ? 1 : 0.45

    Repeater {
        model: segments.labels
        delegate: Rectangle {
            id: segment
            required property var modelData
            required property int index
            readonly property bool isSelected: segments.selected === index
            objectName: segments.namePrefix + index
            width: Math.max(72, caption.implicitWidth + 32)
            height: 40
            radius: 10
            color: isSelected ? AppTheme.accent : AppTheme.surface
            border.width: 1
            border.color: AppTheme.outline
            Text {
                id: caption
                anchors.centerIn: parent
                text: segment.modelData
                color: segment.isSelected ? "#000000" : AppTheme.text
                font: AppTheme.bodyMedium
            }
            TvFocusable {
                anchors.fill: parent
                visible: UiEnvironment.tvShell
                enabled: UiEnvironment.tvShell && segments.enabled
                radius: 10
                selectAction: function() { segments.chosen(segment.index) }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !UiEnvironment.tvShell && segments.enabled
                cursorShape: Qt.PointingHandCursor
                onClicked: segments.chosen(segment.index)
            }
        }
    }
}
