import QtQuick
import Zelv.Ui

// The live tab's Categories page: the scoped categories as a grid with their channel counts and
// favourite stars, filtered by the page's own search text; a tile opens its category on the
// Channels page; a long press (the Menu key on a remote) opens the category's actions. With no
// categories, or a search matching none, the page lists the matching channels instead.
Item {
    id: page

    required property TvScreenState liveState
    property PlaybackProvider playback: null
    readonly property int columns: UiEnvironment.tvShell ? (width >= 1600 ? 5 : width >= 1200 ? 4 : 3)
                                                         : LiveChannelListLayout.categoryColumns(Window.width, Window.height)

    objectName: "tvCategoriesPage"
    // Each scroll of the grid or the fallback list, for the screen's floating header.
    signal viewScrolled(var view)

    Column {
        id: top
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 6
        Text {
            objectName: "tvCategoriesSummary"
            text: page.liveState.categoriesSummary
            color: AppTheme.text
            font.pixelSize: 14
            font.weight: Font.Bold
        }
        ZelvTextField {
            id: search
            objectName: "tvCategoriesSearch"
            width: parent.width
            height: 40
            hint: L10n.languageCode, page.liveState.categoriesHint
            text: page.liveState.categorySearchText
            keyboardHints: Qt.ImhNoAutoUppercase
            leadingInset: 34
            trailingInset: search.text !== "" ? 34 : counter.width + 16
            onEdited: (text) => page.liveState.categorySearchText = text
            Text {
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                width: 34
                horizontalAlignment: Text.AlignHCenter
                text: "\u2315"
                color: AppTheme.mutedText
                font.pixelSize: 18
            }
            Text {
                id: counter
                objectName: "tvCategoriesCounter"
                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                visible: search.text === ""
                text: page.liveState.categoriesCounter
                color: AppTheme.mutedText
                font.pixelSize: 11
            }
            AppIconButton {
                objectName: "tvCategoriesClear"
                anchors { right: parent.right; rightMargin: 2; verticalCenter: parent.verticalCenter }
                width: 30
                height: 30
                visible: search.text !== ""
                glyph: "\u2715"
                glyphSize: 14
                tint: AppTheme.mutedText
                tip: L10n.languageCode, L10n.message("clear")
                onClicked: {
                    search.text = ""
                    page.liveState.categorySearchText = ""
                }
            }
        }
    }

    GridView {
        id: grid
        objectName: "tvCategoryGrid"
        // Compact one-row tiles on the television and beside the rail; two-line tiles on a phone.
        readonly property bool compact: UiEnvironment.tvShell || LiveChannelListLayout.useRail(Window.width, Window.height)
        readonly property real spacing: compact ? 6 : 8
        readonly property int selectedIndex: {
            const list = page.liveState.filteredCategories
            for (let i = 0; i < list.length; ++i)
                if (list[i].selected) return i
            return -1
        }
        // Set once the focus has come into the grid, so that only its first entry goes to the
        // selected category's tile.
        property bool entered: false
        anchors { left: parent.left; right: parent.right; top: top.bottom; bottom: parent.bottom; margins: 12 - spacing / 2 }
        clip: true
        visible: !page.liveState.categoriesLoading && !page.liveState.categoryFallbackShown && count > 0
        cellWidth: width / page.columns
        cellHeight: Math.round(cellWidth / LiveChannelListLayout.categoryAspectRatio(Window.width, Window.height))
        bottomMargin: UiEnvironment.tvShell ? MiniPlayerLayout.miniPlayerScrollBottomInset(true, page.playback !== null && page.playback.minimized) : 0
        model: page.liveState.filteredCategories
        keyNavigationEnabled: true
        onContentYChanged: page.viewScrolled(grid)
        onActiveFocusChanged: if (!activeFocus) entered = false
        function focusTile(i) {
            positionViewAtIndex(i, GridView.Contain)
            currentIndex = i
            forceLayout()
            if (currentItem)
                currentItem.stop.forceActiveFocus()
        }
        // The page shown anew on the television: the selected category's tile in sight.
        onVisibleChanged: if (visible && UiEnvironment.tvShell && selectedIndex >= 0) positionViewAtIndex(selectedIndex, GridView.Contain)
        delegate: Item {
            id: cell
            required property var modelData
            required property int index
            readonly property Item stop: tileStop
            width: grid.cellWidth
            height: grid.cellHeight
            Rectangle {
                id: tile
                objectName: "tvCategoryTile"
                property string label: cell.modelData.label
                anchors { fill: parent; margins: grid.spacing / 2 }
                radius: grid.compact ? 8 : 12
                color: cell.modelData.selected ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.16)
                                               : (cell.GridView.isCurrentItem && grid.activeFocus ? AppTheme.highSurface : AppTheme.raisedSurface)
                // A check mark in a circle on the selected category, a chevron on the others.
                Text {
                    id: trailing
                    objectName: "tvCategoryTrailing"
                    anchors { right: parent.right; rightMargin: 10 }
                    y: grid.compact ? (parent.height - height) / 2 : parent.height - height - 8
                    text: cell.modelData.selected ? "\u2714" : "\u203A"
                    color: cell.modelData.selected ? AppTheme.accent : AppTheme.mutedText
                    font.pixelSize: cell.modelData.selected ? 14 : 20
                    Rectangle {
                        visible: cell.modelData.selected
                        anchors.centerIn: parent
                        width: 20; height: 20; radius: 10
                        color: "transparent"
                        border.width: 1.5
                        border.color: AppTheme.accent
                    }
                }
                HorizontalScrollText {
                    objectName: "tvCategoryName"
                    x: 10
                    y: grid.compact ? (parent.height - height) / 2 : 8
                    width: star.x - x - 4
                    text: grid.compact ? cell.modelData.label + (cell.modelData.count >= 0 ? " \u00b7 " + cell.modelData.count : "")
                                       : cell.modelData.label
                    color: AppTheme.text
                    font.pixelSize: grid.compact ? (UiEnvironment.tvShell ? 12 : 13) : 13
                    font.weight: grid.compact ? Font.DemiBold : Font.Bold
                }
                Text {
                    objectName: "tvCategoryCount"
                    visible: !grid.compact
                    x: 10
                    y: trailing.y + (trailing.height - height) / 2
                    width: trailing.x - x - 6
                    text: cell.modelData.countLine
                    color: AppTheme.mutedText
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                TvIconButton {
                    id: star
                    objectName: "tvCategoryStar"
                    x: grid.compact ? trailing.x - width - 2 : parent.width - width - 2
                    y: grid.compact ? (parent.height - height) / 2 : 0
                    glyph: cell.modelData.favorite ? "\u2605" : "\u2606"
                    glyphSize: grid.compact ? 16 : 20
                    glyphColor: cell.modelData.favorite ? AppTheme.accent : AppTheme.mutedText
                    tip: cell.modelData.favorite ? "Remove favorite category" : "Favorite category"
                    onClicked: page.liveState.toggleFavoriteCategory(cell.modelData.id)
                }
                MouseArea {
                    z: -1
                    anchors.fill: parent
                    enabled: !UiEnvironment.tvShell
                    onClicked: page.liveState.openCategory(cell.modelData.id)
                    onPressAndHold: actions.categoryId = cell.modelData.id
                }
                // On the television the tile is one focus stop and its star another.
                TvFocusable {
                    id: tileStop
                    objectName: "tvCategoryTileFocus"
                    anchors { fill: parent; rightMargin: parent.width - star.x + 2 }
                    enabled: UiEnvironment.tvShell
                    visible: enabled
                    radius: 8
                    selectAction: function() { page.liveState.openCategory(cell.modelData.id) }
                    longSelectAction: function() { actions.categoryId = cell.modelData.id }
                    onFocusChange: (focused) => {
                        if (!focused)
                            return
                        grid.currentIndex = cell.index
                        if (grid.entered)
                            return
                        grid.entered = true
                        if (grid.selectedIndex >= 0 && grid.selectedIndex !== cell.index)
                            Qt.callLater(grid.focusTile, grid.selectedIndex)
                    }
                }
            }
        }
        Keys.onReturnPressed: page.liveState.openCategory(model[currentIndex].id)
        Keys.onMenuPressed: if (currentIndex >= 0) actions.categoryId = model[currentIndex].id
    }
    // No categories, or none matching the search: the matching channels instead.
    TvChannelLines {
        id: fallback
        objectName: "tvCategoryFallback"
        anchors.fill: grid
        visible: page.liveState.categoryFallbackShown && count > 0
        rows: page.liveState.fallbackChannels
        onTapped: (row) => page.liveState.playFallback(row)
        onFavoriteClicked: (row) => page.liveState.toggleFavoriteFallback(row)
        onStartOverClicked: (row) => page.liveState.startOverFallback(row)
        Keys.onReturnPressed: page.liveState.playFallback(currentIndex)
        Keys.onEnterPressed: page.liveState.playFallback(currentIndex)
        onContentYChanged: { report(); page.viewScrolled(fallback) }
        onHeightChanged: report()
        onCountChanged: report()
        function report() {
            if (visible)
                page.liveState.fallbackScrolled(contentY - originY, Math.max(0, contentHeight - height))
        }
    }
    AppSpinner {
        anchors.centerIn: grid
        width: 28; height: 28
        visible: page.liveState.categoriesLoading
                 || (page.liveState.categoryFallbackShown && page.liveState.fallbackPending)
    }
    Text {
        objectName: "tvCategoriesEmpty"
        anchors { fill: grid; margins: 28 }
        visible: !page.liveState.categoriesLoading && page.liveState.categoryFallbackShown
                 && !page.liveState.fallbackPending && fallback.count === 0
        text: L10n.languageCode, page.liveState.categoriesEmptyMessage
        color: AppTheme.mutedText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }

    TvCategoryActionsSheet {
        id: actions
        anchors.fill: parent
        liveState: page.liveState
        // Back on the grid once closed.
        onOpenChanged: if (!open && page.visible) grid.forceActiveFocus()
    }
}
