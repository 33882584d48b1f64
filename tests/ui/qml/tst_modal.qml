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

    function test_sheetOnTelevision() {
        UiTest.setLayout("tv")
        const m = createTemporaryObject(modalHost, testCase)
        m.open(tallContent)
        compare(m.frame, AppModalHost.Sheet)
        waitForRendering(m)
        compare(m.frameItem.width, 640)
        compare(m.frameItem.x, (testCase.width - 640) / 2)
        compare(m.frameItem.height, 900)
        compare(m.frameItem.y + m.frameItem.height, testCase.height)
        const handle = findChild(m.contentItem, "handle")
        verify(handle.showsBar)
        compare(handle.height, 20)
        UiTest.snapshot(m, "modal-sheet-tv")
    }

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
