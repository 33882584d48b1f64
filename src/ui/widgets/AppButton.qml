import QtQuick
import Zelv.Ui

// The large call-to-action button: accent gradient, glow and hover lift. For pointer and
// keyboard; on the television shell it is a focus stop (TvFocusable) that select presses, with
// no hover; longAction, when given, is its context action (long select or the menu key).
Item {
    id: button

    property string label
    // The press action (a function); without one the button is disabled.
    property var action: null
    property string icon
    // "sm", "md" or "lg".
    property string size: "md"
    property bool expand: false
    property bool autofocus: false
    // A function; null means none.
    property var longAction: null
    signal focusChange(bool focused)

    readonly property bool effectiveEnabled: enabled && action !== null && action !== undefined
    readonly property bool desktop: UiEnvironment.desktopUi
    readonly property bool tv: UiEnvironment.tvShell
    // The item that holds the focus on the television shell.
    readonly property Item focusItem: tv ? stop : button
    readonly property bool hasFocus: stop.activeFocus || button.activeFocus
    property bool pressed: false
    readonly property bool hovered: desktop && hover.hovered
    property bool keyboardFocus: false
    readonly property bool lifted: hovered && effectiveEnabled && !pressed

    readonly property var metrics: size === "sm" ? { caption: 14.5, icon: 17.5, padH: 17, padV: 10 }
                                   : size === "lg" ? { caption: 17, icon: 20, padH: 27, padV: 16 }
                                   : { caption: 15.5, icon: 18.5, padH: 22, padV: 14 }
    readonly property color contentColor: effectiveEnabled ? "#ffffff" : AppTheme.faintText

    readonly property real iconExtra: icon.length > 0 ? iconText.implicitWidth + 9 : 0
    implicitWidth: Math.ceil(captionMetrics.advanceWidth) + 1 + iconExtra + 2 * metrics.padH
    TextMetrics {
        id: captionMetrics
        font: caption.font
        text: button.label
    }
    implicitHeight: Math.max(48, row.implicitHeight + 2 * metrics.padV)
    activeFocusOnTab: desktop && effectiveEnabled

    Accessible.role: Accessible.Button
    Accessible.name: label

    function takeFocus() { focusItem.forceActiveFocus() }

    function press() {
        // Through call(): qmllint cannot tell that a var holds a function.
        if (effectiveEnabled)
            action.call(null)
    }

    onActiveFocusChanged: keyboardFocus = activeFocus && desktop
    Keys.onPressed: (event) => {
        if (!desktop)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            press()
            event.accepted = true
        }
    }

    TvFocusable {
        id: stop
        anchors.fill: parent
        // Sized by the button; its content fills it, so a size from the content would loop.
        implicitWidth: 0
        implicitHeight: 0
        enabled: button.tv && button.effectiveEnabled
        radius: 11
        autofocus: button.autofocus && button.tv
        selectAction: function() { button.press() }
        longSelectAction: button.longAction
        onFocusChange: (focused) => button.focusChange(focused)

        BoxShadow {
            box: face
            visible: button.effectiveEnabled && !button.pressed
            color: "#bfe11d48"
            offsetY: 10
            blur: 26
            spread: -10
            radius: 11
        }

        Rectangle {
            id: face
            width: parent.width
            height: parent.height
            y: button.lifted ? -1 : 0
            radius: 11
            scale: button.pressed ? 0.97 : 1.0
            border.width: button.keyboardFocus ? 2 : 0
            border.color: AppTheme.text
            // Enabled: accent light to accent (lifted: highlight to accent light); disabled: flat.
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: !button.effectiveEnabled ? AppTheme.highSurface
                           : button.lifted ? AppTheme.accentHighlight : AppTheme.accentLight
                    Behavior on color { ColorAnimation { duration: AppTheme.motion(180) } }
                }
                GradientStop {
                    position: 1
                    color: !button.effectiveEnabled ? AppTheme.highSurface
                           : button.lifted ? AppTheme.accentLight : AppTheme.accent
                    Behavior on color { ColorAnimation { duration: AppTheme.motion(180) } }
                }
            }
            Behavior on y { NumberAnimation { duration: AppTheme.motion(180); easing.type: Easing.BezierSpline; easing.bezierCurve: AppTheme.standardBezier } }
            Behavior on scale { NumberAnimation { duration: AppTheme.motion(180); easing.type: Easing.BezierSpline; easing.bezierCurve: AppTheme.standardBezier } }

            // The sheen along the top edge.
            Rectangle {
                visible: button.effectiveEnabled
                x: 11
                width: parent.width - 22
                height: 1
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#00ffffff" }
                    GradientStop { position: 0.5; color: "#29ffffff" }
                    GradientStop { position: 1; color: "#00ffffff" }
                }
            }

            Row {
                id: row
                anchors.centerIn: parent
                spacing: 9
                Text {
                    id: iconText
                    visible: button.icon.length > 0
                    text: button.icon
                    color: button.contentColor
                    font.pixelSize: button.metrics.caption + 3
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: caption
                    text: button.label
                    color: button.contentColor
                    font: AppTheme.fontAt(AppTheme.TitleMedium, button.metrics.caption, 700, -0.15)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    width: Math.min(Math.ceil(captionMetrics.advanceWidth) + 1,
                                    Math.max(0, button.width - 2 * button.metrics.padH - button.iconExtra))
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        // On the television shell the focus stop takes the taps.
        enabled: !button.tv
        cursorShape: !button.desktop ? Qt.ArrowCursor : (button.effectiveEnabled ? Qt.PointingHandCursor : Qt.ForbiddenCursor)
        // Hover from the window's own tracking: an area made visible takes containsMouse from
        // the program's last known pointer position, which need not be where the pointer is.
        HoverHandler {
            id: hover
            enabled: button.desktop
        }
        onPressed: button.pressed = button.effectiveEnabled
        onReleased: button.pressed = false
        onCanceled: button.pressed = false
        onClicked: button.press()
    }
}
