import QtQuick
import Zelv.Ui

// A tap target of the cast sheet and remote: a click, or on the television a focus stop that
// select presses. Disabled, it does nothing.
Item {
    id: target

    property var action: null
    property real radius: 10
    property string tooltip
    default property alias content: face.data
    readonly property bool active: enabled && action !== null && action !== undefined
    readonly property bool hovered: mouse.containsMouse

    // The television's focus on this target.
    function takeFocus() {
        stop.forceActiveFocus()
    }
    function run() {
        if (target.active)
            target.action.call(null)
    }

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    opacity: enabled ? 1 : 0.45

    Rectangle {
        anchors.fill: parent
        radius: target.radius
        color: "#ffffff"
        opacity: target.hovered && target.active ? 0.08 : 0
    }
    Item {
        id: face
        anchors.fill: parent
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: UiEnvironment.desktopUi
        enabled: target.active
        onClicked: target.run()
    }
    TvFocusable {
        id: stop
        anchors.fill: parent
        radius: target.radius
        visible: UiEnvironment.tvShell
        enabled: UiEnvironment.tvShell && target.active
        selectAction: UiEnvironment.tvShell ? function() { target.run() } : null
    }
    ToolTipText {
        text: target.tooltip
        shown: target.hovered && target.tooltip.length > 0
    }
}
