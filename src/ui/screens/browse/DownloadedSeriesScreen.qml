import QtQuick
import Zelv.Ui

// "/downloaded-series": a grid of the series with offline episodes, each counting them and
// opening its series page; without any, the "Nothing saved offline yet" state.
FocusScope {
    id: screen

    objectName: "DownloadedSeriesScreen"

    property LibraryProvider library: null
    readonly property alias state: seriesState
    readonly property real pad: UiEnvironment.tvShell ? 48 : (width >= 820 ? 24 : 16)

    DownloadedSeriesState {
        id: seriesState
        library: screen.library
    }

    BrowsePageBar {
        id: bar
        width: parent.width
        backName: "downloadedSeriesBack"
        title: L10n.languageCode, L10n.message("downloadedSeries")
    }

    BrowseGrid {
        id: grid
        objectName: "downloadedSeriesGrid"
        anchors { top: bar.bottom; topMargin: 8; left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: screen.pad; rightMargin: screen.pad - 10 }
        visible: count > 0
        cells: seriesState.series
        portrait: seriesState.portrait
        menuEnabled: false
        onOpened: function(row) { seriesState.open(row) }
    }

    Column {
        objectName: "downloadedSeriesEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        spacing: 10
        visible: grid.count === 0
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "\u2B73"; color: AppTheme.mutedText; opacity: 0.7; font.pixelSize: 52 }
        Text {
            objectName: "downloadedSeriesEmptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.languageCode, L10n.message("nothingSavedOfflineYet")
            color: AppTheme.text
            font.pixelSize: 16
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.languageCode, L10n.message("downloadEpisodesHint")
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.WordWrap
        }
    }
}
