import QtQuick
import Zelv.Ui

// The catalogue tab: films and series, as shelves of each category's titles or as a grid of
// category tiles with a filter, under the source filter and the shared browse options.
// CatalogScreenState decides what shows and when the page is rebuilt; this lays it out.
FocusScope {
    id: screen

    objectName: "CatalogScreen"

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    property bool covered: false
    property bool tabVisible: true
    readonly property alias state: catalogState
    readonly property bool tv: UiEnvironment.tvShell
    readonly property bool wide: screen.width >= 900

    CatalogScreenState {
        id: catalogState
        library: screen.library
        playback: screen.playback
        tabVisible: screen.tabVisible
        covered: screen.covered
        scrolling: shelfList.moving || categoryLoader.gridMoving
        scrollOffset: shelfList.contentY - shelfList.originY - shelfList.headerItemHeight
        shelfHeight: 290 + 56
        onFiltersOpened: browseSheetLoader.show()
    }

    AppBackdrop {
        anchors.fill: parent
    }

    // How far the page shown is scrolled from its top.
    readonly property real scrolled: catalogState.categoryMode ? categoryLoader.gridScrolled
                                                               : shelfList.contentY - shelfList.originY
    property real lastScrolled: 0
    property bool lastCategoryMode: false
    // The room the page keeps above its first row for the floating bar: the sum of its rows,
    // known before the column has placed them, so that the lists start below it.
    readonly property real barHeight: appBar.height + tvSegments.height + tabs.height + browseBar.height
    // The app bar floats: it goes away with the page scrolled down, and the first upward scroll
    // brings it back whole.
    property real barShift: 0
    onScrolledChanged: {
        const delta = scrolled - lastScrolled
        lastScrolled = scrolled
        // The other mode's page keeps its own place: the switch itself moves no bar.
        if (catalogState.categoryMode !== lastCategoryMode) {
            lastCategoryMode = catalogState.categoryMode
            return
        }
        if (scrolled <= 0) {
            barSnap.stop()
            barShift = 0
        } else if (delta > 0) {
            barSnap.stop()
            barShift = Math.min(screen.barHeight, barShift + delta)
        } else if (delta < 0 && barShift > 0 && !barSnap.running) {
            barSnap.start()
            // The remote's focus, revealed by this scroll, stays clear of the returning bar.
            if (screen.tv) Qt.callLater(screen.keepFocusClearOfBar)
        }
    }
    Connections {
        target: catalogState
        function onPageChanged() {
            if (catalogState.categoryMode === screen.lastCategoryMode) return
            screen.lastCategoryMode = catalogState.categoryMode
            screen.lastScrolled = screen.scrolled
        }
    }
    NumberAnimation {
        id: barSnap
        target: screen
        property: "barShift"
        to: 0
        duration: 160
        easing.type: Easing.OutCubic
    }
    // A bar control the remote or the keyboard reaches brings the bar back; a focus on the page
    // is kept clear of the bar, once the focus move has revealed it in its view.
    Connections {
        target: screen.Window.window
        function onActiveFocusItemChanged() {
            for (let item = screen.Window.activeFocusItem; item; item = item.parent) {
                if (item === top) {
                    barSnap.stop()
                    screen.barShift = 0
                    return
                }
            }
            Qt.callLater(screen.keepFocusClearOfBar)
        }
    }
    function keepFocusClearOfBar() {
        const focused = screen.Window.activeFocusItem
        let view = null
        for (let item = focused; item && !view; item = item.parent)
            if (item === shelfList || item.objectName === "categoryGrid") view = item
        if (!view || !view.visible) return
        const at = focused.mapToItem(screen, 0, 0).y
        if (at >= screen.barHeight - (barSnap.running ? 0 : screen.barShift)) return
        // Scrolled back, the bar comes back whole: the focus goes below all of it.
        view.contentY = Math.max(view.originY, view.contentY - (screen.barHeight - at))
    }

    Rectangle {
        objectName: "catalogBarBackground"
        anchors.fill: top
        z: 2
        // Clear over the page's top; solid once the page passes under it.
        color: screen.scrolled > 0 ? AppTheme.background : "transparent"
    }

    Column {
        id: top
        objectName: "catalogAppBar"
        width: parent.width
        y: -screen.barShift
        z: 2

        Item {
            id: appBar
            width: parent.width
            height: 56
            Text {
                objectName: "catalogTitle"
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.languageCode, L10n.message("navCatalog")
                color: AppTheme.text
                font.family: AppTheme.titleLarge.family
                font.pixelSize: 18
                font.weight: 700
            }
            Row {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 4
                SourceFilterAppBarChip {
                    id: sourceChip
                    objectName: "catalogSourceChip"
                    visible: catalogState.sourceChipShown
                    anchors.verticalCenter: parent.verticalCenter
                    text: catalogState.sourceChipLabel
                    active: catalogState.sourceChipActive
                    accentColor: catalogState.sourceChipColor
                    onActivated: sourcePickerLoader.show()
                }
                AppIconButton {
                    objectName: "catalogModeToggle"
                    glyph: catalogState.categoryMode ? "\u2630" : "\u25A6"
                    tip: L10n.languageCode, L10n.message(catalogState.categoryMode ? "navCatalog" : "categories")
                    onClicked: catalogState.toggleMode()
                }
                AppIconButton {
                    objectName: "catalogSearch"
                    glyph: "\u2315"
                    tip: L10n.languageCode, L10n.message("search")
                    onClicked: AppRouter.push("/search")
                }
                AppIconButton {
                    objectName: "catalogMyList"
                    glyph: "\u2691"
                    tip: L10n.languageCode, L10n.message("myList")
                    onClicked: AppRouter.push("/mylist")
                }
            }
        }

        // The television's films and series segments.
        TvSegmentBar {
            id: tvSegments
            objectName: "catalogTvSegments"
            visible: screen.tv
            x: 16
            width: Math.min(520, parent.width - 32)
            height: visible ? 48 : 0
            labels: L10n.languageCode, [L10n.message("movies"), L10n.message("series")]
            selectedIndex: catalogState.tab
            onSelected: (index) => { catalogState.tab = index }
        }

        Row {
            id: tabs
            x: 16
            visible: !screen.tv
            height: visible ? 36 : 0
            spacing: 8
            Repeater {
                model: ["movies", "series"]
                delegate: Item {
                    id: tabItem
                    required property int index
                    required property string modelData
                    objectName: "catalogTab_" + modelData
                    readonly property bool selected: catalogState.tab === index
                    width: tabText.implicitWidth + 24
                    height: 32
                    anchors.verticalCenter: parent.verticalCenter
                    activeFocusOnTab: true
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: tabItem.activeFocus ? AppTheme.highSurface : "transparent"
                    }
                    Text {
                        id: tabText
                        anchors.centerIn: parent
                        text: L10n.languageCode, L10n.message(tabItem.modelData)
                        color: tabItem.selected ? AppTheme.text : AppTheme.mutedText
                        font: AppTheme.labelLarge
                    }
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: 2
                        color: tabItem.selected ? AppTheme.accent : "transparent"
                    }
                    MouseArea { anchors.fill: parent; onClicked: catalogState.tab = tabItem.index }
                    Keys.onReturnPressed: catalogState.tab = tabItem.index
                }
            }
        }

        CatalogBrowseBar {
            id: browseBar
            objectName: "catalogBrowseBar"
            width: parent.width
            controls: catalogState.browse
        }
    }

    // The page runs under the floating bar: its lists begin with room for the bar.
    Item {
        id: body
        anchors.fill: parent
        clip: true

        Column {
            objectName: "catalogEmpty"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: screen.barHeight / 2
            width: parent.width - 56
            spacing: 16
            visible: catalogState.pageState !== "content"
            AppSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: catalogState.pageState === "loading"
            }
            Text {
                objectName: "catalogEmptyText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: catalogState.emptyText
                color: AppTheme.mutedText
                font: AppTheme.bodyLarge
                wrapMode: Text.WordWrap
            }
        }

        ListView {
            id: shelfList
            objectName: "catalogShelves"
            anchors.fill: parent
            visible: catalogState.pageState === "content" && !catalogState.categoryMode
            readonly property real headerItemHeight: headerItem ? headerItem.height : 0
            // A header that grows (laid out after the view, or discovery rows arriving) while
            // the page rests at its top keeps the page at its top, the bar's room included.
            property bool atTop: true
            onContentYChanged: atTop = contentY - originY <= 0.5
            onOriginYChanged: if (atTop) positionViewAtBeginning()
            model: catalogState.categoryMode ? null : catalogState.shelves
            cacheBuffer: 600
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            header: Column {
                width: shelfList.width
                Item {
                    width: parent.width
                    height: screen.barHeight
                }
                // Discovery found nothing of this catalogue: say why instead of two empty rows.
                Column {
                    objectName: "catalogDiscoveryEmpty"
                    width: parent.width
                    visible: catalogState.discoveryEmpty
                    bottomPadding: 8
                    SectionHeader {
                        width: parent.width
                        title: L10n.languageCode, L10n.message("trendingAndPopular")
                    }
                    Text {
                        x: 16
                        width: parent.width - 32
                        text: L10n.languageCode, L10n.message("tmdbDiscoveryEmpty")
                        color: AppTheme.mutedText
                        font: AppTheme.bodyMedium
                        wrapMode: Text.WordWrap
                    }
                }
                Repeater {
                    model: [
                        { key: "trending", items: catalogState.trending },
                        { key: "popular", items: catalogState.popular }
                    ]
                    // A row without titles is not shown: made once it has some.
                    delegate: Loader {
                        id: discovery
                        required property var modelData
                        readonly property MediaItemListModel items: modelData.items
                        width: shelfList.width
                        active: items.count > 0
                        sourceComponent: Column {
                            SectionHeader {
                                width: parent.width
                                title: L10n.languageCode, L10n.message(discovery.modelData.key)
                                subtitle: L10n.languageCode, L10n.message(discovery.modelData.key + "InYourCatalog")
                            }
                            HoverScrollRow {
                                width: parent.width
                                height: discovery.items.count > 0 ? 290 : 0
                                scrollList: discoveryRow
                                ListView {
                                    id: discoveryRow
                                    anchors.fill: parent
                                    orientation: ListView.Horizontal
                                    spacing: 10
                                    leftMargin: 16
                                    rightMargin: 16
                                    cacheBuffer: 720
                                    model: discovery.items
                                    delegate: MediaTile {
                                        compact: true
                                        listModel: discovery.items
                                        onTapped: function(row) { catalogState.openDiscoveryItem(discovery.modelData.key, row) }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            delegate: Column {
                id: shelf
                required property int index
                required property string title
                required property string subtitle
                required property bool favorite
                required property bool loading
                required property string emptyText
                required property MediaItemListModel items
                required property bool portrait
                required property string shelfKey
                objectName: shelfKey
                width: ListView.view.width
                // A pooled shelf is only culled: hidden, its row is no one's to find or hover.
                ListView.onPooled: shelf.visible = false
                ListView.onReused: shelf.visible = true
                // Known before the column places its children: a shelf 0 px tall while the view
                // is still being laid out makes the view create every shelf of the catalogue.
                height: shelfHeader.height + shelfBody.height
                // A shelf given another row starts at its first title.
                onItemsChanged: {
                    const row = rowLoader.item ? (rowLoader.item as HoverScrollRow).scrollList : null
                    if (row) row.contentX = row.originX - row.leftMargin
                }
                SectionHeader {
                    id: shelfHeader
                    width: parent.width
                    title: shelf.title
                    subtitle: shelf.subtitle
                    actionLabel: L10n.languageCode, L10n.message("seeAll")
                    action: function() { catalogState.openCategory(shelf.index) }
                    isFavorite: shelf.favorite
                    toggleFavorite: function() { catalogState.toggleFavorite(shelf.index) }
                }
                Item {
                    id: shelfBody
                    width: parent.width
                    height: shelf.portrait ? 290 : 200
                    // The page under a moving shelf is repainted as one rectangle, heading included.
                    RepaintArea {
                        y: -shelfHeader.height
                        width: parent.width
                        height: shelf.height
                    }
                    // A row with its tiles is more than a frame's work: the heading shows at once,
                    // the row is made a slice per frame.
                    Loader {
                        id: rowLoader
                        anchors.fill: parent
                        asynchronous: true
                        visible: shelf.items && shelf.items.count > 0
                        sourceComponent: HoverScrollRow {
                            objectName: "shelfScrollRow"
                            scrollList: shelfRow
                            ShelfTiles {
                                id: shelfTiles
                                source: shelf.items
                            }
                            ListView {
                                id: shelfRow
                                objectName: "shelfRow"
                                anchors.fill: parent
                                orientation: ListView.Horizontal
                                spacing: 10
                                leftMargin: 16
                                rightMargin: 16
                                // Tiles past the shelf's edge are made when it scrolls sideways: while
                                // the page scrolls, a shelf coming into view makes only what shows.
                                cacheBuffer: 0
                                reuseItems: true
                                model: shelfTiles.rows
                                delegate: MediaTile {
                                    compact: true
                                    listModel: shelf.items
                                    onTapped: function(row) { catalogState.openShelfItem(shelf.index, row) }
                                }
                            }
                        }
                    }
                    // Made only for a shelf without titles: most shelves come with theirs.
                    Loader {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        active: !shelf.items || shelf.items.count === 0
                        sourceComponent: Row {
                            objectName: "shelfEmpty"
                            spacing: 10
                            AppSpinner {
                                width: 22
                                height: 22
                                visible: shelf.loading
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                objectName: "shelfEmptyText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: shelf.loading ? L10n.message("loadingEllipsis") : shelf.emptyText
                                color: AppTheme.mutedText
                                font: AppTheme.bodyMedium
                            }
                        }
                    }
                }
            }
            footer: MiniPlayerScrollClearance {
                playback: screen.playback
            }
        }

        // Made when the list of categories is first asked for, and kept.
        Loader {
            id: categoryLoader
            anchors.fill: parent
            visible: catalogState.pageState === "content" && catalogState.categoryMode
            active: false
            property bool gridMoving: false
            property real gridScrolled: 0
            Connections {
                target: catalogState
                function onPageChanged() { if (catalogState.categoryMode) categoryLoader.active = true }
            }
            Component.onCompleted: if (catalogState.categoryMode) active = true
            sourceComponent: Item {
                id: categorySection
                Text {
                    objectName: "noCategoriesMatch"
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: (categoryGrid.headerItem ? categoryGrid.headerItem.height : 0) / 2
                    visible: catalogState.shelves.count === 0
                    text: L10n.languageCode, L10n.message("noCategoriesMatch")
                    color: AppTheme.mutedText
                    font: AppTheme.bodyLarge
                }
                GridView {
                    id: categoryGrid
                    objectName: "categoryGrid"
                    anchors.fill: parent
                    anchors.leftMargin: screen.tv ? 10 : 16
                    anchors.rightMargin: screen.tv ? 4 : 8
                    onMovingChanged: categoryLoader.gridMoving = moving
                    property bool atTop: true
                    onContentYChanged: {
                        categoryLoader.gridScrolled = contentY - originY
                        atTop = contentY - originY <= 0.5
                    }
                    onOriginYChanged: {
                        if (atTop) positionViewAtBeginning()
                        categoryLoader.gridScrolled = contentY - originY
                    }
                    // The heading and the filter scroll with the tiles, under the floating bar.
                    header: Column {
                        // Lined up with the page, not the grid's margins.
                        readonly property real pageX: 16 - categoryGrid.anchors.leftMargin
                        width: categoryGrid.width
                        spacing: 8
                        bottomPadding: 8
                        Item {
                            width: parent.width
                            height: screen.barHeight - parent.spacing
                        }
                        Text {
                            objectName: "categoryHeader"
                            x: parent.pageX
                            topPadding: 8
                            text: catalogState.categoryHeader
                            color: AppTheme.text
                            font.family: AppTheme.titleMedium.family
                            font.pixelSize: AppTheme.titleMedium.pixelSize
                            font.weight: 700
                        }
                        Rectangle {
                            visible: !screen.tv
                            x: parent.pageX
                            width: categorySection.width - 32
                            height: 36
                            radius: 8
                            color: AppTheme.raisedSurface
                            border.width: 1
                            border.color: filterInput.activeFocus ? AppTheme.accent : AppTheme.outline
                            Text {
                                id: searchGlyph
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: "\u2315"
                                color: AppTheme.mutedText
                                font.pixelSize: 16
                            }
                            BareTextInput {
                                id: filterInput
                                objectName: "categoryFilterField"
                                anchors { left: searchGlyph.right; leftMargin: 8; right: clearButton.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                                color: AppTheme.text
                                font: AppTheme.bodyMedium
                                clip: true
                                text: catalogState.categoryFilter
                                onTextEdited: catalogState.setCategoryFilter(text)
                                Text {
                                    anchors.fill: parent
                                    visible: filterInput.text === ""
                                    text: L10n.languageCode, L10n.message("filterCategoriesHint")
                                    color: AppTheme.faintText
                                    font: AppTheme.bodyMedium
                                }
                            }
                            AppIconButton {
                                id: clearButton
                                objectName: "categoryFilterClear"
                                anchors.right: parent.right
                                width: filterInput.text !== "" ? 32 : 0
                                height: parent.height
                                visible: filterInput.text !== ""
                                faceRadius: 8
                                glyph: "\u2715"
                                glyphSize: 14
                                tint: AppTheme.mutedText
                                tip: L10n.languageCode, L10n.message("clear")
                                onClicked: { filterInput.text = ""; catalogState.setCategoryFilter("") }
                            }
                        }
                    }
                    readonly property int columns: screen.tv ? (width >= 1600 ? 5 : width >= 1200 ? 4 : 3)
                                                             : LiveChannelListLayout.categoryColumns(Window.width, Window.height)
                    readonly property real gap: screen.tv || screen.wide ? 6 : 8
                    cellWidth: width / columns
                    cellHeight: Math.round(cellWidth / LiveChannelListLayout.categoryAspectRatio(Window.width, Window.height))
                    clip: true
                    model: catalogState.categoryMode ? catalogState.shelves : null
                    boundsBehavior: Flickable.StopAtBounds
                    delegate: Item {
                        id: tile
                        required property int index
                        required property string title
                        required property bool favorite
                        objectName: "categoryTile"
                        readonly property string text: title
                        width: categoryGrid.cellWidth
                        height: categoryGrid.cellHeight
                        Rectangle {
                            anchors.fill: parent
                            anchors.rightMargin: categoryGrid.gap
                            anchors.bottomMargin: categoryGrid.gap
                            radius: screen.tv || screen.wide ? 8 : 12
                            color: tileMouse.containsMouse ? AppTheme.highSurface : AppTheme.surface
                            HorizontalScrollText {
                                anchors { left: parent.left; leftMargin: 12; right: tileStar.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                                text: tile.title
                                font.pixelSize: 13
                                font.weight: Font.Bold
                            }
                            MouseArea {
                                id: tileMouse
                                anchors.fill: parent
                                enabled: !screen.tv
                                hoverEnabled: true
                                onClicked: catalogState.openCategory(tile.index)
                                onPressAndHold: catalogState.toggleFavorite(tile.index)
                            }
                            Item {
                                id: tileStar
                                objectName: "categoryTileStar"
                                // Compact on the television and beside the rail.
                                readonly property bool small: screen.tv || LiveChannelListLayout.useRail(Window.width, Window.height)
                                anchors { right: chevron.left; verticalCenter: parent.verticalCenter }
                                width: small ? 28 : 32
                                height: width
                                Text {
                                    anchors.centerIn: parent
                                    text: tile.favorite ? "\u2605" : "\u2606"
                                    color: tile.favorite ? AppTheme.accent : AppTheme.mutedText
                                    font.pixelSize: tileStar.small ? 16 : 20
                                }
                                ToolTipText {
                                    objectName: "categoryTileStarTip"
                                    text: L10n.languageCode, L10n.message(tile.favorite ? "favorited" : "favorite")
                                    shown: starMouse.containsMouse
                                }
                                MouseArea {
                                    id: starMouse
                                    anchors.fill: parent
                                    enabled: !screen.tv
                                    hoverEnabled: true
                                    onClicked: catalogState.toggleFavorite(tile.index)
                                }
                            }
                            // On the television the whole tile is one focus stop: select opens the
                            // category, long select stars it.
                            TvFocusable {
                                objectName: "categoryTileFocus"
                                anchors.fill: parent
                                enabled: screen.tv
                                visible: enabled
                                radius: 8
                                selectAction: function() { catalogState.openCategory(tile.index) }
                                longSelectAction: function() { catalogState.toggleFavorite(tile.index) }
                            }
                            Text {
                                id: chevron
                                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                                text: "\u203A"
                                color: AppTheme.mutedText
                                font.pixelSize: 20
                            }
                        }
                    }
                    footer: MiniPlayerScrollClearance {
                        playback: screen.playback
                    }
                }
            }
        }
    }

    // The source filter: all sources, or any set of the sources that bring a catalogue. Made at
    // its first opening: most visits never open it.
    Loader {
        id: sourcePickerLoader
        anchors.fill: parent
        z: 50
        active: false
        property bool open: false
        function show() {
            active = true
            open = true
        }
        sourceComponent: FocusScope {
            id: sourcePicker
            readonly property bool open: sourcePickerLoader.open
            property var chosen: []
            visible: open
            onOpenChanged: {
                if (!open) return
                const ids = []
                for (const c of catalogState.sourceChoices) if (c.selected) ids.push(c.id)
                chosen = ids
                pickerColumn.forceActiveFocus()
            }
            Rectangle {
                anchors.fill: parent
                color: "#8a000000"
                MouseArea { anchors.fill: parent; onClicked: sourcePickerLoader.open = false }
            }
            Rectangle {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                height: pickerColumn.implicitHeight + 24
                radius: 12
                color: AppTheme.surface
                MouseArea { anchors.fill: parent }
                Column {
                    id: pickerColumn
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                    spacing: 4
                    focus: true
                    Text {
                        text: L10n.languageCode, L10n.message("allSources")
                        objectName: "sourcePickAll"
                        color: sourcePicker.chosen.length === 0 ? AppTheme.accent : AppTheme.text
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        height: 38
                        verticalAlignment: Text.AlignVCenter
                        MouseArea { anchors.fill: parent; enabled: !screen.tv; onClicked: sourcePicker.chosen = [] }
                        TvFocusable {
                            anchors.fill: parent
                            enabled: screen.tv
                            visible: enabled
                            radius: 6
                            selectAction: function() { sourcePicker.chosen = [] }
                        }
                    }
                    Repeater {
                        model: catalogState.sourceChoices
                        delegate: Rectangle {
                            id: choice
                            required property var modelData
                            readonly property bool picked: sourcePicker.chosen.indexOf(modelData.id) >= 0
                            readonly property string text: modelData.name
                            objectName: "sourcePickRow"
                            width: pickerColumn.width
                            height: 38
                            radius: 6
                            color: picked ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.16) : "transparent"
                            Rectangle {
                                id: dot
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                radius: 5
                                color: choice.modelData.color !== "" ? choice.modelData.color : AppTheme.highSurface
                            }
                            Text {
                                anchors { left: dot.right; leftMargin: 10; verticalCenter: parent.verticalCenter }
                                text: choice.modelData.name
                                color: AppTheme.text
                                font.pixelSize: 14
                            }
                            Text {
                                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                                visible: choice.picked
                                text: "\u2713"
                                color: AppTheme.accent
                            }
                            function toggle() {
                                const ids = sourcePicker.chosen.slice()
                                const at = ids.indexOf(choice.modelData.id)
                                if (at >= 0) ids.splice(at, 1)
                                else ids.push(choice.modelData.id)
                                sourcePicker.chosen = ids
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: !screen.tv
                                onClicked: choice.toggle()
                            }
                            TvFocusable {
                                anchors.fill: parent
                                enabled: screen.tv
                                visible: enabled
                                radius: 6
                                selectAction: function() { choice.toggle() }
                            }
                        }
                    }
                    AppButton {
                        objectName: "sourcePickApply"
                        anchors.right: parent.right
                        size: "sm"
                        label: L10n.languageCode, L10n.message("ok")
                        action: function() {
                            catalogState.pickSources(sourcePicker.chosen)
                            sourcePickerLoader.open = false
                        }
                    }
                }
            }
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Escape || TvKeys.isBack(event.key)) {
                    sourcePickerLoader.open = false
                    event.accepted = true
                }
            }
        }
    }

    // Made at its first opening, as the source filter.
    Loader {
        id: browseSheetLoader
        anchors.fill: parent
        z: 60
        active: false
        function show() {
            active = true
            (item as CatalogBrowseSheet).show()
        }
        sourceComponent: CatalogBrowseSheet {
            controls: catalogState.browse
        }
    }
}
