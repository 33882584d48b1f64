import QtQuick
import Zelv.Ui

// "/mylist": two tabs, the watchlist (search, kind, source and sort chips, the grid or its empty
// pane) and the favourite channels (search and grid, or the empty pane). MyListState decides.
FocusScope {
    id: screen

    objectName: "MyListScreen"

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    readonly property alias state: listState
    property int tab: 0
    readonly property var tabLabels: (L10n.languageCode, [L10n.message("myList"), L10n.message("favorites")])
    readonly property real pad: UiEnvironment.tvShell ? 48 : (width >= 820 ? 24 : 16)

    MyListState {
        id: listState
        library: screen.library
    }

    AppBackdrop {
        anchors.fill: parent
    }

    Column {
        id: top
        width: parent.width
        BrowsePageBar {
            width: parent.width
            backName: "myListBack"
            title: L10n.languageCode, L10n.message("myList")
        }
        // On the television the tabs are the segmented bar; elsewhere a row of text tabs.
        TvSegmentBar {
            objectName: "myListTvSegments"
            visible: UiEnvironment.tvShell
            x: screen.pad
            width: Math.min(520, parent.width - 2 * screen.pad)
            height: visible ? 56 : 0
            labels: screen.tabLabels
            selectedIndex: screen.tab
            onSelected: (index) => { screen.tab = index }
        }
        Row {
            x: screen.pad
            visible: !UiEnvironment.tvShell
            height: visible ? 36 : 0
            spacing: 24
            Repeater {
                model: screen.tabLabels
                delegate: Item {
                    id: tabItem
                    required property string modelData
                    required property int index
                    objectName: "myListTab"
                    readonly property string text: modelData
                    width: tabText.implicitWidth
                    height: parent.height
                    Text {
                        id: tabText
                        anchors.centerIn: parent
                        text: tabItem.text
                        color: screen.tab === tabItem.index ? AppTheme.text : AppTheme.mutedText
                        font: AppTheme.titleSmall
                    }
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: 2
                        color: AppTheme.accent
                        visible: screen.tab === tabItem.index
                    }
                    MouseArea { anchors.fill: parent; onClicked: screen.tab = tabItem.index }
                }
            }
        }
    }

    // The watchlist tab.
    Item {
        id: watchTab
        objectName: "myListWatchlistTab"
        anchors { top: top.bottom; topMargin: 8; left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: screen.tab === 0
        Column {
            id: controls
            x: screen.pad
            width: parent.width - 2 * screen.pad
            spacing: 8
            BrowseSearchField {
                objectName: "myListSearch"
                width: parent.width
                hint: L10n.languageCode, L10n.message("myListSearchHint")
                onEdited: function(text) { listState.query = text }
            }
            BrowseChips { width: parent.width; chipName: "myListKindChip"; model: listState.kindChips; onChosenKey: function(key) { listState.chooseKind(key) } }
            BrowseChips { width: parent.width; chipName: "myListSourceChip"; model: listState.sourceChips; onChosenKey: function(key) { listState.chooseSource(key) } }
            BrowseChips { width: parent.width; chipName: "myListSortChip"; model: listState.sortChips; onChosenKey: function(key) { listState.chooseSort(key) } }
        }
        BrowseGrid {
            objectName: "myListGrid"
            anchors { top: controls.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: screen.pad; rightMargin: screen.pad - 10 }
            visible: count > 0
            cells: listState.items
            portrait: listState.portrait
            onOpened: function(row) { listState.open(row) }
        }
        BrowseEmptyPane {
            objectName: "myListEmpty"
            anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: parent.verticalCenter; verticalCenterOffset: controls.height / 2 }
            content: listState.emptyPane
        }
    }

    // The favourite channels tab.
    Item {
        id: favoritesTab
        objectName: "myListFavoritesTab"
        anchors { top: top.bottom; topMargin: 8; left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: screen.tab === 1
        BrowseSearchField {
            id: favoritesSearch
            objectName: "myListFavoritesSearch"
            x: screen.pad
            width: parent.width - 2 * screen.pad
            visible: listState.hasFavorites
            hint: L10n.languageCode, L10n.message("favoritesSearchHint")
            onEdited: function(text) { listState.favoritesQuery = text }
        }
        BrowseGrid {
            objectName: "myListFavoritesGrid"
            anchors { top: favoritesSearch.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: screen.pad; rightMargin: screen.pad - 10 }
            visible: count > 0
            cells: listState.favorites
            portrait: false
            onOpened: function(row) { listState.openFavorite(row) }
        }
        BrowseEmptyPane {
            objectName: "myListFavoritesEmpty"
            anchors.centerIn: parent
            content: listState.favoritesEmptyPane
        }
    }

    ResolvingDialog {
        shown: listState.resolving
    }
}
