import QtQuick
import Zelv.Ui

// A small rounded chip of the live tab: the header's actions, the browse chips, the filters.
Rectangle {
    id: chip

    property string text
    property string chipValue
    property bool active: false
    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 30
    radius: 15
    color: active ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.18)
                  : (area.containsMouse || chip.activeFocus ? AppTheme.highSurface : AppTheme.raisedSurface)
    border.width: active || chip.activeFocus ? 1 : 0
    border.color: chip.activeFocus ? AppTheme.text : AppTheme.accent
    activeFocusOnTab: !UiEnvironment.tvShell

    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        color: chip.active ? AppTheme.text : AppTheme.mutedText
        font.pixelSize: 13
        font.weight: chip.active ? Font.DemiBold : Font.Normal
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: !UiEnvironment.tvShell
        hoverEnabled: true
        onClicked: chip.clicked()
    }
    // On the television the element is one focus stop.
    TvFocusable {
        anchors.fill: parent
        enabled: UiEnvironment.tvShell
        visible: enabled
        radius: 15
        selectAction: function() { chip.clicked() }
    }

    Keys.onReturnPressed: chip.clicked()
    Keys.onEnterPressed: chip.clicked()
}
