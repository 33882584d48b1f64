import QtQuick
import Zelv.Ui

// A text button of the shell's dialogs.
Rectangle {
    id: button

    property string label
    property bool primary: false
    signal clicked()

    implicitWidth: text.implicitWidth + 32
    implicitHeight: 40
    radius: 10
    opacity: enabled ? 1 : 0.5
    color: primary ? AppTheme.accent : "transparent"
    border.width: primary ? 0 : 1
    border.color: AppTheme.outline

    Text {
        id: text
        anchors.centerIn: parent
        text: button.label
        color: AppTheme.text
        font: AppTheme.labelLarge
    }

    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
