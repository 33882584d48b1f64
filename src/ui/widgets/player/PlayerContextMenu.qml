import QtQuick
import Zelv.Ui

// The right-click menu over the picture: one row per entry the controls offer, anchored at the
// click; a choice closes it and runs the entry, a click elsewhere or Escape only closes it.
FocusScope {
    id: menu

    property bool open: false
    property var entries: []
    property point at: Qt.point(0, 0)

    signal chosen(string value)

    function popup(x, y, list) {
        entries = list
        at = Qt.point(x, y)
        open = true
        box.forceActiveFocus()
    }
    function close() { open = false }

    visible: open
    focus: open

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: menu.close()
    }

    Rectangle {
        id: box
        objectName: "playerContextMenu"
        width: 260
        height: column.implicitHeight + 12
        x: Math.max(0, Math.min(menu.at.x, menu.width - width))
        y: Math.max(0, Math.min(menu.at.y, menu.height - height))
        radius: 10
        color: "#1B1E26"
        border.color: Qt.alpha("#ffffff", 0.1)
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                menu.close()
                event.accepted = true
            }
        }

        Column {
            id: column
            y: 6
            width: parent.width
            Repeater {
                model: menu.entries
                Rectangle {
                    required property var modelData
                    objectName: "playerContextMenuEntry"
                    property string value: modelData.value
                    width: column.width
                    height: 38
                    color: entryMouse.containsMouse ? Qt.alpha("#ffffff", 0.08) : "transparent"
                    Row {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Text {
                            width: 18
                            text: modelData.glyph
                            color: "#ffffff"
                            font.pixelSize: 16
                            horizontalAlignment: Text.AlignHCenter
                        }
                        Text {
                            objectName: "playerContextMenuLabel"
                            text: modelData.label
                            color: "#ffffff"
                            font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 500)
                        }
                    }
                    MouseArea {
                        id: entryMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            menu.close()
                            menu.chosen(parent.value)
                        }
                    }
                }
            }
        }
    }
}
