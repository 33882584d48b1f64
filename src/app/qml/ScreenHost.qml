import QtQuick
import Zelv.Ui
import Zelv.App

// Shows the router's pages: the shell with its six branches while the stack starts on a shell
// page, and over it (or alone) the screen of a page pushed outside the shell. The table names
// each built screen's file by the router's view name; a view not in it keeps the placeholder.
Item {
    id: host

    required property ZelvRouter router

    // View name → the screen's file in the interface module.
    readonly property var screens: ({
            "HomeScreen": "qrc:/qt/qml/Zelv/Ui/screens/home/HomeScreen.qml",
            "CatalogScreen": "qrc:/qt/qml/Zelv/Ui/screens/catalog/CatalogScreen.qml",
            "CatalogCategoryScreen": "qrc:/qt/qml/Zelv/Ui/screens/catalog/CatalogCategoryScreen.qml",
            "HistoryScreen": "qrc:/qt/qml/Zelv/Ui/screens/history/HistoryScreen.qml",
            "MusicScreen": "qrc:/qt/qml/Zelv/Ui/screens/music/MusicScreen.qml",
            "LibraryScreen": "qrc:/qt/qml/Zelv/Ui/screens/library/LibraryScreen.qml",
            "PlayerScreen": "PlayerRoute.qml",
            "CastRemoteScreen": "qrc:/qt/qml/Zelv/Ui/screens/cast/CastRemoteScreen.qml",
            "TvScreen": "qrc:/qt/qml/Zelv/Ui/screens/live/TvScreen.qml",
            "TvLiveOverlayScreen": "qrc:/qt/qml/Zelv/Ui/screens/tv/TvLiveOverlayScreen.qml",
            "TvPairingScreen": "qrc:/qt/qml/Zelv/Ui/screens/tv/TvPairingScreen.qml",
            "SearchScreen": "qrc:/qt/qml/Zelv/Ui/screens/search/SearchScreen.qml",
            "SeriesDetailScreen": "qrc:/qt/qml/Zelv/Ui/screens/detail/SeriesDetailScreen.qml",
            "TitleDetailScreen": "qrc:/qt/qml/Zelv/Ui/screens/detail/TitleDetailScreen.qml",
            "SourcesScreen": "qrc:/qt/qml/Zelv/Ui/screens/sources/SourcesScreen.qml",
            "WelcomeScreen": "qrc:/qt/qml/Zelv/Ui/screens/onboarding/WelcomeScreen.qml",
            "SyncRestoreScreen": "qrc:/qt/qml/Zelv/Ui/screens/onboarding/SyncRestoreScreen.qml",
            "SyncImportScreen": "qrc:/qt/qml/Zelv/Ui/screens/onboarding/SyncImportScreen.qml",
            "CaptionStyleScreen": "qrc:/qt/qml/Zelv/Ui/screens/captions/CaptionStyleScreen.qml",
            "SettingsScreen": "qrc:/qt/qml/Zelv/Ui/screens/settings/SettingsScreen.qml",
            "SettingsSubpage": "qrc:/qt/qml/Zelv/Ui/screens/settings/SettingsSubpage.qml",
            "MyListScreen": "qrc:/qt/qml/Zelv/Ui/screens/mylist/MyListScreen.qml",
            "SportsScreen": "qrc:/qt/qml/Zelv/Ui/screens/sports/SportsScreen.qml",
            "GenreBrowseScreen": "qrc:/qt/qml/Zelv/Ui/screens/browse/GenreBrowseScreen.qml",
            "CollectionsScreen": "qrc:/qt/qml/Zelv/Ui/screens/browse/CollectionsScreen.qml",
            "PlaylistsScreen": "qrc:/qt/qml/Zelv/Ui/screens/browse/PlaylistsScreen.qml",
            "DownloadedSeriesScreen": "qrc:/qt/qml/Zelv/Ui/screens/browse/DownloadedSeriesScreen.qml",
            "DownloadsScreen": "qrc:/qt/qml/Zelv/Ui/screens/browse/DownloadsScreen.qml",
        })

    readonly property bool onShell: router.shellBranch >= 0
    readonly property bool covered: router.branch < 0
    readonly property string screenUrl: covered ? (host.screens[host.router.currentView] || "") : ""
    // The shell is made with its first page and stays while pages cover it or the stack leaves it.
    property bool shellMade: false
    Component.onCompleted: if (onShell) shellMade = true
    onOnShellChanged: if (onShell) shellMade = true

    // On the television, the focus each page of the stack had last, for the pages built again
    // when the user comes back to them.
    TvFocusMemory {
        id: pageFocus
    }
    // On the television, a focused stop that goes hidden or disabled hands the focus to its
    // page's nearest stop.
    TvFocusKeeper {
        window: UiEnvironment.tvShell ? host.Window.window : null
    }
    // The stack's place and location of the page over the shell, as it was loaded.
    property int loadedDepth: 0
    property string loadedLocation
    Connections {
        target: host.router
        function onChanged() { pageFocus.forgetDeeperThan(host.router.depth) }
    }
    Connections {
        target: UiEnvironment.tvShell ? host.Window.window : null
        function onActiveFocusItemChanged() {
            const page = screenLoader.item
            // Only while the page shown is the one loaded: the old page's focus moves while it goes.
            if (page && host.covered && host.loadedDepth === host.router.depth
                    && host.loadedLocation === host.router.currentPath)
                pageFocus.remember(host.loadedDepth, host.loadedLocation, page, host.Window.activeFocusItem)
        }
    }

    SkipLayout {
        anchors.fill: parent
        // A covered shell is neither laid out nor painted, and keeps its tree.
        skip: !host.onShell || host.covered

        Loader {
            id: shellLoader
            focus: !host.covered
            active: host.shellMade
            sourceComponent: ShellScreen {
                objectName: "ShellScreen"
                focus: true
                library: ZelvAppState.library
                playback: ZelvAppState.playback
                currentBranch: host.router.shellBranch >= 0 ? host.router.shellBranch : 0
                onBranchChosen: function(branch, initialLocation) { host.router.goBranch(branch, initialLocation) }
                onPagePushed: function(location) { AppRouter.push(location) }

                BranchPage { branch: 0; router: host.router; screens: host.screens }
                BranchPage { branch: 1; router: host.router; screens: host.screens }
                BranchPage { branch: 2; router: host.router; screens: host.screens }
                BranchPage { branch: 3; router: host.router; screens: host.screens }
                BranchPage { branch: 4; router: host.router; screens: host.screens }
                BranchPage { branch: 5; router: host.router; screens: host.screens }
            }
        }
    }

    Loader {
        id: screenLoader
        anchors.fill: parent
        focus: active
        active: host.screenUrl !== ""
        source: host.screenUrl
        // Tests and tools find a screen by its view name.
        onLoaded: {
            if (item.objectName === "")
                item.objectName = host.router.currentView
            // Screens of the interface module take the state objects they bind to.
            if ("library" in item)
                item["library"] = Qt.binding(() => ZelvAppState.library)
            if ("playback" in item)
                item["playback"] = Qt.binding(() => ZelvAppState.playback)
            if ("captions" in item)
                item["captions"] = ZelvAppState.captions
            if ("updates" in item)
                item["updates"] = ZelvAppState.updates
            if ("sports" in item)
                item["sports"] = Qt.binding(() => ZelvAppState.sports)
            if ("profileSync" in item)
                item["profileSync"] = ZelvAppState.profileSync
            if ("pairingHost" in item)
                item["pairingHost"] = ZelvAppState.pairing
            if ("trackerLinkOffer" in item)
                item["trackerLinkOffer"] = ZelvAppState.trackerLinkOffer
            host.loadedDepth = host.router.depth
            host.loadedLocation = host.router.currentPath
            firstFocus.tries = 0
            firstFocus.recalling = pageFocus.has(host.loadedDepth, host.loadedLocation)
            if (UiEnvironment.tvShell)
                firstFocus.start()
        }
    }

    // On the television a page pushed over the shell that gives no focus of its own gets its
    // first focus stop, once it has one (its rows may build a little later); a page the user
    // comes back to gets the stop it had, over the focus it took itself.
    Timer {
        id: firstFocus
        property int tries: 0
        property bool recalling: false
        interval: 16
        repeat: true
        onTriggered: {
            const page = screenLoader.item
            if (!page || ++tries > 120) {
                stop()
                return
            }
            if (recalling) {
                const had = pageFocus.recall(host.loadedDepth, host.loadedLocation, page)
                if (had) {
                    had.forceActiveFocus()
                    stop()
                    return
                }
                if (tries < 60)
                    return
                recalling = false
            }
            for (let p = page.Window.activeFocusItem; p; p = p.parent) {
                if (p === page && p !== page.Window.activeFocusItem) {
                    stop()
                    return
                }
            }
            const first = FocusNavigator.firstStop(page)
            if (first) {
                first.forceActiveFocus()
                stop()
            }
        }
    }

    PlaceholderView {
        anchors.fill: parent
        visible: host.covered && !screenLoader.active
        viewName: host.covered ? host.router.currentView : ""
        path: host.router.currentPath
        message: host.router.messageKey !== "" ? L10n.message(host.router.messageKey) : ""
    }

    // A page a layer covers may still move its own focus (a menu hiding on its timer): the
    // layer keeps the keys, and the item that page asked for gets the focus when it closes.
    function layerOver() {
        for (const layer of [devicePairLoader, phoneRemoteLoader]) {
            if (layer.active) return layer
        }
        return null
    }
    function inside(item, layer) {
        for (let p = item; p; p = p.parent) {
            if (p === layer) return true
        }
        return false
    }
    Connections {
        target: host.Window.window
        function onActiveFocusItemChanged() {
            const layer = host.layerOver()
            const item = host.Window.activeFocusItem
            if (!layer || !item) return
            if (host.inside(item, layer)) {
                layer.lastInside = item
                return
            }
            layer.returnFocus = item
            Qt.callLater(() => {
                if (!layer.active) return
                if (layer.lastInside && layer.lastInside.visible) layer.lastInside.forceActiveFocus()
                else layer.forceActiveFocus()
            })
        }
    }
    function giveBack(item) {
        // A control that hid meanwhile takes no keys: the page's own first stop does.
        if (item && item.visible && item.enabled) {
            item.forceActiveFocus()
            return
        }
        const page = screenLoader.item
        const first = page ? FocusNavigator.firstStop(page) : null
        if (first) first.forceActiveFocus()
        else if (page) page.forceActiveFocus()
    }

    // The phone remote page over everything, the page that opened it kept under it; the focus
    // goes back to where it was when the page closes.
    Loader {
        id: phoneRemoteLoader
        objectName: "phoneRemoteLayer"
        property Item returnFocus: null
        property Item lastInside: null
        anchors.fill: parent
        z: 10
        active: PhoneRemote.isOpen
        focus: active
        sourceComponent: TvRemoteScreen {
            focus: true
            library: ZelvAppState.library
            playback: ZelvAppState.playback
            pairingHost: ZelvAppState.pairing
        }
        onActiveChanged: {
            lastInside = null
            if (active) {
                returnFocus = host.Window.activeFocusItem
                forceActiveFocus()
            } else {
                host.giveBack(returnFocus)
                returnFocus = null
            }
        }
    }

    // The phone's pair pages over everything: the client a pair link opens, the manual one.
    Loader {
        id: devicePairLoader
        objectName: "devicePairLayer"
        property Item returnFocus: null
        property Item lastInside: null
        anchors.fill: parent
        z: 11
        active: DevicePair.page !== ""
        focus: active
        sourceComponent: DevicePair.page === "manual" ? manualPage : clientPage
        onActiveChanged: {
            lastInside = null
            if (active) {
                returnFocus = host.Window.activeFocusItem
                forceActiveFocus()
            } else {
                host.giveBack(returnFocus)
                returnFocus = null
            }
        }
        Component {
            id: clientPage
            DevicePairClientScreen {
                focus: true
                library: ZelvAppState.library
                pairingHost: ZelvAppState.pairing
            }
        }
        Component {
            id: manualPage
            DevicePairManualScreen {
                focus: true
            }
        }
    }
}
