import QtQuick
import Zelv.Ui

// The live tab's channel rows laid out as LiveChannelList lays them out (one list, or on wide
// screens a grid of the layout's columns, 72 px rows), built as a list of lines of `columns`
// rows: Qt 6.4's ListView pools its delegates where its GridView makes each line anew, and every
// row made grows the script heap until a full collection stalls the loop. currentIndex, count
// and the arrows are the rows', in reading order as the grid walked them; the current row is
// kept in sight, and the arrows leave past the edges.
FocusScope {
    id: list

    property LiveChannelListModel rows: null
    property PlaybackProvider playback: null
    // The current row (of rows, not of lines); none until set, as the grid had it.
    property int currentIndex: -1
    readonly property int count: lineModel.rowCount
    readonly property int columns: LiveChannelListLayout.columns(Window.width, Window.height)
    readonly property real rowSpacing: columns > 1 ? LiveChannelListLayout.rowSpacing() : 0
    readonly property real columnSpacing: columns > 1 ? LiveChannelListLayout.columnSpacing() : 0
    readonly property real cellWidth: columns > 1 ? Math.floor(width / columns) : width
    readonly property real cellHeight: LiveChannelListLayout.rowHeight() + rowSpacing
    readonly property real rowWidth: Math.max(0, columns > 1 ? cellWidth - columnSpacing : cellWidth)
    property alias contentY: lines.contentY
    readonly property alias contentHeight: lines.contentHeight
    readonly property alias originY: lines.originY
    readonly property alias moving: lines.moving
    property alias cacheBuffer: lines.cacheBuffer

    signal tapped(int row)
    signal favoriteClicked(int row)
    signal startOverClicked(int row)

    function positionViewAtBeginning() { lines.positionViewAtBeginning() }
    function positionViewAtEnd() { lines.positionViewAtEnd() }
    // The current row's line follows it, and the view keeps that line in sight (the list's own
    // following trails its highlight's animation, 400 px a second).
    function showCurrent() {
        const line = list.currentIndex < 0 ? -1 : Math.floor(list.currentIndex / list.columns)
        if (lines.currentIndex !== line)
            lines.currentIndex = line
        if (line < 0)
            return
        const top = line * list.cellHeight
        if (top < lines.contentY)
            lines.contentY = top
        else if (top + list.cellHeight > lines.contentY + lines.height)
            lines.contentY = top + list.cellHeight - lines.height
    }
    // The grid's arrows: Left and Right step through the rows in reading order, Up and Down a
    // line; a key that moves nothing goes on to the items around.
    function step(event, by, allowed) {
        if (!allowed || list.count === 0) {
            event.accepted = false
            return
        }
        list.currentIndex += by
    }

    onCurrentIndexChanged: showCurrent()
    onColumnsChanged: showCurrent()
    Keys.onLeftPressed: (event) => step(event, -1, currentIndex > 0)
    Keys.onRightPressed: (event) => step(event, 1, currentIndex < count - 1)
    Keys.onUpPressed: (event) => step(event, -columns, currentIndex >= columns)
    Keys.onDownPressed: (event) => step(event, columns, currentIndex < count - columns)

    LiveChannelLines {
        id: lineModel
        rows: list.rows
        columns: list.columns
    }

    ListView {
        id: lines
        anchors.fill: parent
        focus: true
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        reuseItems: true
        model: lineModel.model
        topMargin: 0
        bottomMargin: UiEnvironment.tvShell ? MiniPlayerLayout.miniPlayerScrollBottomInset(true, list.playback !== null && list.playback.minimized) : 0
        // The view moves its current line itself (a reset of the lines): the row follows.
        onCurrentIndexChanged: {
            if (currentIndex !== (list.currentIndex < 0 ? -1 : Math.floor(list.currentIndex / list.columns)))
                list.currentIndex = currentIndex < 0 ? -1 : currentIndex * list.columns
        }
        delegate: Item {
            id: line
            required property int index
            width: lines.width
            height: list.cellHeight
            // A pooled line is only culled: hidden, its rows are no one's to find or hover.
            ListView.onPooled: line.visible = false
            ListView.onReused: line.visible = true
            Repeater {
                model: list.columns
                // Holds one row, which places itself in the line (its x is its column's).
                delegate: Item {
                    id: cell
                    required property int index
                    LiveChannelCell {
                        id: values
                        rows: list.rows
                        row: line.index * list.columns + cell.index
                    }
                    TvChannelRow {
                        x: cell.index * list.cellWidth
                        width: list.rowWidth
                        visible: values.valid
                        index: values.row
                        title: values.title
                        caption: values.caption
                        progress: values.progress
                        artUrl: values.artUrl
                        decodeWidth: values.decodeWidth
                        artContain: values.artContain
                        liveBadge: values.liveBadge
                        variantCount: values.variantCount
                        sourceBadge: values.sourceBadge
                        nextLine: values.nextLine
                        favorite: values.favorite
                        startOver: values.startOver
                        listModel: list.rows
                        current: list.activeFocus && list.currentIndex === values.row
                        onTapped: (row) => list.tapped(row)
                        onFavoriteClicked: (row) => list.favoriteClicked(row)
                        onStartOverClicked: (row) => list.startOverClicked(row)
                    }
                }
            }
        }
    }
}
