import QtQuick
import QtTest
import Zelv.Ui
import Zelv.UiTest

// The shared elements on the television shell, each between two plain focus stops with a
// disabled copy of itself before the right one: Right reaches the element and draws the ring,
// Select runs its action once, a long select and the menu key run its context action where it
// has one (and never the plain action), and Right from it skips the disabled copy.
TestCase {
    id: testCase
    name: "TvElements"
    when: windowShown
    visible: true
    width: 1000
    height: 300

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    // Counters every scene shares.
    property int selects: 0
    property int longs: 0
    function select() { selects++ }
    function longSelect() { longs++ }

    component Frame: Row {
        id: frame
        // The element under test and its disabled copy come in through this.
        default property alias elements: holder.data
        spacing: 24
        y: 60
        x: 20
        TvFocusable { objectName: "start"; width: 60; height: 60 }
        Row { id: holder; spacing: 24 }
        TvFocusable { objectName: "end"; width: 60; height: 60 }
    }

    Component {
        id: appButton
        Frame {
            AppButton { objectName: "subject"; label: "Play"; icon: "▶"; action: testCase.select; longAction: testCase.longSelect }
            AppButton { objectName: "disabled"; label: "Play"; action: null }
        }
    }
    Component {
        id: actionButton
        Frame {
            AppActionButton { objectName: "subject"; label: "Continue"; action: testCase.select }
            AppActionButton { objectName: "disabled"; label: "Continue"; action: testCase.select; enabled: false }
        }
    }
    Component {
        id: iconButton
        Frame {
            AppIconButton { objectName: "subject"; glyph: "⌕"; tip: "Search"; onClicked: testCase.select(); longAction: testCase.longSelect }
            AppIconButton { objectName: "disabled"; glyph: "⌕"; enabled: false; onClicked: testCase.select() }
        }
    }
    Component {
        id: chips
        Frame {
            FilterChips {
                objectName: "subject"
                width: 220
                model: [{ label: "Movies", selected: true }]
                onChosen: testCase.select()
            }
            FilterChips {
                objectName: "disabled"
                enabled: false
                width: 220
                model: [{ label: "Series", selected: false }]
                onChosen: testCase.select()
            }
        }
    }
    Component {
        id: switchRow
        Frame {
            SettingsSwitchListTile { objectName: "subject"; width: 260; title: "Autoplay"; changeCallback: function(v) {}; immediateCallback: function(v) { testCase.select() } }
            SettingsSwitchListTile { objectName: "disabled"; width: 260; title: "Autoplay"; changeCallback: null }
        }
    }
    Component {
        id: checkRow
        Frame {
            CheckRow { objectName: "subject"; width: 220; title: "News"; onToggled: testCase.select() }
            CheckRow { objectName: "disabled"; width: 220; title: "Sport"; enabled: false; onToggled: testCase.select() }
        }
    }
    Component {
        id: navRow
        Frame {
            SettingsNavRow { objectName: "subject"; width: 260; title: "Playback"; action: testCase.select }
            SettingsNavRow { objectName: "disabled"; width: 260; title: "Playback"; action: testCase.select; enabled: false }
        }
    }
    Component {
        id: swatches
        Frame {
            SourceColorSwatchRow { objectName: "subject"; width: 40; onPicked: testCase.select() }
            SourceColorSwatchRow { objectName: "disabled"; width: 40; enabled: false; onPicked: testCase.select() }
        }
    }
    Component {
        id: segments
        Frame {
            TvSegmentBar { objectName: "subject"; width: 200; height: 48; labels: ["Films"]; onSelected: testCase.select() }
            TvSegmentBar { objectName: "disabled"; width: 200; height: 48; labels: ["Series"]; enabled: false; onSelected: testCase.select() }
        }
    }

    function init() {
        UiTest.setLayout("tv")
        selects = 0
        longs = 0
    }

    function cleanup() {
        UiTest.reset()
    }

    function focused() {
        return testCase.Window.activeFocusItem
    }

    function inside(item, ancestor) {
        for (let p = item; p; p = p.parent)
            if (p === ancestor)
                return true
        return false
    }

    // The focus stop that holds the focus (the item itself, or the stop around a field's editor).
    function focusStop() {
        for (let p = focused(); p; p = p.parent)
            if (p.tvFocusStop === true)
                return p
        return null
    }

    function test_element_data() {
        return [
            { tag: "call-to-action button", component: appButton, context: true },
            { tag: "action button", component: actionButton, context: false },
            { tag: "icon button", component: iconButton, context: true },
            { tag: "chip", component: chips, context: false },
            { tag: "switch row", component: switchRow, context: false },
            { tag: "check row", component: checkRow, context: false },
            { tag: "navigation row", component: navRow, context: false },
            { tag: "colour swatch", component: swatches, context: false },
            { tag: "segment", component: segments, context: false },
        ]
    }

    function test_element(data) {
        const scene = createTemporaryObject(data.component, testCase)
        waitForRendering(scene)
        const subject = findChild(scene, "subject")
        const start = findChild(scene, "start")
        start.forceActiveFocus()
        keyClick(Qt.Key_Right)
        verify(inside(focused(), subject), "Right reaches the element, focus on " + focused())
        const stop = focusStop()
        verify(stop !== null)
        UiTest.save(scene, "tv-element-" + data.tag.replace(/ /g, "-"))
        // The ring: white at the stop's left edge (grown by the 1.05 focus scale) once its 120 ms
        // animation has run.
        const edge = 1.5 - stop.width * 0.025
        tryVerify(function() { return UiTest.near(UiTest.probe(stop, edge, stop.height / 2), "#ffffff", 40) }, 5000,
                  "ring " + UiTest.probe(stop, edge, stop.height / 2))

        keyPress(Qt.Key_Return)
        keyRelease(Qt.Key_Return)
        compare(selects, 1, "select runs the action once")

        // A held select: the context action where there is one, and never a second plain action.
        keyPress(Qt.Key_Return)
        UiTest.advance(600)
        keyRelease(Qt.Key_Return)
        UiTest.advance(300)
        compare(longs, data.context ? 1 : 0, "long select")
        compare(selects, data.context ? 1 : 2, "the plain action after a long select")

        keyClick(Qt.Key_Menu)
        compare(longs, data.context ? 2 : 0, "menu key")

        // The disabled copy is skipped: Right goes on to the last stop.
        keyClick(Qt.Key_Right)
        verify(findChild(scene, "end").activeFocus, "disabled skipped, focus on " + focused())
        compare(selects, data.context ? 1 : 2)
    }

    // A text field takes the focus with its keyboard deferred: arrows move on, only select edits.
    Component {
        id: fields
        Frame {
            IptvSearchBar { objectName: "subject"; width: 240; hint: "Search" }
            ZelvTextField { objectName: "other"; width: 240; label: "Name" }
        }
    }

    function test_textFieldsEditOnlyOnSelect_data() {
        return [
            { tag: "search bar", name: "subject" },
            { tag: "form field", name: "other" },
        ]
    }

    function test_textFieldsEditOnlyOnSelect(data) {
        const scene = createTemporaryObject(fields, testCase)
        waitForRendering(scene)
        const start = findChild(scene, "start")
        start.forceActiveFocus()
        keyClick(Qt.Key_Right)
        if (data.name === "other")
            keyClick(Qt.Key_Right)
        const field = findChild(scene, data.name)
        verify(inside(focused(), field), "focus on " + focused())
        verify(focused().readOnly, "merely focused: no keyboard")
        keyClick(Qt.Key_A)
        compare(focused().text, "")
        keyClick(Qt.Key_Return)
        verify(!focused().readOnly, "select edits")
        keyClick(Qt.Key_A)
        compare(focused().text, "a")
        // Back ends the editing; the arrows move on again.
        keyClick(Qt.Key_Escape)
        verify(focused().readOnly)
        keyClick(Qt.Key_Left)
        verify(!inside(focused(), field), "Left moved on")
    }
}
