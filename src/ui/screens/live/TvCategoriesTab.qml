import QtQuick
import Zelv.Ui

// The live tab's Categories page: the scoped categories as a grid with their channel counts and
// favourite stars, filtered by the page's own search text; a tile opens its category on the
// Channels page; a long press (the Menu key on a remote) opens the category's actions. With no
// categories, or a search matching none, the page lists the matching channels instead.
Item {
    id: page

    required property TvScreenState liveState
    readonly property int columns: UiEnvironment.tvShell ? (width >= 1600 ? 5 : width >= 1200 ? 4 : 3)
                                                         : Math.max(2, Math.floor(width / 260))

    objectName: "tvCategoriesPage"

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
        anchors { left: parent.left; right: parent.right; top: top.bottom; bottom: parent.bottom; margins: 12 }
        clip: true
        visible: !page.liveState.categoriesLoading && !page.liveState.categoryFallbackShown && count > 0
        cellWidth: width / page.columns
        cellHeight: 56
        model: page.liveState.filteredCategories
        keyNavigationEnabled: true
        delegate: Item {
            id: cell
            required property var modelData
            required property int index
            width: grid.cellWidth
            height: grid.cellHeight
            Rectangle {
                objectName: "tvCategoryTile"
                property string label: cell.modelData.label
                anchors { fill: parent; margins: 3 }
                radius: 8
                color: cell.modelData.selected ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.16)
                                               : (cell.GridView.isCurrentItem && grid.activeFocus ? AppTheme.highSurface : AppTheme.raisedSurface)
                Text {
                    anchors { left: parent.left; leftMargin: 10; right: star.left; verticalCenter: parent.verticalCenter }
                    text: cell.modelData.label + (cell.modelData.count >= 0 ? " \u00b7 " + cell.modelData.count : "")
                    color: AppTheme.text
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                TvIconButton {
                    id: star
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    glyph: cell.modelData.favorite ? "\u2605" : "\u2606"
                    glyphColor: cell.modelData.favorite ? AppTheme.accent : AppTheme.mutedText
                    onClicked: page.liveState.toggleFavoriteCategory(cell.modelData.id)
                }
                MouseArea {
                    anchors { fill: parent; rightMargin: star.width }
                    enabled: !UiEnvironment.tvShell
                    onClicked: page.liveState.openCategory(cell.modelData.id)
                    onPressAndHold: actions.categoryId = cell.modelData.id
                }
                // On the television the element is one focus stop.
                TvFocusable {
                    anchors.fill: parent
                    anchors.rightMargin: star.width + 4
                    enabled: UiEnvironment.tvShell
                    visible: enabled
                    radius: 8
                    selectAction: function() { page.liveState.openCategory(cell.modelData.id) }
                    longSelectAction: function() { actions.categoryId = cell.modelData.id }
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
        onContentYChanged: report()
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
