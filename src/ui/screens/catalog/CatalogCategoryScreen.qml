import QtQuick
import Zelv.Ui

// "/catalog/category": the poster grid of one on-demand category in growing pages, under the
// shared sort and filters, with the favourite star. CatalogCategoryState decides; this lays out.
FocusScope {
    id: screen

    objectName: "CatalogCategoryScreen"

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    readonly property alias state: categoryState
    readonly property bool tv: UiEnvironment.tvShell
    readonly property real pad: screen.width >= 900 ? 24 : 16

    CatalogCategoryState {
        id: categoryState
        library: screen.library
        playback: screen.playback
        onFiltersOpened: browseSheet.show()
    }

    // On the television the first poster takes the first focus once the grid has it; until then
    // the back button holds it. A focus the user has moved elsewhere is left alone.
    property bool firstFocusGiven: false
    function giveFirstFocus() {
        if (!screen.tv || screen.firstFocusGiven || grid.count === 0)
            return
        const holder = screen.Window.activeFocusItem
        let moved = false
        for (let p = holder; p && holder !== screen; p = p.parent) {
            if (p === screen)
                moved = !back.hasFocus
        }
        if (moved) {
            screen.firstFocusGiven = true
            return
        }
        const cell = grid.itemAtIndex(0)
        const stop = cell ? FocusNavigator.firstStop(cell) : null
        if (!stop) {
            firstFocus.restart()
            return
        }
        screen.firstFocusGiven = true
        stop.forceActiveFocus()
    }
    Timer {
        id: firstFocus
        interval: 16
        onTriggered: screen.giveFirstFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    Text {
        objectName: "categoryNotFound"
        anchors.centerIn: parent
        visible: !categoryState.found
        text: L10n.languageCode, L10n.message("categoryNotFound")
        color: AppTheme.text
        font: AppTheme.bodyLarge
    }

    Item {
        id: appBar
        visible: categoryState.found
        width: parent.width
        height: 56
        AppIconButton {
            id: back
            objectName: "categoryBack"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            glyph: "\u2190"
            glyphSize: 22
            tip: L10n.languageCode, L10n.message("back")
            onClicked: AppRouter.back()
        }
        HorizontalScrollText {
            objectName: "categoryTitle"
            anchors { left: back.right; leftMargin: 8; right: star.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: categoryState.title
            font: AppTheme.titleLarge
        }
        AppIconButton {
            id: star
            objectName: "categoryStar"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            glyph: categoryState.favorite ? "\u2605" : "\u2606"
            glyphSize: 22
            tint: categoryState.favorite ? AppTheme.accent : AppTheme.mutedText
            tip: L10n.languageCode, L10n.message(categoryState.favorite ? "favorited" : "favorite")
            onClicked: categoryState.toggleFavorite()
        }
    }

    CatalogBrowseBar {
        id: browseBar
        objectName: "categoryBrowseBar"
        visible: categoryState.found
        anchors { top: appBar.bottom; left: parent.left; right: parent.right }
        controls: categoryState.browse
    }

    Item {
        id: body
        visible: categoryState.found
        anchors { top: browseBar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }

        Column {
            objectName: "categoryEmpty"
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 16
            visible: grid.count === 0
            AppSpinner {
                objectName: "categoryLoadingSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: categoryState.loading
            }
            Text {
                objectName: "categoryEmptyText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: categoryState.emptyText
                color: categoryState.error !== "" && !categoryState.loading ? AppTheme.text : AppTheme.mutedText
                font: AppTheme.bodyLarge
                wrapMode: Text.WordWrap
            }
            AppButton {
                objectName: "categoryRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: categoryState.queryFailed
                label: L10n.languageCode, L10n.message("retry")
                action: function() { categoryState.retry() }
            }
        }

        GridView {
            id: grid
            objectName: "categoryGrid"
            anchors.fill: parent
            anchors.leftMargin: screen.pad
            anchors.rightMargin: screen.pad - 10
            visible: grid.count > 0
            clip: true
            readonly property int columns: categoryState.columnsFor(screen.width)
            readonly property real cellW: (width) / columns
            cellWidth: cellW
            cellHeight: (cellW - 10) / categoryState.cellAspect + 12
            model: categoryState.items
            cacheBuffer: 600
            boundsBehavior: Flickable.StopAtBounds
            delegate: PosterCell {
                width: grid.cellWidth - 10
                height: grid.cellHeight - 12
                gridModel: categoryState.items
                onTapped: function(row) { categoryState.openItem(row) }
            }
            footer: Item {
                width: grid.width
                height: categoryState.hasMore || categoryState.queryFailed ? 72 : 24
                AppSpinner {
                    objectName: "categoryMoreSpinner"
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    visible: categoryState.hasMore && !categoryState.queryFailed
                }
                AppButton {
                    objectName: "categoryMoreRetry"
                    anchors.centerIn: parent
                    visible: categoryState.queryFailed
                    size: "sm"
                    label: L10n.languageCode, L10n.message("retry")
                    action: function() { categoryState.retry() }
                }
            }
            onCountChanged: if (screen.tv && !screen.firstFocusGiven) firstFocus.restart()
            onContentYChanged: categoryState.onScroll(contentY - originY, Math.max(0, contentHeight - height))
            onContentHeightChanged: categoryState.onScroll(contentY - originY, Math.max(0, contentHeight - height))
        }
    }

    CatalogBrowseSheet {
        id: browseSheet
        anchors.fill: parent
        controls: categoryState.browse
    }
}
