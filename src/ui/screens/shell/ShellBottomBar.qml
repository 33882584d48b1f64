import QtQuick
import Zelv.Ui

// The phone layout's bottom navigation bar: one destination per visible tab.
Rectangle {
    id: bar

    property ShellDestinations destinations
    property int selectedIndex: 0
    property var onSelect: null

    implicitHeight: 64
    color: AppTheme.surface

    AppDivider {
        width: parent.width
    }

    Row {
        anchors.fill: parent
        Repeater {
            model: bar.destinations
            delegate: Item {
                id: entry
                required property int index
                required property string barLabel
                required property string icon
                required property string selectedIcon
                readonly property bool selected: index === bar.selectedIndex
                objectName: "barTab" + index
                width: bar.width / Math.max(1, bar.destinations ? bar.destinations.count : 1)
                height: bar.height
                Accessible.role: Accessible.Button
                Accessible.name: barLabel
                Accessible.checked: selected

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 8
                    width: 56
                    height: 28
                    radius: 14
                    color: entry.selected ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.2)
                                          : "transparent"
                    Text {
                        anchors.centerIn: parent
                        text: entry.selected ? entry.selectedIcon : entry.icon
                        color: entry.selected ? AppTheme.accent : AppTheme.mutedText
                        font.pixelSize: 20
                    }
                }
                Text {
                    objectName: "barLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 40
                    width: parent.width - 4
                    horizontalAlignment: Text.AlignHCenter
                    text: entry.barLabel
                    color: entry.selected ? AppTheme.text : AppTheme.mutedText
                    font.pixelSize: 12
                    font.bold: entry.selected
                    elide: Text.ElideRight
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (bar.onSelect) bar.onSelect.call(null, entry.index)
                }
            }
        }
    }
}
