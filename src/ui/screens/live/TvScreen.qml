import QtQuick
import Zelv.Ui

// The live tab ("/tv"): its Categories, Channels and Guide pages under one header. Everything
// it lists and decides is TvScreenState's; this file only lays out and forwards input.
FocusScope {
    id: screen

    // Given by the screen host.
    property LibraryProvider library: null
    property PlaybackProvider playback: null
    readonly property TvScreenState liveState: tvState
    readonly property bool tvShell: UiEnvironment.tvShell
    // The open panel over the page: "", "filters", "sort", "category" or "sources".
    property string panel: ""

    objectName: "TvScreen"
    focus: true
    // The header moving up out of sight stays inside the screen.
    clip: true
    // Hidden (another branch, a page over it) it does no work.
    readonly property bool shown: visible

    function labelsOf(first, list, key) {
        var out = [first]
        for (var i = 0; i < list.length; ++i)
            out.push(list[i][key])
        return out
    }
    function chosenOf(list) {
        for (var i = 0; i < list.length; ++i)
            if (list[i].selected)
                return i + 1
        return 0
    }

    // The floating header: scrolling a page down moves it up out of sight by as much, scrolling
    // up brings it back at once; the page grows into the space it leaves.
    property real headerShift: 0
    // Where each page's view was at its last report (by its name), so a view's first move
    // counts too.
    property var lastScrollY: ({})
    // Set while the header moves. A view that the page's new size moves meanwhile (the guide's
    // channels follow its rows, which follow the page's height) is followed once the header is
    // in place, not from inside its move (a binding loop), and a few times at most.
    property bool shifting: false
    property var movedWhileShifting: null
    function follow(view) {
        if (!view || !view.visible)
            return
        if (shifting) {
            movedWhileShifting = view
            return
        }
        for (let pass = 0; pass < 4 && view; ++pass) {
            movedWhileShifting = null
            followOnce(view)
            view = movedWhileShifting
        }
        movedWhileShifting = null
    }
    function followOnce(view) {
        const y = view.contentY - view.originY
        const key = view.objectName
        const last = lastScrollY[key]
        lastScrollY[key] = y
        const delta = last === undefined ? y : y - last
        if (y <= 0) {
            moveHeader(0)
            return
        }
        // The page growing under a hidden header pulls a list at its end back: that is no
        // scroll up.
        if (delta < 0 && y >= view.contentHeight - view.height - 1)
            return
        moveHeader(Math.max(0, Math.min(header.height, headerShift + delta)))
    }
    function moveHeader(shift) {
        shifting = true
        headerShift = shift
        shifting = false
    }
    function showHeader() {
        moveHeader(0)
    }
    function within(item, ancestor) {
        for (let p = item; p; p = p.parent)
            if (p === ancestor)
                return true
        return false
    }
    readonly property int shownPage: tvState.tabIndex
    onShownPageChanged: showHeader()

    TvScreenState {
        id: tvState
        library: screen.library
        playback: screen.playback
        active: screen.shown
    }

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    // ---- header ----
    Column {
        id: header
        objectName: "tvHeader"
        anchors { left: parent.left; right: parent.right }
        y: -screen.headerShift
        // The remote reaching one of its controls brings it back.
        readonly property bool holdsFocus: screen.within(screen.Window.activeFocusItem, header)
        onHoldsFocusChanged: if (holdsFocus) screen.showHeader()

        Item {
            width: parent.width
            height: 44
            Text {
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                text: L10n.message("navTv")
                color: AppTheme.text
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Row {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 8
                SourceFilterAppBarChip {
                    objectName: "tvSourceChip"
                    visible: tvState.showSourceChip
                    anchors.verticalCenter: parent.verticalCenter
                    text: tvState.sourceLabel
                    active: screen.chosenOf(tvState.sourceChoices) > 0
                    accentColor: tvState.sourceChipColor
                    onActivated: screen.panel = "sources"
                }
                AppSpinner {
                    visible: tvState.busy
                    width: 16; height: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
                TvIconButton {
                    objectName: "tvHeaderSports"
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "\u26BD"
                    glyphSize: 18
                    tip: L10n.languageCode, L10n.message("sportsSettings")
                    onClicked: tvState.navigate("/sports")
                }
                TvIconButton {
                    objectName: "tvHeaderSearch"
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "\u2315"
                    glyphSize: 20
                    tip: L10n.languageCode, L10n.message("search")
                    onClicked: tvState.navigate("/search")
                }
                TvIconButton {
                    objectName: "tvHeaderSources"
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "\u2699"
                    glyphSize: 18
                    tip: L10n.languageCode, L10n.message("manageSources")
                    onClicked: tvState.navigate("/sources")
                }
            }
        }

        Row {
            id: tabBar
            objectName: "tvTabs"
            height: 36
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24
            Repeater {
                model: [L10n.message("categories"), L10n.message("channels"), L10n.message("guide")]
                delegate: Item {
                    id: tab
                    required property int index
                    required property string modelData
                    objectName: "tvTab" + index
                    width: tabLabel.implicitWidth + 16
                    height: tabBar.height
                    Text {
                        id: tabLabel
                        anchors.centerIn: parent
                        text: tab.modelData
                        color: tvState.tabIndex === tab.index ? AppTheme.text : AppTheme.mutedText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width; height: 2
                        color: AppTheme.accent
                        visible: tvState.tabIndex === tab.index
                    }
                    MouseArea { anchors.fill: parent; enabled: !UiEnvironment.tvShell; onClicked: tvState.tabIndex = tab.index }
                    // On the television the element is one focus stop.
                    TvFocusable {
                        anchors.fill: parent
                        objectName: "tvTabFocus" + tab.index
                        enabled: UiEnvironment.tvShell
                        visible: enabled
                        radius: 8
                        selectAction: function() { tvState.tabIndex = tab.index }
                    }
                }
            }
        }

        // The sync or guide reload under way.
        Row {
            visible: tvState.syncStatus !== ""
            height: visible ? 22 : 0
            spacing: 6
            leftPadding: 16
            AppSpinner { width: 12; height: 12; anchors.verticalCenter: parent.verticalCenter }
            Text {
                width: header.width - 60
                text: tvState.syncStatus
                color: AppTheme.mutedText
                font.pixelSize: 11
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // ---- pages ----
    Item {
        id: pages
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }

        TvCategoriesTab {
            anchors.fill: parent
            visible: tvState.tabIndex === 0
            liveState: tvState
            playback: screen.playback
            onViewScrolled: (view) => screen.follow(view)
        }

        // Channels.
        Item {
            id: channelsPage
            objectName: "tvChannelsPage"
            anchors.fill: parent
            visible: tvState.tabIndex === 1

            // The list that holds the focus hands it to the one that replaces it (For-you shelves
            // and the plain list); focus elsewhere (the search field, another page) stays.
            readonly property bool shelvesShown: tvState.showShelves
            onShelvesShownChanged: {
                if (shelvesShown && channelList.focus)
                    shelfList.focus = true
                else if (!shelvesShown && shelfList.focus)
                    channelList.focus = true
            }

            Column {
                id: toolbar
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                spacing: 4
                IptvToolbar {
                    id: search
                    objectName: "tvToolbar"
                    width: parent.width
                    hint: L10n.languageCode, L10n.message("searchChannels")
                    text: tvState.searchText
                    countLabel: tvState.countLabel
                    filtersActive: tvState.filtersActive
                    onEdited: (text) => tvState.searchText = text
                    onCleared: tvState.clearSearch()
                    onFiltersClicked: screen.panel = "filters"
                    phoneRemoteEntry: PhoneRemote.entryAvailable
                    onPhoneRemoteClicked: PhoneRemote.open(text => tvState.searchText = text)
                }
                Flickable {
                    id: chipStrip
                    objectName: "tvChips"
                    visible: tvState.showChips
                    width: parent.width
                    height: visible ? 34 : 0
                    contentWidth: chipRow.implicitWidth
                    clip: true
                    flickableDirection: Flickable.HorizontalFlick
                    Row {
                        id: chipRow
                        spacing: 6
                        Repeater {
                            model: tvState.chipValues
                            delegate: TvHeaderChip {
                                required property int index
                                required property string modelData
                                objectName: "tvChip"
                                chipValue: modelData
                                text: tvState.chipLabels[index] ?? modelData
                                active: tvState.chipSelected === modelData
                                onClicked: tvState.chooseChip(modelData)
                            }
                        }
                    }
                }
            }

            // The channels as one list or a grid of columns; the For-you shelves as one section
            // each under its heading, in one scroll view.
            TvChannelLines {
                id: channelList
                objectName: "tvChannelList"
                anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom; topMargin: 8 }
                focus: true
                visible: !tvState.loading && !tvState.showShelves && count > 0
                playback: screen.playback
                rows: tvState.showShelves ? null : tvState.channels
                // No lines made beyond the view: the software renderer walks every line that
                // exists, in view or not, on each frame; a line scrolled in reuses one that left.
                cacheBuffer: 0
                onTapped: (row) => tvState.play(row)
                onFavoriteClicked: (row) => tvState.toggleFavorite(row)
                onStartOverClicked: (row) => tvState.startOver(row)
                Keys.onReturnPressed: tvState.play(currentIndex)
                Keys.onEnterPressed: tvState.play(currentIndex)
                onContentYChanged: { report(); screen.follow(channelList) }
                onHeightChanged: report()
                onCountChanged: report()
                onColumnsChanged: report()
                function report() {
                    if (!tvState.showShelves)
                        tvState.scrolled(contentY - originY, height, Math.max(0, contentHeight - height),
                                         columns, cellHeight)
                }
            }

            // New rows start at the top (the view keeps its current row in sight): a list of other
            // channels shows from its first row, a reload of the same list where it was.
            Connections {
                target: tvState
                function onListReplaced(offset) {
                    const view = tvState.showShelves ? shelfList : channelList
                    if (offset <= 0) {
                        // The old list's current row means nothing in the new one.
                        if (view === channelList && channelList.currentIndex > 0)
                            channelList.currentIndex = 0
                        view.positionViewAtBeginning()
                        return
                    }
                    view.contentY = view.originY + Math.min(offset, Math.max(0, view.contentHeight - view.height))
                }
            }

            ListView {
                id: shelfList
                objectName: "tvShelfList"
                readonly property var sections: tvState.channels.sections
                anchors.fill: channelList
                clip: true
                visible: !tvState.loading && tvState.showShelves && sections.length > 0
                boundsBehavior: Flickable.StopAtBounds
                // The arrows are the sections' own; past a section's edge they land here.
                keyNavigationEnabled: false
                model: tvState.showShelves ? sections : []
                bottomMargin: UiEnvironment.tvShell ? MiniPlayerLayout.miniPlayerScrollBottomInset(true, screen.playback !== null && screen.playback.minimized) : 0
                delegate: FocusScope {
                    id: shelf
                    required property int index
                    required property var modelData
                    property alias rows: shelfRows
                    readonly property bool isCurrent: ListView.isCurrentItem
                    objectName: "tvShelf"
                    onIsCurrentChanged: {
                        if (!isCurrent || shelfList.entering === 0)
                            return
                        shelfRows.currentIndex = shelfList.entering > 0 ? 0 : shelfRows.count - 1
                        shelfList.entering = 0
                        shelfRows.forceActiveFocus()
                    }
                    width: shelfList.width
                    height: heading.height + shelfRows.height
                    // On the television Up from the first row of the language shelf stops on
                    // its heading, and Down from there goes back to the rows.
                    Keys.onUpPressed: (event) => {
                        if (seeAllStop.enabled && shelfRows.activeFocus && shelfRows.currentIndex < shelfRows.columns) {
                            seeAllStop.forceActiveFocus()
                            if (shelf.y < shelfList.contentY)
                                shelfList.contentY = shelf.y
                            event.accepted = true
                        } else {
                            event.accepted = false
                        }
                    }
                    Keys.onDownPressed: (event) => {
                        if (seeAllStop.activeFocus) {
                            shelfRows.currentIndex = 0
                            shelfRows.forceActiveFocus()
                            event.accepted = true
                        } else {
                            event.accepted = false
                        }
                    }
                    // The title, its subtitle under it; the language shelf's heading opens the
                    // whole list in that language.
                    Item {
                        id: heading
                        readonly property bool seeAll: shelf.modelData.id === "locale"
                        readonly property string subtitle: shelf.modelData.subtitle || ""
                        width: parent.width
                        height: headingTexts.implicitHeight + 10
                        Column {
                            id: headingTexts
                            x: 16
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 2
                            width: parent.width - x - (seeAllLabel.visible ? seeAllLabel.width + 24 : 16)
                            Text {
                                objectName: "tvShelfHeading"
                                width: parent.width
                                text: shelf.modelData.title
                                color: AppTheme.text
                                font.pixelSize: 15
                                font.weight: Font.Bold
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "tvShelfSubtitle"
                                visible: heading.subtitle !== ""
                                width: parent.width
                                text: heading.subtitle
                                color: AppTheme.mutedText
                                font.pixelSize: 12
                                elide: Text.ElideRight
                            }
                        }
                        Text {
                            id: seeAllLabel
                            visible: heading.seeAll
                            anchors { right: parent.right; rightMargin: 16; verticalCenter: headingTexts.verticalCenter }
                            text: L10n.message("seeAll") + "  \u203A"
                            color: AppTheme.accent
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: heading.seeAll && !UiEnvironment.tvShell
                            onClicked: tvState.openLocaleBrowse()
                        }
                        TvFocusable {
                            id: seeAllStop
                            objectName: "tvShelfSeeAll"
                            anchors.fill: parent
                            enabled: heading.seeAll && UiEnvironment.tvShell
                            visible: enabled
                            radius: 8
                            selectAction: function() { tvState.openLocaleBrowse() }
                        }
                    }
                    LiveChannelSliverList {
                        id: shelfRows
                        anchors { top: heading.bottom; left: parent.left; right: parent.right }
                        focus: true
                        rows: tvState.channels
                        first: shelf.modelData.first
                        size: shelf.modelData.count
                        delegate: TvChannelRow {
                            width: shelfRows.rowWidth
                            rowOffset: shelfRows.first
                            listModel: tvState.channels
                            current: GridView.isCurrentItem && shelfRows.activeFocus
                            onTapped: (row) => tvState.play(row)
                            onFavoriteClicked: (row) => tvState.toggleFavorite(row)
                            onStartOverClicked: (row) => tvState.startOver(row)
                        }
                        onCurrentIndexChanged: if (activeFocus) shelfList.keepInSight(shelf)
                        onActiveFocusChanged: if (activeFocus) shelfList.keepInSight(shelf)
                        Keys.onReturnPressed: tvState.play(first + currentIndex)
                        Keys.onEnterPressed: tvState.play(first + currentIndex)
                    }
                }
                // Past the last row of a section the next one's first row, past the first row
                // the previous one's last.
                Keys.onDownPressed: (event) => enterSection(currentIndex + 1, true, event)
                Keys.onUpPressed: (event) => enterSection(currentIndex - 1, false, event)
                // Set while a key moves into another section; that section's rows take it.
                property int entering: 0
                function enterSection(i, fromTop, event) {
                    if (i < 0 || i >= count) {
                        event.accepted = false
                        return
                    }
                    entering = fromTop ? 1 : -1
                    currentIndex = i
                }
                // The focused row in sight; a section's first row brings its heading along.
                function keepInSight(shelf) {
                    const rows = shelf.rows
                    const rowTop = shelf.y + rows.y + rows.currentY
                    const top = rows.currentY === 0 ? shelf.y : rowTop
                    const bottom = rowTop + rows.cellHeight
                    if (top < contentY)
                        contentY = top
                    else if (bottom > contentY + height)
                        contentY = bottom - height
                }
                onContentYChanged: { report(); screen.follow(shelfList) }
                onHeightChanged: report()
                onCountChanged: report()
                function report() {
                    if (tvState.showShelves)
                        tvState.scrolled(contentY - originY, height, Math.max(0, contentHeight - height))
                }
            }

            AppSpinner {
                anchors.centerIn: channelList
                width: 28; height: 28
                visible: tvState.loading
            }
            Text {
                objectName: "tvEmpty"
                anchors { fill: channelList; margins: 28 }
                visible: !tvState.loading && (tvState.showShelves ? shelfList.count : channelList.count) === 0
                text: tvState.emptyMessage
                color: AppTheme.mutedText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
            }
        }

        TvGuideTab {
            anchors.fill: parent
            visible: tvState.tabIndex === 2
            liveState: tvState
            onViewScrolled: (view) => screen.follow(view)
        }
    }

    // ---- panels ----
    TvChoicePanel {
        objectName: "tvFiltersPanel"
        anchors.fill: parent
        open: screen.panel === "filters"
        title: L10n.message("liveFilters")
        choices: tvState.filterLabels
        chosen: tvState.liveFilter
        actions: tvState.canGoBackToForYou ? [tvState.sortLabel, tvState.targetLabel, L10n.message("backToForYou")]
                                           : [tvState.sortLabel, tvState.targetLabel]
        onChoose: (i) => tvState.setFilter(i)
        onAction: (i) => {
            if (i === 0) screen.panel = "sort"
            else if (i === 1) screen.panel = "category"
            else { tvState.backToForYou(); screen.panel = "" }
        }
        onDismissed: screen.panel = ""
    }
    TvChoicePanel {
        objectName: "tvSortPanel"
        anchors.fill: parent
        open: screen.panel === "sort"
        title: L10n.message("sortLiveChannels")
        choices: tvState.sortLabels
        chosen: tvState.liveSort
        onChoose: (i) => { tvState.setSort(i); screen.panel = "" }
        onDismissed: screen.panel = ""
    }
    IptvCategoryPicker {
        objectName: "tvCategoryPicker"
        anchors.fill: parent
        open: screen.panel === "category"
        title: L10n.message("liveCategories")
        categories: tvState.categories
        selectedId: {
            const list = tvState.categories
            for (let i = 0; i < list.length; ++i)
                if (list[i].selected) return list[i].id
            return ""
        }
        onPicked: (id) => {
            tvState.pickCategory(id)
            screen.panel = ""
        }
        onDismissed: screen.panel = ""
    }
    Loader {
        objectName: "tvSourcePicker"
        anchors.fill: parent
        active: screen.panel === "sources"
        focus: active
        sourceComponent: TvSourcePickerSheet {
            library: screen.library
            initialIds: tvState.sourceChoices.filter(c => c.selected).map(c => c.id)
            onFinished: (ids) => {
                tvState.pickSources(ids)
                screen.panel = ""
            }
            onDismissed: screen.panel = ""
        }
    }
}
