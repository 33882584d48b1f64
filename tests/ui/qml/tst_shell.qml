import QtQuick
import QtTest
import Zelv.Ui
import Zelv.UiTest

TestCase {
    id: testCase
    name: "Shell"
    when: windowShown
    visible: true
    width: 600
    height: 400

    Component {
        id: hostScene
        Item {
            anchors.fill: parent
            property alias host: host
            property alias list: list
            property int clicksA: 0
            property int clicksB: 0
            property alias probeA: probeA
            property alias probeB: probeB
            ShellBranchHost {
                id: host
                anchors.fill: parent
                Item {
                    ListView {
                        id: list
                        anchors.fill: parent
                        model: 100
                        delegate: Rectangle { width: 600; height: 40; color: index % 2 ? "#223344" : "#334455" }
                    }
                    MouseArea { anchors.fill: parent; onClicked: clicksA++ }
                    Item { id: probeA }
                }
                Item {
                    Rectangle {
                        anchors.fill: parent
                        color: "#112233"
                        NumberAnimation on opacity { objectName: "spin"; from: 1; to: 0.99; duration: 100000; loops: Animation.Infinite }
                    }
                    MouseArea { anchors.fill: parent; onClicked: clicksB++ }
                    Item { id: probeB; Item { id: deepB; objectName: "deepB" } }
                }
            }
        }
    }
    Item { id: outside }

    function test_outsideAnyBranchCountsAsActive() {
        verify(outside.ShellVisibility.active)
    }

    function test_hiddenBranchGetsNoClicksAndKeepsItsScroll() {
        const scene = createTemporaryObject(hostScene, testCase)
        waitForRendering(scene)
        verify(scene.probeA.ShellVisibility.active)
        verify(!scene.probeB.ShellVisibility.active)
        compare(scene.probeB.ShellVisibility.index, 1)
        scene.list.contentY = 300
        mouseClick(scene, 100, 100)
        compare(scene.clicksA, 1)
        compare(scene.clicksB, 0)

        scene.host.currentIndex = 1
        verify(!scene.probeA.ShellVisibility.active)
        verify(findChild(scene, "deepB").ShellVisibility.active)
        mouseClick(scene, 100, 100)
        compare(scene.clicksA, 1)
        compare(scene.clicksB, 1)

        scene.host.currentIndex = 0
        compare(scene.list.contentY, 300)
        // The hidden branch's animation is paused, and runs again when its branch shows.
        const spin = findChild(scene, "spin")
        verify(spin.paused)
        scene.host.currentIndex = 1
        verify(!spin.paused)
        verify(spin.running)
        scene.host.currentIndex = 0
        waitForRendering(scene)
        verify(UiTest.near(UiTest.probe(scene, 10, 10), "#223344") || UiTest.near(UiTest.probe(scene, 10, 10), "#334455"))
    }

    Component {
        id: resizeScene
        ShellBranchHost {
            id: host
            width: 600
            height: 400
            property alias list: list
            property alias other: other
            ListView {
                id: list
                model: 100
                delegate: Rectangle { width: list.width; height: 40; color: "#223344" }
            }
            Rectangle { id: other; color: "#112233" }
        }
    }

    function test_hiddenBranchIsNotLaidOutUntilItShows() {
        const host = createTemporaryObject(resizeScene, testCase)
        compare(host.list.width, 600)
        host.list.contentY = 400
        host.currentIndex = 1
        host.width = 500
        host.height = 300
        // The visible branch follows; the hidden one keeps its last layout.
        compare(host.other.width, 500)
        compare(host.list.width, 600)
        compare(host.list.height, 400)
        host.currentIndex = 0
        compare(host.list.width, 500)
        compare(host.list.height, 300)
        compare(host.list.contentY, 400)
        compare(host.other.width, 500)
    }

    Component {
        id: skipScene
        Item {
            width: 300
            height: 200
            property alias skipper: skipper
            property alias inner: inner
            property int clicks: 0
            SkipLayout {
                id: skipper
                anchors.fill: parent
                Rectangle {
                    id: inner
                    color: "#445566"
                    implicitWidth: 120
                    implicitHeight: 80
                    MouseArea { anchors.fill: parent; onClicked: clicks++ }
                }
            }
        }
    }

    function test_skipLayout() {
        const scene = createTemporaryObject(skipScene, testCase)
        compare(scene.inner.width, 300)
        compare(scene.skipper.implicitWidth, 120)
        waitForRendering(scene)
        verify(UiTest.near(UiTest.probe(scene, 10, 10), "#445566"))
        mouseClick(scene, 10, 10)
        compare(scene.clicks, 1)

        scene.skipper.skip = true
        scene.width = 250
        compare(scene.inner.width, 300) // not laid out while skipped
        mouseClick(scene, 10, 10)
        compare(scene.clicks, 1) // and not hit
        verify(!scene.inner.visible) // nor painted

        scene.skipper.skip = false
        compare(scene.inner.width, 250)
        verify(scene.inner.visible)
        mouseClick(scene, 10, 10)
        compare(scene.clicks, 2)
    }

    Component {
        id: pageScene
        Item {
            property alias view: view
            Item { Item { id: view } }
        }
    }

    function test_routeIsCurrent() {
        const home = createTemporaryObject(pageScene, testCase)
        const player = createTemporaryObject(pageScene, testCase)
        home.RouteScope.routeId = UiTest.pushRoute("/live")
        player.RouteScope.routeId = UiTest.pushRoute("/player")
        verify(TvKeys.routeIsCurrent(player.view))
        verify(!TvKeys.routeIsCurrent(home.view))
        verify(TvKeys.routeIsCurrent(outside))
        UiTest.popRoute()
        verify(TvKeys.routeIsCurrent(home.view))
        verify(!TvKeys.routeIsCurrent(player.view))
        UiTest.popRoute()
    }

    Component {
        id: padScene
        GamepadNavigator {
            anchors.fill: parent
            property alias first: a
            property alias second: b
            property int activations: 0
            Row {
                spacing: 10
                TvFocusable { id: a; width: 100; height: 100; selectAction: function() { activations++ } }
                TvFocusable { id: b; width: 100; height: 100 }
            }
        }
    }

    function test_gamepadOnDesktop() {
        UiTest.reset()
        const nav = createTemporaryObject(padScene, testCase)
        verify(nav.registered)
        // Nothing focused yet: a direction focuses the first stop.
        verify(UiTest.gamepad(3))
        verify(nav.first.activeFocus)
        verify(UiTest.gamepad(3))
        verify(nav.second.activeFocus)
        verify(UiTest.gamepad(2))
        verify(UiTest.gamepad(4))
        compare(nav.activations, 1)
        // Back on the root route answers false; with a page pushed it pops.
        verify(!UiTest.gamepad(5))
        UiTest.pushRoute("/series")
        verify(UiTest.gamepad(13))
        compare(UiTest.routeDepth(), 1)
        verify(!UiTest.gamepad(7))
    }

    // On the television the pad's actions reach the focused element as the remote's keys: the
    // stops move, Select activates, and a Back no element takes is not used.
    Component {
        id: tvPadScene
        GamepadNavigator {
            anchors.fill: parent
            property alias first: a
            property alias field: f
            property int activations: 0
            Row {
                spacing: 10
                TvFocusable { id: a; width: 100; height: 100; selectAction: function() { activations++ } }
                ZelvTextField { id: f; width: 200; label: "Name" }
            }
        }
    }

    function test_gamepadOnTelevisionSendsTheRemotesKeys() {
        UiTest.setLayout("tv")
        const before = UiTest.gamepadHandlers()
        const nav = createTemporaryObject(tvPadScene, testCase)
        verify(nav.registered)
        compare(UiTest.gamepadHandlers(), before + 1)
        nav.first.forceActiveFocus()
        verify(UiTest.gamepad(4))
        compare(nav.activations, 1)
        verify(UiTest.gamepad(3))
        verify(nav.field.activeFocus)
        // The field's keyboard stays deferred until confirm, as with the remote's select.
        verify(nav.field.input.readOnly)
        verify(UiTest.gamepad(4))
        verify(!nav.field.input.readOnly)
        verify(UiTest.gamepad(5))
        verify(nav.field.input.readOnly)
        verify(UiTest.gamepad(2))
        verify(nav.first.activeFocus)
        compare(nav.activations, 1)
        verify(!UiTest.gamepad(5))
        verify(!UiTest.gamepad(7))
        nav.destroy()
        wait(0)
        compare(UiTest.gamepadHandlers(), before)
        UiTest.reset()
    }

    Component {
        id: scopeScene
        FocusScope {
            property alias inner: inner
            property alias stop: stop
            width: 300
            height: 100
            FocusScope {
                id: inner
                width: 300
                height: 100
                TvFocusable { id: stop; width: 100; height: 100 }
                Item { id: plain; x: 120; width: 100; height: 100; focus: false }
            }
        }
    }

    function test_leafContentFocus() {
        const scene = createTemporaryObject(scopeScene, testCase)
        // Never focused inside: nothing to return to.
        compare(FocusNavigator.leafContentFocus(scene), null)
        scene.stop.forceActiveFocus()
        compare(FocusNavigator.leafContentFocus(scene), scene.stop)
        scene.stop.enabled = false
        compare(FocusNavigator.leafContentFocus(scene), null)
    }

    Component {
        id: longList
        ListView {
            width: 300
            height: 200
            model: 200
            delegate: Rectangle { width: 300; height: 40; color: "#223344" }
        }
    }

    function test_revealScrollTop() {
        const list = createTemporaryObject(longList, testCase)
        list.contentY = 2000
        FocusScroll.revealScrollTop(list)
        compare(list.contentY, list.originY)
        // A delegate built after the first jump could move the top; the next frames jump again.
        list.contentY = 40
        waitForRendering(list)
        tryCompare(list, "contentY", list.originY)
    }

    // The television rail: each entry is built once, My List sits before the last tab, and a
    // selected last tab (Settings) holds the focus on that one, visible entry.
    Component {
        id: railScene
        TvShell {
            height: 560
            destinations: ShellDestinations {}
        }
    }

    function visibleNamed(root, name) {
        const out = []
        const walk = function(item) {
            for (let k = 0; k < item.children.length; ++k) {
                const c = item.children[k]
                if (c.objectName === name) out.push(c)
                walk(c)
            }
        }
        walk(root)
        return out
    }

    function test_railBuildsEachEntryOnce_data() {
        return [
            { tag: "first tab selected", last: false },
            { tag: "Settings selected", last: true },
        ]
    }

    function test_railBuildsEachEntryOnce(data) {
        UiTest.setLayout("tv")
        const rail = createTemporaryObject(railScene, testCase)
        waitForRendering(rail)
        const n = rail.destinations.count
        verify(n > 1)
        for (let i = 0; i < n; ++i)
            compare(visibleNamed(rail, "tvRailItem" + i).length, 1, "entry " + i)
        compare(visibleNamed(rail, "tvRailMyList").length, 1)
        const myList = visibleNamed(rail, "tvRailMyList")[0]
        const last = visibleNamed(rail, "tvRailItem" + (n - 1))[0]
        const beforeLast = visibleNamed(rail, "tvRailItem" + (n - 2))[0]
        verify(beforeLast.y < myList.y && myList.y < last.y,
               "My List sits before the last tab: " + [beforeLast.y, myList.y, last.y])

        rail.selectedIndex = data.last ? n - 1 : 0
        rail.focusRail()
        const entry = rail.entryAt(rail.selectedIndex)
        verify(entry.visible)
        verify(entry.activeFocus)
        verify(entry.selected)
        compare(entry.objectName, "tvRailItem" + rail.selectedIndex)
        // Down from the entry before the last goes through My List to the last tab.
        beforeLast.forceActiveFocus()
        keyClick(Qt.Key_Down)
        verify(myList.activeFocus)
        keyClick(Qt.Key_Down)
        verify(last.activeFocus)
        UiTest.reset()
    }
}
