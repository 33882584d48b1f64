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

    function revealTop() {
        if (!home.tv || !homeState.topCtaPresent) return
        list.positionViewAtBeginning()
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
                model: [
                    { key: "downloads", icon: "\u2B73", route: "/downloads" },
                    { key: "search", icon: "\u2315", route: "/search" },
                    { key: "history", icon: "\u21BA", route: "/history" },
                    { key: "addSource", icon: "\u271A", route: "/sources" }
                ]
                delegate: Item {
                    id: action
                    required property var modelData
                    objectName: "homeAction_" + modelData.key
                    width: 40
                    height: 40
                    Text {
                        anchors.centerIn: parent
                        text: action.modelData.icon
                        color: actionMouse.containsMouse ? AppTheme.text : AppTheme.mutedText
                        font.pixelSize: 20
                    }
                    ToolTipText {
                        text: L10n.languageCode, L10n.message(action.modelData.key)
                        shown: actionMouse.containsMouse
                    }
                    MouseArea {
                        id: actionMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: AppRouter.push(action.modelData.route)
                    }
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "homeList"
        anchors.fill: parent
        visible: homeState.contentState === "content"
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
                    if (shelf.section.actionPush) AppRouter.push(shelf.section.actionRoute)
                    else AppRouter.go(shelf.section.actionRoute)
                }
            }
            HoverScrollRow {
                width: parent.width
                height: shelf.section.portrait ? 290 : 200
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
                        compact: true
                        listModel: shelf.section.items
                        onTapped: function(row) { homeState.openTile(shelf.section.kind, shelf.section.items, row) }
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
                onFocusChange: function(focused) { if (focused) home.revealTop() }
            }
        }
    }

    Component {
        id: firstSyncNotice
        HomeFirstSyncNotice {
            readonly property var section: parent
            width: section ? section.width : 0
            compact: true
            detail: homeState.statusLine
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
                // The home's status line is a diagnostic summary, not the sync's status line.
                detail: ""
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
}
