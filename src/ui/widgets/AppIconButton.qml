import QtQuick
import Zelv.Ui

// The round icon button of app bars and toolbars: a glyph, a tooltip on hover, a highlight while
// hovered or keyboard-focused. On the television shell it is a focus stop (TvFocusable, round,
// radius 24) that select presses; longAction, when given, is its context action (long select,
// menu key, or a secondary click off the television). Extra children (a dot) sit over the glyph.
Item {
    id: button

    property string glyph
    property string tip
    property color tint: AppTheme.text
    // Drawn in the accent while set (a mode that is on).
    property bool active: false
    property real faceRadius: Math.min(width, height) / 2
    property real glyphSize: 20
    property bool autofocus: false
    // A function; null means none.
    property var longAction: null
    default property alias overlay: stop.content
    readonly property bool tv: UiEnvironment.tvShell
    // The item that holds the focus on the television shell.
    readonly property Item focusItem: tv ? stop : button
    readonly property bool hasFocus: stop.activeFocus || button.activeFocus
    signal clicked()

    implicitWidth: tv ? 48 : 40
    implicitHeight: tv ? 48 : 40
    activeFocusOnTab: !tv && enabled
    Accessible.role: Accessible.Button
    Accessible.name: tip

    function takeFocus() { focusItem.forceActiveFocus() }

    Keys.onPressed: (event) => {
        if (tv || !TvKeys.isSelect(event.key))
            return
        button.clicked()
        event.accepted = true
    }

    TvFocusable {
        id: stop
        anchors.fill: parent
        // Sized by the button; its content fills it, so a size from the content would loop.
        implicitWidth: 0
        implicitHeight: 0
        enabled: button.tv && button.enabled
        radius: 24
        autofocus: button.autofocus && button.tv
        selectAction: function() { button.clicked() }
        longSelectAction: button.longAction
        Rectangle {
            anchors.fill: parent
            radius: button.faceRadius
            color: mouse.containsMouse || (!button.tv && button.activeFocus) ? AppTheme.highSurface : "transparent"
            border.width: !button.tv && button.activeFocus ? 2 : 0
            border.color: AppTheme.accent
        }
        Text {
            anchors.centerIn: parent
            text: button.glyph
            color: button.active ? AppTheme.accent : button.tint
            opacity: button.enabled ? 1 : 0.5
            font.pixelSize: button.glyphSize
        }
    }
    ToolTipText { text: button.tip; shown: mouse.containsMouse }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: !button.tv && button.enabled
        hoverEnabled: UiEnvironment.desktopUi
        acceptedButtons: button.longAction ? Qt.LeftButton | Qt.RightButton : Qt.LeftButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton)
                button.longAction.call(null)
            else
                button.clicked()
        }
        onPressAndHold: if (button.longAction) button.longAction.call(null)
    }
}
