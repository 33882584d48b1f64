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
            // page and the hub, one for the other) takes over the focus at its first stop; a page
            // chosen on the rail leaves it on the rail.
            if (UiEnvironment.tvShell && page.Window.activeFocusItem === loader) {
                const first = FocusNavigator.firstStop(item)
                if (first)
                    first.forceActiveFocus()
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
