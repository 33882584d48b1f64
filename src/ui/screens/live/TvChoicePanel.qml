import QtQuick
import Zelv.Ui

// A sheet of the live tab over the page: a title, one row per choice (the chosen one marked),
// then action rows with a chevron. A click outside or Back closes it.
FocusScope {
    id: panel

    property bool open: false
    property string title
    property var choices: []
    property int chosen: -1
    property var actions: []
    signal choose(int index)
    signal action(int index)
    signal dismissed()

    visible: open
    z: 50
    onOpenChanged: if (open) list.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: "#8a000000"
        MouseArea { anchors.fill: parent; onClicked: panel.dismissed() }
    }
    Rectangle {
        id: sheet
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        height: Math.min(parent.height - 48, column.implicitHeight + 24)
        radius: 12
        color: AppTheme.surface
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 4
            Text {
                text: panel.title
                color: AppTheme.text
                font.pixelSize: 16
                font.weight: Font.Bold
                bottomPadding: 6
            }
            ListView {
                id: list
                objectName: "tvChoiceList"
                width: parent.width
                height: Math.min(contentHeight, sheet.parent.height - 160 - panel.actions.length * 40)
                clip: true
                model: panel.choices
                currentIndex: Math.max(0, panel.chosen)
                keyNavigationEnabled: true
                delegate: Rectangle {
                    id: choice
                    required property int index
                    required property string modelData
                    objectName: "tvChoice"
                    property string label: modelData
                    width: list.width
                    height: 38
                    radius: 6
                    color: ListView.isCurrentItem && list.activeFocus ? AppTheme.highSurface
                          : index === panel.chosen ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.16) : "transparent"
                    Text {
                        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        text: choice.modelData
                        color: AppTheme.text
                        font.pixelSize: 14
                    }
                    Text {
                        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                        visible: choice.index === panel.chosen
                        text: "\u2713"
                        color: AppTheme.accent
                    }
                    MouseArea { anchors.fill: parent; onClicked: panel.choose(choice.index) }
                }
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Home) {
                        currentIndex = 0
                        event.accepted = true
                    } else if (event.key === Qt.Key_End) {
                        currentIndex = count - 1
                        event.accepted = true
                    }
                }
                Keys.onReturnPressed: panel.choose(currentIndex)
                Keys.onEnterPressed: panel.choose(currentIndex)
            }
            Repeater {
                model: panel.actions
                delegate: Rectangle {
                    id: act
                    required property int index
                    required property string modelData
                    objectName: "tvPanelAction"
                    width: column.width
                    height: 38
                    color: "transparent"
                    Text {
                        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        text: act.modelData
                        color: AppTheme.text
                        font.pixelSize: 14
                    }
                    Text {
                        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                        text: "\u203A"
                        color: AppTheme.mutedText
                        font.pixelSize: 18
                    }
                    MouseArea { anchors.fill: parent; onClicked: panel.action(act.index) }
                }
            }
        }
    }
    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            panel.dismissed()
            event.accepted = true
        }
    }
}
