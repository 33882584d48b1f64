import QtQuick
import Zelv.Ui

// One entry of the desktop rail: icon and label side by side on the wide rail, stacked (with a
// tooltip) on the narrow one.
Item {
    id: item

    property string icon
    property string selectedIcon
    property string label
    property bool selected: false
    property bool expanded: false
    property var onTap: null
    readonly property bool hovered: hover.hovered

    implicitHeight: expanded ? 44 : 58
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checked: selected

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: item.selected ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.2)
                             : item.hovered ? AppTheme.raisedSurface : "transparent"
        Behavior on color { ColorAnimation { duration: 120 } }
    }

    Row {
        visible: item.expanded
        anchors.verticalCenter: parent.verticalCenter
        x: 14
        spacing: 12
        Text {
            objectName: "railIcon"
            anchors.verticalCenter: parent.verticalCenter
            text: item.selected ? item.selectedIcon : item.icon
            color: item.selected ? AppTheme.accent : AppTheme.mutedText
            font.pixelSize: 22
        }
        Text {
            objectName: "railLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: item.width - 62
            text: item.label
            color: item.selected ? AppTheme.text : AppTheme.mutedText
            font.pixelSize: 13
            font.bold: item.selected
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Column {
        visible: !item.expanded
        anchors.centerIn: parent
        width: parent.width - 8
        spacing: 2
        Text {
            objectName: "railIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            text: item.selected ? item.selectedIcon : item.icon
            color: item.selected ? AppTheme.accent : AppTheme.mutedText
            font.pixelSize: 22
        }
        Text {
            objectName: "railLabel"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: item.label
            color: item.selected ? AppTheme.text : AppTheme.mutedText
            font.pixelSize: 10
            font.bold: item.selected
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    ToolTipText {
        text: item.expanded ? "" : item.label
        shown: item.hovered && hoverDelay.elapsed
    }

    // The narrow rail's tooltip shows after half a second of hover.
    QtObject {
        id: hoverDelay
        property bool elapsed: false
    }
    Timer {
        interval: 500
        running: item.hovered && !item.expanded
        onRunningChanged: if (!running) hoverDelay.elapsed = false
        onTriggered: hoverDelay.elapsed = true
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (item.onTap) item.onTap.call(null)
        // Hover from the window's own tracking: an area made visible takes containsMouse from
        // the program's last known pointer position, which need not be where the pointer is.
        HoverHandler {
            id: hover
        }
    }
}
