import QtQuick
import Zelv.Ui

// "/downloads": the Wi-Fi banner while a metered link holds the queue, the queue (each task with
// its status line, a progress bar while it runs, "Download anyway" while it waits, Retry after a
// failure and Cancel), a row to the downloaded series, then the offline copies; with nothing
// queued or saved, the "Nothing saved offline yet" state.
FocusScope {
    id: screen

    objectName: "DownloadsScreen"

    property LibraryProvider library: null
    readonly property alias state: downloadsState
    readonly property real pad: UiEnvironment.tvShell ? 48 : (width >= 820 ? 24 : 16)

    DownloadsState {
        id: downloadsState
        library: screen.library
    }

    BrowsePageBar {
        id: bar
        width: parent.width
        backName: "downloadsBack"
        title: L10n.languageCode, L10n.message("downloads")
    }

    Flickable {
        id: flick
        objectName: "downloadsList"
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentHeight: content.height + 88
        clip: true
        visible: !downloadsState.empty
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: (flick.width - width) / 2
            width: Math.min(flick.width, UiEnvironment.desktopUi ? 960 : flick.width)
            spacing: 0

            // A metered link holds the queue: the first queued task may start anyway.
            Rectangle {
                objectName: "downloadsWifiBanner"
                visible: downloadsState.waitingForWifi
                width: content.width
                height: visible ? 64 : 0
                color: AppTheme.raisedSurface
                Text {
                    id: wifiGlyph
                    x: screen.pad
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u26A0"
                    color: AppTheme.mutedText
                    font.pixelSize: 20
                }
                Text {
                    objectName: "downloadsWifiText"
                    anchors { left: wifiGlyph.right; leftMargin: 12; right: anyway.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: L10n.languageCode, L10n.message("waitingForWifi")
                    color: AppTheme.text
                    font: AppTheme.bodyMedium
                    elide: Text.ElideRight
                }
                AppButton {
                    id: anyway
                    objectName: "downloadsAnyway"
                    anchors { right: parent.right; rightMargin: screen.pad; verticalCenter: parent.verticalCenter }
                    size: "sm"
                    label: L10n.languageCode, L10n.message("downloadAnyway")
                    action: function() { downloadsState.downloadAnyway("") }
                }
            }

            Text {
                objectName: "downloadsQueueHeading"
                visible: downloadsState.queue.count > 0
                x: screen.pad
                height: visible ? 44 : 0
                verticalAlignment: Text.AlignBottom
                bottomPadding: 6
                text: L10n.languageCode, L10n.message("queue")
                color: AppTheme.text
                font: AppTheme.titleMedium
            }

            Repeater {
                model: downloadsState.queue
                delegate: Item {
                    id: row
                    required property string taskId
                    required property string title
                    required property string line
                    required property string status
                    required property real progress
                    required property bool canStartAnyway
                    objectName: "downloadTask"
                    readonly property string text: title
                    readonly property bool failed: status === "failed"
                    readonly property bool running: status === "downloading"
                    width: content.width
                    height: 72

                    MouseArea {
                        anchors.fill: parent
                        enabled: row.canStartAnyway
                        onClicked: downloadsState.downloadAnyway(row.taskId)
                    }
                    Text {
                        id: glyph
                        x: screen.pad
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.failed ? "\u26A0" : row.status === "queued" ? "\u231B" : "\u2B73"
                        color: row.failed ? AppTheme.error : row.running ? AppTheme.accent : AppTheme.mutedText
                        font.pixelSize: 22
                    }
                    Column {
                        anchors { left: glyph.right; leftMargin: 14; right: actions.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        spacing: 4
                        Text { width: parent.width; text: row.title; color: AppTheme.text; font: AppTheme.titleSmall; elide: Text.ElideRight }
                        Text {
                            objectName: "downloadTaskStatus"
                            width: parent.width
                            text: row.line
                            color: row.failed ? AppTheme.error : AppTheme.mutedText
                            font: AppTheme.bodySmall
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            visible: row.running
                            width: parent.width
                            height: 4
                            radius: 2
                            clip: true
                            color: AppTheme.raisedSurface
                            Rectangle {
                                objectName: "downloadTaskProgress"
                                visible: row.progress > 0
                                width: parent.width * Math.max(0, Math.min(1, row.progress))
                                height: parent.height
                                radius: 2
                                color: AppTheme.accent
                            }
                            // Nothing received yet: a stretch runs along the bar without a value.
                            Rectangle {
                                id: sweep
                                objectName: "downloadTaskSweep"
                                visible: row.progress <= 0
                                width: parent.width * 0.3
                                height: parent.height
                                radius: 2
                                color: AppTheme.accent
                                NumberAnimation on x {
                                    running: sweep.visible && !UiEnvironment.reduceMotion
                                    from: -sweep.width
                                    to: sweep.parent.width
                                    duration: 1400
                                    loops: Animation.Infinite
                                }
                            }
                        }
                    }
                    Row {
                        id: actions
                        anchors { right: parent.right; rightMargin: screen.pad - 8; verticalCenter: parent.verticalCenter }
                        spacing: 4
                        AppIconButton {
                            objectName: "downloadTaskAnyway"
                            visible: row.canStartAnyway
                            glyph: "\u21C5"
                            tip: L10n.languageCode, L10n.message("downloadAnyway")
                            onClicked: downloadsState.downloadAnyway(row.taskId)
                        }
                        AppButton {
                            objectName: "downloadRetry"
                            visible: row.failed
                            size: "sm"
                            label: L10n.languageCode, L10n.message("retry")
                            action: function() { downloadsState.retry(row.taskId) }
                        }
                        AppIconButton {
                            objectName: "downloadCancel"
                            glyph: "\u2715"
                            tip: L10n.languageCode, L10n.message("cancel")
                            onClicked: downloadsState.cancel(row.taskId)
                        }
                    }
                    Rectangle { anchors.bottom: parent.bottom; x: screen.pad; width: parent.width - 2 * screen.pad; height: 1; color: AppTheme.divider }
                }
            }

            Item {
                objectName: "downloadsSeriesRow"
                visible: downloadsState.hasSeries
                width: content.width
                height: visible ? 60 : 0
                Rectangle { anchors.fill: parent; color: seriesMouse.containsMouse ? AppTheme.highSurface : "transparent" }
                Column {
                    x: screen.pad
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text { text: L10n.languageCode, L10n.message("downloadedSeries"); color: AppTheme.text; font: AppTheme.titleSmall }
                    Text { text: L10n.languageCode, L10n.message("downloadedSeriesSubtitle"); color: AppTheme.mutedText; font: AppTheme.bodySmall }
                }
                Text { anchors { right: parent.right; rightMargin: screen.pad; verticalCenter: parent.verticalCenter } text: "\u203A"; color: AppTheme.mutedText; font.pixelSize: 22 }
                MouseArea { id: seriesMouse; anchors.fill: parent; hoverEnabled: true; onClicked: AppRouter.push("/downloaded-series") }
                TvFocusable {
                    objectName: "downloadsSeriesFocus"
                    anchors.fill: parent
                    enabled: UiEnvironment.tvShell && parent.visible
                    radius: 10
                    selectAction: function() { AppRouter.push("/downloaded-series") }
                }
            }

            Text {
                objectName: "downloadsOfflineHeading"
                visible: downloadsState.offline.count > 0
                x: screen.pad
                height: visible ? 44 : 0
                verticalAlignment: Text.AlignBottom
                bottomPadding: 6
                text: downloadsState.offlineHeading
                color: AppTheme.text
                font: AppTheme.titleMedium
            }

            Repeater {
                model: downloadsState.offline
                delegate: OfflineLibraryTile {
                    width: content.width
                    pad: screen.pad
                    listModel: downloadsState.offline
                    library: screen.library
                }
            }
        }
    }

    Column {
        objectName: "downloadsEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        spacing: 10
        visible: downloadsState.empty
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "\u2B73"; color: AppTheme.mutedText; opacity: 0.7; font.pixelSize: 52 }
        Text {
            objectName: "downloadsEmptyTitle"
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
        Text {
            objectName: "downloadsMayBeRemoved"
            visible: downloadsState.mayRemoveAfterWatch
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.languageCode, L10n.message("finishedDownloadsMayBeRemoved")
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            wrapMode: Text.WordWrap
        }
    }
}
