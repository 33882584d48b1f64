import QtQuick
import QtTest
import Zelv.Ui
import Zelv.UiTest

TestCase {
    id: testCase
    name: "TvFocus"
    when: windowShown
    visible: true
    width: 800
    height: 600

    // A shelf: its title with the header link at the far right, then a 3×4 grid of tiles.
    Component {
        id: shelfScene
        Column {
            id: shelf
            property alias header: headerLink
            property var selects: []
            spacing: 20
            Item {
                width: 540
                height: 30
                Text { text: "Shelf"; color: "white" }
                TvFocusable {
                    id: headerLink
                    objectName: "header"
                    headerAction: true
                    x: 460
                    width: 80
                    height: 30
                }
            }
            Grid {
                columns: 4
                spacing: 20
                Repeater {
                    model: 12
                    TvFocusable {
                        objectName: "t" + Math.floor(index / 4) + (index % 4)
                        width: 120
                        height: 80
                        selectAction: function() { shelf.selects.push(objectName) }
                        Rectangle { anchors.fill: parent; color: "#1c1f28" }
                    }
                }
            }
        }
    }

    function cleanup() {
        UiTest.reset()
    }

    function tile(scene, name) {
        return findChild(scene, name)
    }

    function test_moves_data() {
        return [
            { tag: "right along the row", from: "t00", key: Qt.Key_Right, expected: "t01" },
            { tag: "down a column", from: "t01", key: Qt.Key_Down, expected: "t11" },
            { tag: "left", from: "t11", key: Qt.Key_Left, expected: "t10" },
            { tag: "up", from: "t10", key: Qt.Key_Up, expected: "t00" },
            { tag: "right at the row's end stays", from: "t23", key: Qt.Key_Right, expected: "t23" },
            { tag: "down at the bottom stays", from: "t21", key: Qt.Key_Down, expected: "t21" },
            { tag: "header link from the tile under it", from: "t03", key: Qt.Key_Up, expected: "header" },
            { tag: "no header link from far away", from: "t00", key: Qt.Key_Up, expected: "t00" },
            { tag: "bottom row goes up a row, not to the header", from: "t20", key: Qt.Key_Up, expected: "t10" },
            { tag: "header link down to the nearest tile", from: "header", key: Qt.Key_Down, expected: "t03" },
        ]
    }

    function test_moves(data) {
        const scene = createTemporaryObject(shelfScene, testCase)
        const start = data.from === "header" ? scene.header : tile(scene, data.from)
        start.forceActiveFocus()
        verify(start.activeFocus)
        keyClick(data.key)
        const expected = data.expected === "header" ? scene.header : tile(scene, data.expected)
        verify(expected.activeFocus, "focus on " + data.expected)
    }

    // A short shelf of one tile over a full one: at the end of its row the shelf's own header
    // link comes before a tile of the row below.
    Component {
        id: shortShelfScene
        Column {
            property alias header: shortHeader
            property alias single: singleTile
            spacing: 20
            Item {
                width: 540
                height: 30
                TvFocusable { id: shortHeader; headerAction: true; x: 460; width: 80; height: 30 }
            }
            TvFocusable { id: singleTile; width: 120; height: 80 }
            Row {
                spacing: 20
                Repeater {
                    model: 4
                    TvFocusable { objectName: "below" + index; width: 120; height: 80 }
                }
            }
        }
    }

    function test_shortShelfReachesItsHeaderLink() {
        const scene = createTemporaryObject(shortShelfScene, testCase)
        scene.single.forceActiveFocus()
        keyClick(Qt.Key_Right)
        verify(scene.header.activeFocus, "Right at the end of a short shelf")
        keyClick(Qt.Key_Down)
        verify(!scene.header.activeFocus)
        // Down from the single tile still goes to the row below.
        scene.single.forceActiveFocus()
        keyClick(Qt.Key_Down)
        verify(findChild(scene, "below0").activeFocus)
    }

    // A stop laid over a pointer element (its own content see-through): focused, the ring and
    // glow lie around it and the element under it shows untinted.
    Component {
        id: overlayScene
        Rectangle {
            property alias stop: overStop
            x: 100
            y: 100
            width: 200
            height: 80
            color: "#204060"
            TvFocusable { id: overStop; anchors.fill: parent }
        }
    }

    function test_focusedOverlayLeavesItsContentUntinted() {
        const scene = createTemporaryObject(overlayScene, testCase)
        scene.stop.forceActiveFocus()
        // The ring at the edge grown by the 1.05 focus scale.
        const edge = 1.5 - scene.stop.width * 0.025
        tryVerify(function() { return UiTest.near(UiTest.probe(scene.stop, edge, 40), "#ffffff", 24) }, 5000,
                  "ring " + UiTest.probe(scene.stop, edge, 40))
        UiTest.save(scene, "tv-focusable-overlay")
        verify(UiTest.near(UiTest.probe(scene, 100, 40), "#204060", 6), "content " + UiTest.probe(scene, 100, 40))
    }

    function test_selectRunsOnKeyDown() {
        const scene = createTemporaryObject(shelfScene, testCase)
        const t = tile(scene, "t12")
        t.forceActiveFocus()
        keyPress(Qt.Key_Return)
        compare(scene.selects, ["t12"])
        keyRelease(Qt.Key_Return)
        compare(scene.selects.length, 1)
    }

    Component {
        id: longScene
        TvFocusable {
            property int selects: 0
            property int longs: 0
            width: 100
            height: 100
            selectAction: function() { selects++ }
            longSelectAction: function() { longs++ }
        }
    }

    function test_longSelectWiring() {
        const t = createTemporaryObject(longScene, testCase)
        t.forceActiveFocus()
        keyPress(Qt.Key_Return)
        UiTest.advance(200)
        keyRelease(Qt.Key_Return)
        compare(t.selects, 1)
        keyPress(Qt.Key_Return)
        UiTest.advance(500)
        compare(t.longs, 1)
        keyRelease(Qt.Key_Return)
        compare(t.selects, 1)
        UiTest.advance(300)
        keyClick(Qt.Key_Menu)
        compare(t.longs, 2)
    }

    function test_disabledTakesNoFocusOrKeys() {
        const t = createTemporaryObject(longScene, testCase, { enabled: false })
        t.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(t.selects, 0)
        mouseClick(t)
        compare(t.selects, 0)
    }

    function test_focusRingAndScale() {
        const t = createTemporaryObject(longScene, testCase, { x: 100, y: 100 })
        t.forceActiveFocus()
        UiTest.save(t, "tv-focusable-focused")
        // The ring is white at the edge once its 120 ms animation has run.
        tryVerify(function() { return UiTest.near(UiTest.probe(t, 0, 50), "#ffffff", 24) }, 5000)
    }

    Component {
        id: liftScene
        Row {
            property alias first: a
            property alias second: b
            spacing: 10
            TvFocusable { id: a; lift: true; width: 100; height: 150; Rectangle { anchors.fill: parent; color: "#334455" } }
            TvFocusable { id: b; lift: true; width: 100; height: 150 }
        }
    }

    function test_posterLiftMovesIntoTheWindowLayer() {
        const scene = createTemporaryObject(liftScene, testCase)
        scene.first.forceActiveFocus()
        verify(scene.first.lifted)
        verify(scene.first.decoratedParent === scene.first.Window.contentItem)
        tryCompare(scene.first, "liftScale", 1.12, 5000)
        scene.second.forceActiveFocus()
        verify(!scene.first.lifted)
        verify(scene.first.decoratedParent === scene.first)
        verify(scene.second.lifted)
    }

    function test_noLiftUnderReduceMotion() {
        UiTest.setReduceMotion(true)
        const scene = createTemporaryObject(liftScene, testCase)
        scene.first.forceActiveFocus()
        verify(!scene.first.lifted)
        compare(scene.first.liftScale, 1.0)
        verify(scene.first.decoratedParent === scene.first)
    }

    // A row of posters: moving right reveals the next neighbour too (its width plus 10).
    Component {
        id: rowScene
        ListView {
            width: 500
            height: 100
            orientation: ListView.Horizontal
            spacing: 10
            model: 20
            delegate: TvFocusable {
                objectName: "p" + index
                width: 150
                height: 100
            }
        }
    }

    function test_rowScrollsByWidthPlusTen() {
        const list = createTemporaryObject(rowScene, testCase)
        waitForRendering(list)
        const first = findChild(list, "p0")
        first.forceActiveFocus()
        keyClick(Qt.Key_Right) // p1 at 160..310, with peek 470: in sight
        compare(list.contentX, 0)
        keyClick(Qt.Key_Right) // p2 at 320..470, peek to 630
        compare(list.contentX, 130)
        keyClick(Qt.Key_Right) // p3 at 480..630, peek to 790
        compare(list.contentX, 290)
        keyClick(Qt.Key_Left) // back to p2: its left neighbour p1 (160..310) comes into sight
        compare(list.contentX, 160)
        keyClick(Qt.Key_Right) // p3 with its peek is in sight again from 290 only
        compare(list.contentX, 290)
    }
}
