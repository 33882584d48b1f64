import QtQuick
import Zelv.Ui

// Rows of live channels, 72 px high, built as they scroll into view: one list, or on wide
// screens a grid of several columns (AdaptiveLayout). The rows are the caller's delegate, which
// takes rowWidth as its width. Without given insets, the television shell keeps the bottom free
// for the mini player. On the television the grid is one focus group: the arrows walk its rows
// in reading order and leave it only past its edges.
GridView {
    id: list

    property PlaybackProvider playback: null
    // Insets of the scroll view; a negative bottom inset means none was given.
    property real topInset: 0
    property real bottomInset: -1
    readonly property int columns: LiveChannelListLayout.columns(Window.width, Window.height)
    readonly property real rowSpacing: columns > 1 ? LiveChannelListLayout.rowSpacing() : 0
    readonly property real columnSpacing: columns > 1 ? LiveChannelListLayout.columnSpacing() : 0
    readonly property real rowWidth: Math.max(0, columns > 1 ? cellWidth - columnSpacing : cellWidth)
    readonly property bool tvFocusScope: UiEnvironment.tvShell

    objectName: "liveChannelList"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: true
    keyNavigationWraps: false
    // Each cell keeps the column gap at its right; the grid fits exactly that many columns.
    cellWidth: columns > 1 ? Math.floor(width / columns) : width
    cellHeight: LiveChannelListLayout.rowHeight() + rowSpacing
    topMargin: topInset
    bottomMargin: bottomInset >= 0 ? bottomInset
                                   : (UiEnvironment.tvShell ? MiniPlayerLayout.miniPlayerScrollBottomInset(true, playback !== null && playback.minimized) : 0)
}
