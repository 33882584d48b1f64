import QtQuick
import Zelv.Ui

// One focus stop of the television shell: select, long select (held 500 ms, the menu key or a
// long press) and menu keys through TvSelectActivation, arrows through FocusNavigator, the
// focus ring, the 1.05 focus scale, and the poster lift (a copy at 1.12 in a window layer).
Item {
    id: root

    // Functions; null means none. Without longSelectAction select runs on key-down.
    property var selectAction: null
    property var longSelectAction: null
    property real radius: 10
    property real padding: 0
    property bool headerAction: false
    property bool lift: false
    property bool autofocus: false
    // Called with -1 or 1 for left and right instead of moving focus (a slider steps its value).
    property var stepAction: null
    // Told of every focus change.
    signal focusChange(bool focused)

    default property alias content: inner.data
    readonly property bool focused: activeFocus
    // Where the decorated content sits (this element, or the window layer while lifted).
    readonly property Item decoratedParent: box.parent
    readonly property real liftScale: box.scale
    property bool lifted: false

    // Read by FocusNavigator.
    readonly property bool tvFocusStop: enabled
    readonly property bool tvHeaderAction: headerAction

    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding
    activeFocusOnTab: enabled

    function activate() {
        return activation.activateFromOutside()
    }

    TvSelectActivation {
        id: activation
        enabled: root.enabled
        hasSelectAction: root.selectAction !== null && root.selectAction !== undefined
        hasLongAction: root.longSelectAction !== null && root.longSelectAction !== undefined
        // Through call(): qmllint cannot tell that a var holds a function.
        onActivated: root.selectAction.call(null)
        onLongActivated: root.longSelectAction.call(null)
    }

    Keys.onPressed: (event) => {
        const direction = FocusNavigator.directionOfKey(event.key)
        if (direction >= 0) {
            const horizontal = direction === FocusNavigator.Left || direction === FocusNavigator.Right
            if (horizontal && root.stepAction !== null && root.stepAction !== undefined) {
                if (root.enabled)
                    root.stepAction.call(null, direction === FocusNavigator.Right ? 1 : -1)
                event.accepted = root.enabled
                return
            }
            event.accepted = root.enabled && FocusNavigator.move(root, direction)
            return
        }
        event.accepted = activation.keyEvent(event.key, event.isAutoRepeat ? TvSelectActivation.Repeat
                                                                            : TvSelectActivation.Down)
    }
    Keys.onReleased: (event) => {
        if (event.isAutoRepeat) {
            event.accepted = TvKeys.isSelect(event.key) || TvKeys.isMenu(event.key)
            return
        }
        event.accepted = activation.keyEvent(event.key, TvSelectActivation.Up)
    }

    onActiveFocusChanged: {
        if (!activeFocus)
            activation.focusLost()
        updateLift()
        root.focusChange(activeFocus)
    }
    // Autofocus takes focus only while nothing in the window holds it yet.
    Component.onCompleted: {
        const holder = root.Window.activeFocusItem
        if (autofocus && enabled && (!holder || holder === root.Window.contentItem))
            forceActiveFocus()
    }

    TapHandler {
        enabled: root.enabled
        onTapped: activation.tap()
        onLongPressed: activation.longPress()
    }

    function updateLift() {
        const want = lift && activeFocus && !UiEnvironment.reduceMotion && root.Window.window !== null
        if (want === lifted)
            return
        if (want) {
            box.width = root.width
            box.height = root.height
            box.parent = root.Window.contentItem
            lifted = true
            followLift()
            box.scale = 1.12
        } else {
            lifted = false
            box.scale = 1.0
            box.parent = root
            box.x = 0
            box.y = 0
        }
    }
    function followLift() {
        if (!lifted)
            return
        const p = root.mapToItem(box.parent, 0, 0)
        box.x = p.x
        box.y = p.y
    }
    Connections {
        target: root.lifted ? root.Window.window : null
        function onAfterAnimating() { root.followLift() }
    }

    // The decorated content: ring, shadows and scale. Lifted, it sits in the window's layer.
    Item {
        id: box
        width: root.width
        height: root.height
        z: root.lifted ? 1000 : 0
        scale: root.lift ? 1.0 : (root.activeFocus ? 1.05 : 1.0)
        Behavior on scale {
            NumberAnimation {
                duration: root.lift ? AppTheme.motion(240) : 120
                easing.type: Easing.BezierSpline
                easing.bezierCurve: AppTheme.standardBezier
            }
        }

        // Shadows and halo exist only while focused, so a long grid builds its tiles cheaply.
        Loader {
            anchors.fill: parent
            z: -1
            active: root.activeFocus
            sourceComponent: root.lift ? liftShadow : ringShadow
        }
        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: root.padding
            clip: false
        }
        Rectangle {
            id: ring
            anchors.fill: parent
            radius: root.radius
            color: "transparent"
            border.width: 3.5
            border.color: root.activeFocus ? "#ffffff" : "#00ffffff"
            Behavior on border.color {
                ColorAnimation {
                    duration: 120
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: AppTheme.standardBezier
                }
            }
        }
    }

    Component {
        id: liftShadow
        Item {
            BoxShadow {
                color: "#99000000"
                offsetY: 8
                blur: 22
                spread: -12
                radius: root.radius
            }
        }
    }
    Component {
        id: ringShadow
        Item {
            // Around the element only: its content may be see-through (a row, or a stop laid
            // over a pointer element), and a glow under it would wash it out.
            BoxShadow {
                color: "#a0e11d48"
                blur: 22
                spread: 2
                radius: root.radius
                outsideOnly: true
            }
            Rectangle {
                // The 1.5-pixel white halo just outside the ring.
                anchors.fill: parent
                anchors.margins: -1.5
                radius: root.radius + 1.5
                color: "transparent"
                border.width: 1.5
                border.color: "#66ffffff"
            }
        }
    }
}
