import QtQuick
import Zelv.Ui
import Zelv.App

// One branch of the shell: the screen of the page the branch stands on, from the screen host's
// table, or the placeholder. It is made at the branch's first visit and then stays.
FocusScope {
    id: page

    required property int branch
    required property ZelvRouter router
    required property var screens

    readonly property string view: router.branchViews[branch] || ""
    readonly property string screenUrl: screens[view] || ""
    readonly property bool current: router.shellBranch === branch
    property bool visited: false

    objectName: "branch" + branch
    focus: current
    Component.onCompleted: if (current) visited = true
    onCurrentChanged: if (current) visited = true

    // On the television, the stop each page of this branch had, so that a page the branch
    // comes back to (the hub after one of its settings pages) gets it again. A page's entry goes
    // when a page above it in the location tree loads, since that page is then opened afresh.
    TvFocusMemory {
        id: pageFocus
    }
    property string loadedPath
    Connections {
        target: UiEnvironment.tvShell && page.current ? page.Window.window : null
        function onActiveFocusItemChanged() {
            // Not while the stop it had is still to be given back.
            if (loader.item && !recall.running && page.loadedPath === (page.router.branchPaths[page.branch] || ""))
                pageFocus.remember(0, page.loadedPath, loader.item, page.Window.activeFocusItem)
        }
    }

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        active: page.visited && page.screenUrl !== ""
        source: active ? page.screenUrl : ""
        onLoaded: {
            // Tests and tools find a screen by its view name.
            if (item.objectName === "")
                item.objectName = page.view
            // A page pushed over the shell covers the branch pages. Told before the state
            // objects, so that a screen's first build already knows it is covered or hidden.
            if ("covered" in item)
                item.covered = Qt.binding(() => page.router.branch < 0)
            if ("tabVisible" in item)
                item.tabVisible = Qt.binding(() => page.current)
            // Screens of the interface module take the state objects they bind to.
            if ("library" in item)
                item.library = Qt.binding(() => ZelvAppState.library)
            if ("playback" in item)
                item.playback = Qt.binding(() => ZelvAppState.playback)
            // A settings page reads which page it is from its location.
            if ("routePath" in item)
                item.routePath = Qt.binding(() => page.router.branchPaths[page.branch] || "")
            if ("profileLock" in item)
                item.profileLock = ZelvAppState.profileLock
            if ("profileSync" in item)
                item.profileSync = ZelvAppState.profileSync
            if ("updates" in item)
                item.updates = ZelvAppState.updates
            if ("sports" in item)
                item.sports = Qt.binding(() => ZelvAppState.sports)
            // On the television a page that replaced the focused one in this branch (a settings
            // page and the hub, one for the other) takes over the focus at the stop it had, else
            // at its first stop; a page chosen on the rail leaves it on the rail.
            const path = page.router.branchPaths[page.branch] || ""
            const recalling = pageFocus.has(0, path)
            pageFocus.forgetBelow(path)
            page.loadedPath = path
            if (UiEnvironment.tvShell && page.Window.activeFocusItem === loader) {
                // The stop it had may be in a row or list that builds a frame or two later;
                // the first stop holds the focus meanwhile.
                const first = FocusNavigator.firstStop(item)
                recall.given = first
                recall.tries = 0
                if (recalling && first)
                    recall.start()
                if (first)
                    first.forceActiveFocus()
            }
        }
    }

    Timer {
        id: recall
        property Item given: null
        property int tries: 0
        interval: 16
        repeat: true
        onTriggered: {
            const item = loader.item
            // A focus the user moved meanwhile is left alone.
            let kept = false
            for (let p = page.Window.activeFocusItem; p && !kept; p = p.parent)
                kept = p === recall.given
            if (!item || ++tries > 60 || !kept) {
                stop()
                return
            }
            const had = pageFocus.recall(0, page.loadedPath, item)
            if (had) {
                stop()
                had.forceActiveFocus()
            }
        }
    }

    PlaceholderView {
        anchors.fill: parent
        visible: page.visited && !loader.active
        viewName: page.visited ? page.view : ""
        path: page.router.branchPaths[page.branch] || ""
        message: page.current && page.router.messageKey !== "" ? L10n.message(page.router.messageKey) : ""
    }
}
