import QtQuick
import Zelv.Ui

// One section of live channel rows inside a larger scroll view that stacks several (a shelf
// under its heading): rows first … first + size - 1 of the given model, laid out as
// LiveChannelList lays them out, as tall as its rows. It does not scroll and has no insets; the
// view around it scrolls, and the arrows leave it past its first and last row.
GridView {
    id: section

    // The whole list's rows and this section's run of them.
    property alias rows: range.rows
    property alias first: range.first
    property alias size: range.size
    readonly property int columns: LiveChannelListLayout.columns(Window.width, Window.height)
    readonly property real rowSpacing: columns > 1 ? LiveChannelListLayout.rowSpacing() : 0
    readonly property real columnSpacing: columns > 1 ? LiveChannelListLayout.columnSpacing() : 0
    readonly property real rowWidth: Math.max(0, columns > 1 ? cellWidth - columnSpacing : cellWidth)
    // The y of the current row within the section, for the scroll view to keep it in sight.
    readonly property real currentY: Math.floor(Math.max(0, currentIndex) / Math.max(1, columns)) * cellHeight

    objectName: "liveChannelSliverList"
    interactive: false
    keyNavigationEnabled: true
    keyNavigationWraps: false
    height: Math.ceil(count / Math.max(1, columns)) * cellHeight
    cellWidth: columns > 1 ? Math.floor(width / columns) : width
    cellHeight: LiveChannelListLayout.rowHeight() + rowSpacing
    model: range.model

    LiveChannelSection { id: range }
}
