import QtQuick
import QtTest
import Zelv.Ui
import Zelv.UiTest

TestCase {
    id: testCase
    name: "Modal"
    when: windowShown
    visible: true
    width: 1200
    height: 1000

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    Component {
        id: tallContent
        Rectangle {
            implicitWidth: 400
            implicitHeight: 2000
            color: "#334455"
            AppModalDragHandle { objectName: "handle"; marginTop: 10; marginBottom: 6; anchors.horizontalCenter: parent.horizontalCenter }
        }
    }
    Component {
        id: shortContent
        Rectangle { implicitWidth: 900; implicitHeight: 200; color: "#334455" }
    }
    Component {
        id: modalHost
        AppModal {}
    }

    function init() {
        UiTest.setScreen(1200, 1000)
    }
    function cleanup() {
        UiTest.reset()
        AppMessenger.clearNow()
    }

    function test_dialogOnDesktopAndPhone_data() {
        return [{ tag: "desktop", layout: "desktop" }, { tag: "phone", layout: "phone" }]
    }
    function test_dialogOnDesktopAndPhone(data) {
        UiTest.setLayout(data.layout)
        const m = createTemporaryObject(modalHost, testCase)
        m.open(tallContent)
        compare(m.frame, AppModalHost.Dialog)
        waitForRendering(m)
        // 0.9 of the 1000-high screen, and no higher.
        compare(m.frameItem.height, 900)
        compare(m.frameItem.width, 400)
        compare(m.frameItem.x, (testCase.width - 400) / 2)
        // No bar: the handle with a top margin is an 8-high gap.
        const handle = findChild(m.contentItem, "handle")
        verify(!handle.showsBar)
        compare(handle.height, 8)
        verify(UiTest.near(UiTest.probe(m.frameItem, 200, 450), "#334455"))
        UiTest.snapshot(m, "modal-dialog-" + data.layout)
    }

    function test_dialogWidthLimits() {
        const m = createTemporaryObject(modalHost, testCase)
        m.open(shortContent)
        compare(m.frameItem.width, 560)
        compare(m.frameItem.height, 200)
    }

    function test_sheetOnTelevision_data() {
        // Not scroll-controlled, the toolkit's 9/16 cap is below the 0.9 limit.
        return [{ tag: "scroll-controlled", scrollControlled: true, height: 900 },
                { tag: "fixed", scrollControlled: false, height: 562.5 }]
    }
    function test_sheetOnTelevision(data) {
        UiTest.setLayout("tv")
        const m = createTemporaryObject(modalHost, testCase)
        m.open(tallContent, { isScrollControlled: data.scrollControlled })
        compare(m.frame, AppModalHost.Sheet)
        waitForRendering(m)
        compare(m.frameItem.width, 640)
        compare(m.frameItem.x, (testCase.width - 640) / 2)
        compare(m.frameItem.height, data.height)
        compare(m.contentMaxHeight, data.height)
        compare(m.frameItem.y + m.frameItem.height, testCase.height)
        const handle = findChild(m.contentItem, "handle")
        verify(handle.showsBar)
        compare(handle.height, 20)
        UiTest.snapshot(m, "modal-sheet-tv-" + data.tag)
    }

    function test_sheetDragHandle_data() {
        return [{ tag: "tv", layout: "tv", bar: true }, { tag: "desktop", layout: "desktop", bar: false }]
    }
    function test_sheetDragHandle(data) {
        UiTest.setLayout(data.layout)
        const m = createTemporaryObject(modalHost, testCase)
        m.open(shortContent, { showDragHandle: true })
        const handle = findChild(m, "sheetHandle")
        if (!data.bar) {
            // The dialog never shows the frame's handle.
            compare(m.frame, AppModalHost.Dialog)
            verify(!handle.visible)
            compare(m.frameItem.height, 200)
            return
        }
        waitForRendering(m)
        verify(handle.visible)
        compare(handle.height, 48)
        // The content sits below the handle, and the whole stays within the limit.
        compare(m.frameItem.height, 248)
        compare(m.contentItem.mapToItem(m.frameItem, 0, 0).y, 48)
        verify(UiTest.near(UiTest.probe(m.frameItem, m.frameItem.width / 2, 23), "#2a2f3a"))
        verify(UiTest.near(UiTest.probe(m.frameItem, m.frameItem.width / 2, 100), "#334455"))
    }

    function dragSheet(m, steps, startY) {
        // steps: [dy, ms to advance before the move]
        const x = m.frameItem.x + 20
        let y = m.frameItem.y + (startY !== undefined ? startY : 30)
        mousePress(m, x, y)
        for (let i = 0; i < steps.length; ++i) {
            UiTest.advance(steps[i][1])
            y += steps[i][0]
            mouseMove(m, x, y, -1, Qt.LeftButton)
        }
        const offsetBeforeRelease = m.frameItem.y
        mouseRelease(m, x, y)
        return offsetBeforeRelease
    }

    function test_sheetDragToDismiss_data() {
        return [
            { tag: "past half", enableDrag: true, steps: [[200, 0], [200, 0], [200, 0]], closes: true },
            { tag: "short and slow", enableDrag: true, steps: [[20, 200], [20, 200]], closes: false },
            { tag: "short fling", enableDrag: true, steps: [[10, 0], [30, 20]], closes: true },
            { tag: "drag off", enableDrag: false, steps: [[200, 0], [200, 0], [200, 0]], closes: false },
        ]
    }
    function test_sheetDragToDismiss(data) {
        UiTest.setLayout("tv")
        const m = createTemporaryObject(modalHost, testCase)
        let answers = []
        m.closed.connect(function(v) { answers.push(v) })
        m.open(tallContent, { enableDrag: data.enableDrag, isDismissible: false, isScrollControlled: true })
        const rest = m.frameItem.y
        const during = dragSheet(m, data.steps)
        if (data.enableDrag)
            verify(during > rest) // the sheet followed the pointer down
        else
            compare(during, rest)
        compare(m.isOpen, !data.closes)
        if (data.closes) {
            compare(answers, [undefined])
        } else {
            compare(answers.length, 0)
            compare(m.frameItem.y, rest) // back in place
            // Neither taps outside nor drags: only the back key closes it.
            keyClick(Qt.Key_Escape)
            verify(!m.isOpen)
        }
    }

    Component {
        id: scrollingContent
        Flickable {
            objectName: "list"
            implicitWidth: 400
            implicitHeight: 600
            contentHeight: 3000
            Rectangle { width: parent.width; height: 3000; color: "#334455" }
            AppModalDragHandle { objectName: "handle"; marginTop: 10; marginBottom: 16; barWidth: 40; width: parent.width }
        }
    }

    function test_handleDragsASheetOverScrollingContent() {
        UiTest.setLayout("tv")
        const m = createTemporaryObject(modalHost, testCase)
        m.open(scrollingContent, { isScrollControlled: true })
        const list = m.contentItem
        const rest = m.frameItem.y
        // The body scrolls the content and leaves the sheet where it is.
        mouseDrag(m, m.frameItem.x + 200, rest + 400, 0, -150, Qt.LeftButton, Qt.NoModifier, -1)
        compare(m.frameItem.y, rest)
        verify(list.contentY > 0)
        verify(m.isOpen)
        list.cancelFlick()
        list.contentY = 0
        // The handle moves the sheet; past half its height it goes.
        const during = dragSheet(m, [[150, 0], [150, 0], [150, 0]], 15)
        verify(during > rest)
        verify(!m.isOpen)
    }

    Component {
        id: nestedScene
        Item {
            anchors.fill: parent
            property alias area: area
            property alias view: view
            property alias rootModal: rootModal
            property alias areaModal: areaModal
            // A page area with its own stack and host, beside a rail.
            Item {
                id: area
                x: 200
                width: parent.width - 200
                height: parent.height
                Item { Item { id: view } }
                AppModal { id: areaModal }
            }
            AppModal { id: rootModal; rootHost: true }
        }
    }

    function test_useRootNavigator_data() {
        return [{ tag: "nearest", useRoot: false }, { tag: "root", useRoot: true }]
    }
    function test_useRootNavigator(data) {
        const scene = createTemporaryObject(nestedScene, testCase)
        let results = []
        const host = AppModals.showAppModal(scene.view, shortContent, {
            useRootNavigator: data.useRoot, isDismissible: false, onResult: function(v) { results.push(v) } })
        const expected = data.useRoot ? scene.rootModal : scene.areaModal
        const other = data.useRoot ? scene.areaModal : scene.rootModal
        compare(host, expected)
        verify(expected.isOpen)
        verify(!other.isOpen)
        // The nearest host covers only its own area.
        compare(expected.width, data.useRoot ? testCase.width : testCase.width - 200)
        // The options reach the host, the result reaches the caller.
        verify(!expected.isDismissible)
        expected.close("done")
        compare(results, ["done"])
        // Nothing placed: nothing opens.
        compare(AppModals.showAppModal(outsideItem, shortContent, {}), null)
    }
    Item { id: outsideItem }

    function test_dismissalAnswersNothing() {
        const m = createTemporaryObject(modalHost, testCase)
        let answers = []
        m.closed.connect(function(v) { answers.push(v) })
        m.open(shortContent, { isDismissible: false })
        mouseClick(m, 10, 10)
        verify(m.isOpen)
        m.close(true)
        compare(answers, [true])
        m.open(shortContent)
        mouseClick(m, 10, 10)
        verify(!m.isOpen)
        compare(answers.length, 2)
        compare(answers[1], undefined)
        // The back key dismisses even a modal that taps outside cannot.
        m.open(shortContent, { isDismissible: false })
        keyClick(Qt.Key_Escape)
        verify(!m.isOpen)
        compare(answers.length, 3)
        compare(answers[2], undefined)
    }

    Component {
        id: focusable
        Item { width: 40; height: 40; activeFocusOnTab: true }
    }
    // Closing gives the focus back to the opener; when the opener went away meanwhile (a row
    // rebuilt under the modal), to the fallback, so the keys reach the screens again.
    function test_closingGivesTheFocusBack() {
        const page = createTemporaryObject(focusable, testCase)
        const opener = createTemporaryObject(focusable, testCase)
        const m = createTemporaryObject(modalHost, testCase, { focusFallback: page })
        opener.forceActiveFocus()
        m.open(shortContent)
        verify(m.activeFocus)
        m.close(undefined)
        verify(opener.activeFocus)

        m.open(shortContent)
        opener.visible = false
        m.close(undefined)
        verify(page.activeFocus)
        // A closed modal lets Back go on.
        verify(!m.activeFocus)
    }

    function test_eachCallerHearsItsOwnResultOnce() {
        const m = createTemporaryObject(modalHost, testCase)
        let first = []
        let second = []
        m.open(shortContent, { onResult: function(v) { first.push(v) } })
        // Other content replaces it: the first caller hears a dismissal.
        m.open(shortContent, { onResult: function(v) { second.push(v) } })
        compare(first, [undefined])
        m.close("picked")
        compare(second, ["picked"])
        // A later modal without a callback reaches neither.
        m.open(shortContent)
        m.close(3)
        compare(first, [undefined])
        compare(second, ["picked"])
    }

    Component {
        id: barScene
        Item {
            anchors.fill: parent
            AppMessageBar { id: bar }
            property alias bar: bar
        }
    }

    function test_threeMessagesShowTheFirstThenTheThird() {
        const scene = createTemporaryObject(barScene, testCase)
        const text = findChild(scene, "messageText")
        let seen = []
        AppMessenger.shown.connect(function() { seen.push(AppMessenger.text) })
        AppMessenger.showMessage("first")
        AppMessenger.showMessage("second")
        AppMessenger.showMessage("third")
        compare(text.text, "first")
        verify(scene.bar.visible)
        UiTest.advance(AppMessenger.exitMs)
        compare(text.text, "third")
        compare(seen, ["first", "third"])
        waitForRendering(scene)
        const box = findChild(scene, "messageBox")
        tryVerify(function() { return UiTest.near(UiTest.probe(box, 8, box.height / 2), "#1c1f28") }, 5000)
        UiTest.snapshot(box, "message-bar")
        UiTest.advance(4000 + AppMessenger.exitMs)
        verify(!scene.bar.visible)
    }
}
