import QtQuick
import Zelv.Ui

// The home tab: the app bar, then the sections its state assembled (shelves, the Watch live
// block, On now), or the empty home, the first-sync notice or a spinner. The state decides what
// shows and when; this file only lays it out.
FocusScope {
    id: home

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    // A page covers the home route.
    property bool covered: false
    readonly property bool tv: UiEnvironment.tvShell
    // The home branch is the visible tab; the branch page that holds the screen sets it.
    property bool tabVisible: true
    readonly property alias state: homeState

    objectName: "HomeScreen"

    HomeScreenState {
        id: homeState
        library: home.library
        playback: home.playback
        tvShell: home.tv
        branchVisible: home.tabVisible
        covered: home.covered
        scrolling: list.moving
    }

    AppBackdrop {
        anchors.fill: parent
    }

    // The list back at its very top, so that the app bar shows above the focused top button: at
    // once, and again on the next two frames while the list settles.
    function revealTop() {
        if (!home.tv || !homeState.topCtaPresent) return
        FocusScroll.revealScrollTop(list)
    }
    // The top button (Watch live) while it holds the remote's focus; null once it goes.
    property Item topCta: null
    // Up on the top button with the list scrolled: back to the top, the focus stays.
    Keys.onUpPressed: (event) => {
        event.accepted = home.tv && homeState.topCtaPresent && home.topCta !== null && list.visible
                         && list.scrolled > 0
        if (event.accepted) home.revealTop()
    }

    component AppBar: Item {
        width: parent ? parent.width : 0
        height: 56
        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            AppLogo {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "ZELV"
                color: AppTheme.text
                font.family: AppTheme.headlineSmall.family
                font.pixelSize: AppTheme.headlineSmall.pixelSize
                font.weight: 800
                font.letterSpacing: -0.5
            }
        }
        Row {
            objectName: "homeAppBarActions"
            visible: !home.tv
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Repeater {
                model: (CastAvailability.castToDevice ? [{ key: "castToDevice", icon: "\u{1F4FA}", route: "" }] : []).concat([
                    { key: "downloads", icon: "\u2B73", route: "/downloads" },
                    { key: "search", icon: "\u2315", route: "/search" },
                    { key: "history", icon: "\u21BA", route: "/history" },
                    { key: "addSource", icon: "\u271A", route: "/sources" }
                ])
                delegate: Item {
                    id: action
                    required property var modelData
                    objectName: "homeAction_" + modelData.key
                    width: 40
                    height: 40
                    readonly property bool downloads: modelData.key === "downloads"
                    Text {
                        anchors.centerIn: parent
                        // The downloads icon is filled while downloads run or wait.
                        text: action.downloads && homeState.downloadsBusy ? "\u2B07" : action.modelData.icon
                        color: actionMouse.containsMouse || (action.downloads && homeState.downloadsBusy)
                               ? AppTheme.text : AppTheme.mutedText
                        font.pixelSize: 20
                    }
                    Rectangle {
                        objectName: "homeDownloadsBadge"
                        visible: action.downloads && homeState.downloadsBusy
                        x: parent.width - width - 2
                        y: 2
                        height: 16
                        width: Math.max(16, badgeLabel.implicitWidth + 8)
                        radius: 8
                        color: AppTheme.accent
                        Text {
                            id: badgeLabel
                            anchors.centerIn: parent
                            text: homeState.downloadsBadge
                            color: "white"
                            font.pixelSize: 10
                            font.weight: Font.Bold
                        }
                    }
                    ToolTipText {
                        objectName: "homeActionTip_" + action.modelData.key
                        text: action.downloads ? homeState.downloadsTooltip
                                               : (L10n.languageCode, L10n.message(action.modelData.key))
                        shown: actionMouse.containsMouse
                    }
                    MouseArea {
                        id: actionMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            if (action.modelData.key === "castToDevice")
                                castSheet.showSheet()
                            else
                                AppRouter.push(action.modelData.route)
                        }
                    }
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "homeList"
        // How far the list is scrolled from its top, header included.
        readonly property real scrolled: contentY - originY
        property real lastScrolled: 0
        // The app bar floats: the first upward scroll brings it back over the list.
        property bool barFloating: false
        anchors.fill: parent
        visible: homeState.contentState === "content"
        onScrolledChanged: {
            if (scrolled <= 56)
                barFloating = false
            else if (scrolled < lastScrolled)
                barFloating = true
            else if (scrolled > lastScrolled)
                barFloating = false
            lastScrolled = scrolled
        }
        model: homeState.sections
        cacheBuffer: 360
        spacing: 0
        boundsBehavior: Flickable.StopAtBounds
        header: AppBar {}
        footer: MiniPlayerScrollClearance {
            playback: home.playback
        }
        delegate: Loader {
            id: section
            required property int index
            required property string kind
            required property string title
            required property string subtitle
            required property string actionLabel
            required property string actionRoute
            required property bool actionPush
            required property string actionExtra
            required property MediaItemListModel items
            required property bool portrait
            width: ListView.view.width
            objectName: "homeSection_" + kind
            // A shelf with its tiles is more than a frame's work: it is made a slice per frame.
            asynchronous: sourceComponent === shelfRow
            sourceComponent: kind === "watchLive" ? watchLiveBlock
                           : kind === "onNow" ? onNowRow
                           : kind === "firstSync" ? firstSyncNotice
                           : kind === "discoveryEmpty" ? discoveryNotice
                           : shelfRow
        }
    }

    Rectangle {
        id: floatingBar
        objectName: "homeFloatingBar"
        width: parent.width
        height: 56
        y: list.barFloating ? 0 : -height
        visible: list.visible && y > -height
        color: AppTheme.background
        Behavior on y { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        AppBar {}
    }

    Component {
        id: shelfRow
        Column {
            id: shelf
            readonly property var section: parent
            width: section ? section.width : 0
            SectionHeader {
                width: parent.width
                title: shelf.section.title
                subtitle: shelf.section.subtitle
                actionLabel: shelf.section.actionLabel
                action: shelf.section.actionRoute === "" ? null : function() {
                    if (shelf.section.actionPush && shelf.section.actionExtra !== "")
                        AppRouter.push(shelf.section.actionRoute, shelf.section.actionExtra)
                    else if (shelf.section.actionPush) AppRouter.push(shelf.section.actionRoute)
                    else AppRouter.go(shelf.section.actionRoute)
                }
            }
            HoverScrollRow {
                width: parent.width
                // The tiles' own height for the shape, with room for the progress line of the
                // rows that resume.
                height: (shelf.section.portrait ? 290 : 200)
                        + (shelf.section.kind === "continue" || shelf.section.kind === "downloaded" ? 20 : 0)
                scrollList: homeShelfRow
                ListView {
                    id: homeShelfRow
                    objectName: "shelfRow_" + shelf.section.kind
                    anchors.fill: parent
                    orientation: ListView.Horizontal
                    spacing: 10
                    leftMargin: 16
                    rightMargin: 16
                    cacheBuffer: 320
                    model: shelf.section.items
                    delegate: MediaTile {
                        readonly property bool continueRow: shelf.section.kind === "continue"
                        compact: true
                        listModel: shelf.section.items
                        // The Continue watching menu plays and removes from that shelf.
                        standardMenu: !continueRow
                        onTapped: function(row) { homeState.openTile(shelf.section.kind, shelf.section.items, row) }
                        onMenuRequested: function(row, position, anchored) {
                            if (continueRow)
                                MediaItemMenus.showContinueWatching(shelf.section.items, row, position, anchored)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: onNowRow
        Column {
            id: onNow
            readonly property var section: parent
            width: section ? section.width : 0
            SectionHeader {
                width: parent.width
                title: onNow.section.title
                subtitle: onNow.section.subtitle
                actionLabel: onNow.section.actionLabel
                action: function() { AppRouter.go("/tv") }
            }
            HoverScrollRow {
                width: parent.width
                height: 210
                scrollList: onNowRow
                ListView {
                    id: onNowRow
                    objectName: "onNowRow"
                    anchors.fill: parent
                    orientation: ListView.Horizontal
                    spacing: 12
                    leftMargin: 16
                    rightMargin: 16
                    cacheBuffer: 160
                    model: homeState.onNow
                    delegate: OnNowShelfCard {
                        onNowModel: homeState.onNow
                        onPlayLive: function(row) { homeState.playOnNow(row, false) }
                        onPlayFromStart: function(row) { homeState.playOnNow(row, true) }
                    }
                }
            }
        }
    }

    Component {
        id: watchLiveBlock
        Column {
            id: block
            readonly property var section: parent
            width: section ? section.width : 0
            topPadding: 12
            bottomPadding: 12
            spacing: 6
            Text {
                x: 16
                text: block.section.title
                color: AppTheme.text
                font.family: AppTheme.headlineSmall.family
                font.pixelSize: AppTheme.headlineSmall.pixelSize
                font.weight: 700
            }
            Text {
                x: 16
                width: parent.width - 32
                text: homeState.watchLiveSubtitle
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                maximumLineCount: 2
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
            }
            AppActionButton {
                id: watchLiveButton
                objectName: "watchLiveButton"
                x: 16
                label: L10n.languageCode, L10n.message("watchLive")
                icon: "\u25C9"
                action: function() { homeState.watchLive() }
                onFocusChange: function(focused) {
                    home.topCta = focused ? watchLiveButton : null
                    if (focused) home.revealTop()
                }
            }
        }
    }

    Component {
        id: firstSyncNotice
        HomeFirstSyncNotice {
            readonly property var section: parent
            width: section ? section.width : 0
            compact: true
            detail: homeState.syncLine
        }
    }

    Component {
        id: discoveryNotice
        Column {
            id: notice
            readonly property var section: parent
            width: section ? section.width : 0
            SectionHeader {
                width: parent.width
                title: notice.section.title
            }
            Text {
                x: 16
                width: parent.width - 32
                text: notice.section.subtitle
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.WordWrap
            }
        }
    }

    Column {
        anchors.fill: parent
        visible: homeState.contentState !== "content"
        AppBar {}
        Item {
            width: parent.width
            height: parent.height - 56
            AppSpinner {
                objectName: "homeSpinner"
                anchors.centerIn: parent
                visible: homeState.contentState === "spinner"
            }
            HomeFirstSyncNotice {
                anchors.fill: parent
                visible: homeState.contentState === "firstSync"
                compact: false
                detail: homeState.syncLine
            }
            EmptyHome {
                objectName: "EmptyHome"
                anchors.fill: parent
                visible: homeState.contentState === "empty"
                // The television pairs with a phone; elsewhere the sources page adds by hand.
                onAction: function() { AppRouter.push(UiEnvironment.tvShell ? "/tv/pair" : "/sources") }
                onFocusTop: home.revealTop
            }
        }
    }

    // The cast button's sheet: with nothing playing a choice becomes the preferred receiver.
    CastDeviceSheet {
        id: castSheet
        anchors.fill: parent
        z: 10
        playback: home.playback
        library: home.library
    }

    ResolvingDialog {
        shown: homeState.resolving
    }
}
