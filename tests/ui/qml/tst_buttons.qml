import QtQuick
import QtTest
import Zelv.Ui
import Zelv.UiTest

TestCase {
    id: testCase
    name: "Buttons"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    Component {
        id: actionButton
        AppActionButton {
            property int presses: 0
            x: 40
            y: 40
            label: "Continue"
            action: function() { presses++ }
        }
    }
    Component {
        id: bigButton
        AppButton {
            property int presses: 0
            x: 40
            y: 40
            label: "Play"
            icon: "\u25B6"
            action: function() { presses++ }
        }
    }

    Component {
        id: railItem
        DesktopRailItem {
            x: 40
            y: 40
            width: 200
            icon: "\u2302"
            selectedIcon: "\u2302"
            label: "Home"
            expanded: true
        }
    }

    function init() {
        // The pointer stays where the last test left it: park it off every button.
        mouseMove(testCase, testCase.width - 1, testCase.height - 1)
    }

    function cleanup() {
        UiTest.reset()
    }

    function centre(item) {
        return UiTest.probe(item, item.width / 2, 3)
    }

    // Colour probes at the top-left of the face (inside the 11 radius).
    function faceColour(item) {
        return UiTest.probe(item, 14, item.height / 2)
    }

    function test_standardFaces_data() {
        return [
            { tag: "filled", variant: "filled", enabled: true, colour: "#e11d48" },
            { tag: "filled disabled", variant: "filled", enabled: false, colour: "#232734" },
            { tag: "outlined", variant: "outlined", enabled: true, colour: "#1c1f28" },
            { tag: "outlined disabled keeps its look", variant: "outlined", enabled: false, colour: "#1c1f28" },
            { tag: "text", variant: "text", enabled: true, colour: "#0b0c0f" },
            { tag: "text disabled", variant: "text", enabled: false, colour: "#0b0c0f" },
        ]
    }

    function test_standardFaces(data) {
        for (const layout of ["desktop", "phone"]) {
            UiTest.setLayout(layout)
            const b = createTemporaryObject(actionButton, testCase, { variant: data.variant, enabled: data.enabled })
            waitForRendering(b)
            UiTest.snapshot(b, "action-" + layout + "-" + data.tag.replace(/ /g, "-"))
            verify(UiTest.near(faceColour(b), data.colour), layout + ": " + faceColour(b) + " " + b.width + "x" + b.height)
            mouseClick(b)
            compare(b.presses, data.enabled ? 1 : 0)
            mouseMove(testCase, testCase.width - 1, testCase.height - 1)
            b.destroy()
            wait(0)
        }
    }

    function test_pressedAndHoveredShowsThePressedOverlay() {
        const b = createTemporaryObject(actionButton, testCase)
        waitForRendering(b)
        mouseMove(b, 30, b.height / 2)
        tryVerify(function() { return UiTest.near(faceColour(b), "#e32e56", 4) }, 5000, "hovered 8 %: " + faceColour(b))
        mousePress(b, 30, b.height / 2)
        tryVerify(function() { return UiTest.near(faceColour(b), "#e5385e", 4) }, 5000, "pressed 12 %: " + faceColour(b))
        UiTest.save(b, "action-pressed-hovered")
        mouseRelease(b, 30, b.height / 2)
        compare(b.presses, 1)
    }

    function test_tvFaces_data() {
        return [
            { tag: "filled", variant: "filled", enabled: true, loading: false, colour: "#e11d48" },
            { tag: "filled disabled", variant: "filled", enabled: false, loading: false, colour: "#561223" },
            { tag: "filled loading", variant: "filled", enabled: true, loading: true, colour: "#561223" },
            { tag: "outlined", variant: "outlined", enabled: true, loading: false, colour: "#1c1f28" },
            { tag: "text", variant: "text", enabled: true, loading: false, colour: "#232427" },
        ]
    }

    function test_tvFaces(data) {
        UiTest.setLayout("tv")
        const b = createTemporaryObject(actionButton, testCase,
                                        { variant: data.variant, enabled: data.enabled, loading: data.loading })
        waitForRendering(b)
        verify(UiTest.near(faceColour(b), data.colour, 10), faceColour(b))
        UiTest.snapshot(b, "action-tv-" + data.tag.replace(/ /g, "-"))
        b.face.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(b.presses, data.enabled && !data.loading ? 1 : 0)
    }

    function test_enabledWithoutActionIsDisabled() {
        const b = createTemporaryObject(actionButton, testCase, { action: null })
        verify(!b.effectiveEnabled)
        waitForRendering(b)
        verify(UiTest.near(faceColour(b), "#232734"))
    }

    function test_longCaptionWrapsOnTheStandardFaceAndCutsOnTelevision() {
        const longText = "A caption far too long for the button that holds it"
        const b = createTemporaryObject(actionButton, testCase, { label: longText, width: 200 })
        waitForRendering(b)
        const standardCaption = findChild(b, "caption")
        verify(standardCaption.lineCount > 1)
        UiTest.save(b, "action-wrap")
        UiTest.setLayout("tv")
        const t = createTemporaryObject(actionButton, testCase, { label: longText, width: 200, y: 200 })
        waitForRendering(t)
        const tvCaption = findChild(t, "caption")
        compare(tvCaption.lineCount, 1)
        verify(tvCaption.truncated)
        UiTest.save(t, "action-tv-ellipsis")
    }

    function test_appButtonStates() {
        const b = createTemporaryObject(bigButton, testCase)
        waitForRendering(b)
        // Enabled: the gradient runs from accent light at the top to accent at the bottom.
        verify(UiTest.near(UiTest.probe(b, b.width / 2, 2), "#f33d5d", 12), UiTest.probe(b, b.width / 2, 2))
        verify(UiTest.near(UiTest.probe(b, b.width / 2, b.height - 2), "#e11e49", 12))
        UiTest.snapshot(b, "app-button-rest")
        mouseMove(b, b.width / 2, b.height / 2)
        tryCompare(b, "lifted", true)
        tryVerify(function() { return UiTest.near(UiTest.probe(b, b.width / 2, 2), "#fa5a72", 12) }, 5000)
        mousePress(b, b.width / 2, b.height / 2)
        compare(b.lifted, false)
        mouseRelease(b, b.width / 2, b.height / 2)
        compare(b.presses, 1)
        const d = createTemporaryObject(bigButton, testCase, { action: null, y: 200 })
        waitForRendering(d)
        verify(UiTest.near(UiTest.probe(d, d.width / 2, d.height / 2 - 8), "#232734"))
        UiTest.snapshot(d, "app-button-disabled")
        mouseClick(d)
        compare(d.presses, 0)
    }

    function test_appButtonMotionOffIsInstant() {
        UiTest.setReduceMotion(true)
        const b = createTemporaryObject(bigButton, testCase)
        waitForRendering(b)
        mouseMove(b, b.width / 2, b.height / 2)
        compare(b.lifted, true)
        verify(UiTest.near(UiTest.probe(b, b.width / 2, 1), "#fb5c74", 16), UiTest.probe(b, b.width / 2, 1))
    }

    function test_appButtonCaptionEllipsis() {
        const b = createTemporaryObject(bigButton, testCase, { label: "Resume from where you left off last night", width: 180 })
        waitForRendering(b)
        UiTest.save(b, "app-button-ellipsis")
        verify(b.implicitWidth > 180)
    }

    // On the television the button's focus stop takes the focus and select presses it; the
    // pointer's keyboard focus is the desktop's only.
    function test_appButtonFocusOnTelevision() {
        UiTest.setLayout("tv")
        const b = createTemporaryObject(bigButton, testCase)
        verify(!b.activeFocusOnTab)
        verify(b.focusItem.tvFocusStop)
        b.takeFocus()
        verify(b.hasFocus)
        keyClick(Qt.Key_Return)
        compare(b.presses, 1)
        UiTest.setLayout("desktop")
        verify(b.activeFocusOnTab)
        verify(!b.focusItem.tvFocusStop)
    }

    // Hover is the window's: the pointer left the window unseen and came back elsewhere without
    // a move, so the program's last known position is still over the button; shown again there,
    // it shows no hover. Under the pointer once more it does, and lets it go as the pointer
    // moves off.
    function test_hoverAfterThePointerLeftUnseen_data() {
        return [
            { tag: "action button", component: actionButton, cursor: Qt.ArrowCursor,
              hovered: function(b) { return b.face.hovered } },
            { tag: "call-to-action button", component: bigButton, cursor: Qt.PointingHandCursor,
              hovered: function(b) { return b.lifted } },
            { tag: "rail entry", component: railItem, cursor: Qt.PointingHandCursor,
              hovered: function(b) { return b.hovered } },
        ]
    }

    function test_hoverAfterThePointerLeftUnseen(data) {
        const b = createTemporaryObject(data.component, testCase)
        waitForRendering(b)
        UiTest.pointerTo(b, b.width / 2, b.height / 2)
        tryVerify(function() { return data.hovered(b) }, 5000, "hovered under the pointer")
        compare(UiTest.windowCursor(b), data.cursor)
        UiTest.pointerLeaves(b)
        tryVerify(function() { return !data.hovered(b) }, 5000, "the pointer left")
        UiTest.pointerEnters(testCase, testCase.width - 1, testCase.height - 1)
        b.visible = false
        waitForRendering(testCase)
        b.visible = true
        waitForRendering(b)
        verify(!data.hovered(b), "shown again with the pointer away")
        UiTest.pointerTo(b, b.width / 2 + 1, b.height / 2)
        tryVerify(function() { return data.hovered(b) }, 5000, "the pointer back over it")
        UiTest.pointerTo(testCase, testCase.width - 1, testCase.height - 1)
        tryVerify(function() { return !data.hovered(b) }, 5000, "the pointer moved off")
    }
}
