import QtQuick
import QtTest
import Zelv.Ui
import Zelv.UiTest

TestCase {
    id: testCase
    name: "TextFields"
    when: windowShown
    visible: true
    width: 900
    height: 400

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    Component {
        id: formScene
        Row {
            property alias field: f
            property alias before: a
            property alias after: b
            spacing: 20
            y: 40
            TvFocusable { id: a; width: 80; height: 52 }
            ZelvTextField { id: f; label: "Server"; hint: "http://" }
            TvFocusable { id: b; width: 80; height: 52 }
        }
    }

    function cleanup() {
        UiTest.reset()
    }

    function test_layouts_data() {
        return [{ tag: "desktop" }, { tag: "phone" }, { tag: "tv" }]
    }
    function test_layouts(data) {
        UiTest.setLayout(data.tag)
        const scene = createTemporaryObject(formScene, testCase)
        scene.field.forceActiveFocus()
        waitForRendering(scene)
        // Focused: the border turns accent.
        verify(UiTest.near(UiTest.probe(scene.field, 0, scene.field.height / 2), "#e11d48", 40),
               UiTest.probe(scene.field, 0, scene.field.height / 2))
        verify(UiTest.near(UiTest.probe(scene.field, 8, scene.field.height - 8), "#1c1f28"))
        UiTest.snapshot(scene.field, "text-field-focused-" + data.tag)
        keyClick(Qt.Key_A)
        compare(scene.field.text, data.tag === "tv" ? "" : "a")
    }

    function test_televisionDefersTheKeyboard() {
        UiTest.setLayout("tv")
        const scene = createTemporaryObject(formScene, testCase)
        scene.field.forceActiveFocus()
        verify(scene.field.input.readOnly)
        keyClick(Qt.Key_Right)
        verify(scene.after.activeFocus)
        scene.field.forceActiveFocus()
        keyClick(Qt.Key_Left)
        verify(scene.before.activeFocus)
        scene.field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        verify(scene.field.editing)
        verify(!scene.field.input.readOnly)
        keyClick(Qt.Key_B)
        compare(scene.field.text, "b")
        keyClick(Qt.Key_Left) // editing: the cursor moves, focus stays
        verify(scene.field.activeFocus)
        keyClick(Qt.Key_Escape)
        verify(!scene.field.editing)
        verify(scene.field.input.readOnly)
    }

    function test_leavingWhileEditingEnds() {
        UiTest.setLayout("tv")
        const scene = createTemporaryObject(formScene, testCase)
        scene.field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        verify(scene.field.editing)
        scene.after.forceActiveFocus()
        verify(!scene.field.editing)
    }

    Component {
        id: plainField
        PlainTextField { y: 200; label: "Password" }
    }
    Component {
        id: multiField
        ZelvTextField { y: 200; maxLines: 3 }
    }

    function test_keyboardHints() {
        const plain = createTemporaryObject(plainField, testCase, { keyboardHints: Qt.ImhUrlCharactersOnly })
        const hints = plain.input.inputMethodHints
        verify(hints & Qt.ImhNoAutoUppercase)
        verify(hints & Qt.ImhNoPredictiveText)
        verify(hints & Qt.ImhUrlCharactersOnly)
        const multi = createTemporaryObject(multiField, testCase)
        verify(multi.input.inputMethodHints & Qt.ImhMultiLine)
        verify(!(multi.input.inputMethodHints & Qt.ImhNoPredictiveText))
    }

    function test_obscuredShowsBullets() {
        const f = createTemporaryObject(plainField, testCase, { obscured: true })
        f.forceActiveFocus()
        keyClick(Qt.Key_X)
        keyClick(Qt.Key_Y)
        compare(f.text, "xy")
        compare(f.input.displayText, "\u2022\u2022")
        UiTest.save(f, "text-field-obscured")
    }

    Component {
        id: multiScene
        Row {
            property alias field: f
            property alias before: a
            spacing: 20
            y: 40
            TvFocusable { id: a; width: 80; height: 52 }
            ZelvTextField { id: f; maxLines: 3 }
        }
    }

    function test_multiLineEditsOnATextEdit() {
        const scene = createTemporaryObject(multiScene, testCase)
        const f = scene.field
        // A text editor of plain text, not a wrapping one-line input.
        verify(f.input.lineCount !== undefined)
        compare(f.input.textFormat, TextEdit.PlainText)
        f.forceActiveFocus()
        const oneLine = f.height
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Return) // a new line, not a submission
        keyClick(Qt.Key_B)
        compare(f.text, "a\nb")
        verify(f.height > oneLine)
        const twoLines = f.height
        for (let i = 0; i < 4; ++i) {
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_C)
        }
        // It grows to three lines and then scrolls, the cursor's line in sight.
        verify(f.height > twoLines)
        const threeLines = f.height
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_D)
        compare(f.height, threeLines)
        const scroller = f.input.parent.parent
        verify(scroller.contentY > 0)
        // Markup stays text.
        f.text = "<b>x</b>"
        compare(f.input.text, "<b>x</b>")
        compare(f.input.length, 8)
        UiTest.save(f, "text-field-multi-line")
    }

    function test_multiLineDefersTheKeyboardOnTelevision() {
        UiTest.setLayout("tv")
        const scene = createTemporaryObject(multiScene, testCase)
        const f = scene.field
        f.forceActiveFocus()
        verify(f.input.readOnly)
        keyClick(Qt.Key_B) // read-only: nothing typed
        compare(f.text, "")
        keyClick(Qt.Key_Left)
        verify(scene.before.activeFocus)
        f.forceActiveFocus()
        keyClick(Qt.Key_Return) // select begins editing, no new line
        verify(f.editing)
        verify(!f.input.readOnly)
        compare(f.text, "")
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_B)
        compare(f.text, "a\nb")
        keyClick(Qt.Key_Left) // editing: the cursor moves, focus stays
        verify(f.activeFocus)
        keyClick(Qt.Key_Escape)
        verify(!f.editing)
        verify(f.input.readOnly)
        scene.before.forceActiveFocus()
        f.forceActiveFocus()
        verify(f.input.readOnly)
    }

    function test_obscuredFieldStaysOneLine() {
        const f = createTemporaryObject(multiField, testCase, { obscured: true })
        verify(!f.multiLine)
        compare(f.input.echoMode, TextInput.Password)
    }
}
