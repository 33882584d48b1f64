import QtQuick
import Zelv.Ui

// The desktop rail: the profile header, one entry per tab, a divider and the pages that open
// over the shell (Search, My List, Sources, History). The header stays; the entries scroll.
Rectangle {
    id: nav

    property ShellDestinations destinations
    property int selectedIndex: 0
    property var onSelect: null
    property var onPush: null
    property bool wide: false

    color: AppTheme.surface
    width: destinations ? destinations.railWidth(wide) : 76

    Item {
        id: header
        width: parent.width
        height: 64
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: nav.wide ? 16 : (parent.width - width) / 2
            spacing: 10
            ActiveProfileAvatar {
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "railWordmark"
                visible: nav.wide
                anchors.verticalCenter: parent.verticalCenter
                text: "ZELV"
                color: AppTheme.text
                font.family: AppTheme.titleLarge.family
                font.pixelSize: 20
                font.weight: Font.Black
                font.letterSpacing: 1.2
            }
        }
    }

    Flickable {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: entries.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: entries
            x: 8
            width: nav.width - 16
            spacing: 4

            Repeater {
                model: nav.destinations
                delegate: DesktopRailItem {
                    required property int index
                    required property var model
                    objectName: "railTab" + index
                    width: entries.width
                    icon: model.icon
                    selectedIcon: model.selectedIcon
                    label: model.barLabel
                    selected: index === nav.selectedIndex
                    expanded: nav.wide
                    onTap: function() { if (nav.onSelect) nav.onSelect.call(null, index) }
                }
            }

            AppDivider {
                width: entries.width
            }

            Repeater {
                model: [
                    { key: "search", icon: "\u2315", route: "/search" },
                    { key: "myList", icon: "\u2606", route: "/mylist" },
                    { key: "sources", icon: "\u271A", route: "/sources" },
                    { key: "history", icon: "\u21BA", route: "/history" }
                ]
                delegate: DesktopRailItem {
                    required property var modelData
                    objectName: "railPage_" + modelData.key
                    width: entries.width
                    icon: modelData.icon
                    selectedIcon: modelData.icon
                    label: L10n.languageCode, L10n.message(modelData.key)
                    expanded: nav.wide
                    onTap: function() { if (nav.onPush) nav.onPush.call(null, modelData.route) }
                }
            }
        }
    }
}
