import QtQuick
import Zelv.Ui

// "/downloads": the status line, the queue (each task with its status, a progress bar while it
// runs, Retry after a failure and Cancel), a row to the downloaded series, then the offline
// copies; with nothing queued or saved, the "Nothing saved offline yet" state.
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
        contentHeight: content.height + 24
        clip: true
        visible: !downloadsState.empty
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: (flick.width - width) / 2
            width: Math.min(flick.width, UiEnvironment.desktopUi ? 960 : flick.width)
            spacing: 0

            Text {
                objectName: "downloadsStatus"
                x: screen.pad
                width: parent.width - 2 * screen.pad
                height: 32
                verticalAlignment: Text.AlignVCenter
                text: downloadsState.statusLine
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                elide: Text.ElideRight
            }

            Repeater {
                model: downloadsState.queue
                delegate: Item {
                    id: row
                    required property var modelData
                    objectName: "downloadTask"
                    readonly property string text: modelData.title
                    readonly property string status: modelData.status
                    width: content.width
                    height: 72

                    Text {
                        id: glyph
                        x: screen.pad
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.failed ? "\u26A0" : "\u2B73"
                        color: row.modelData.failed ? AppTheme.error : AppTheme.accent
                        font.pixelSize: 22
                    }
                    Column {
                        anchors { left: glyph.right; leftMargin: 14; right: actions.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        spacing: 4
                        Text { width: parent.width; text: row.text; color: AppTheme.text; font: AppTheme.titleSmall; elide: Text.ElideRight }
                        Text {
                            objectName: "downloadTaskStatus"
                            width: parent.width
                            text: row.status
                            color: row.modelData.failed ? AppTheme.error : AppTheme.mutedText
                            font: AppTheme.bodySmall
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            visible: row.modelData.running
                            width: parent.width
                            height: 4
                            radius: 2
                            color: AppTheme.raisedSurface
                            Rectangle {
                                objectName: "downloadTaskProgress"
                                width: parent.width * Math.max(0, Math.min(1, row.modelData.progress))
                                height: parent.height
                                radius: 2
                                color: AppTheme.accent
                            }
                        }
                    }
                    Row {
                        id: actions
                        anchors { right: parent.right; rightMargin: screen.pad - 8; verticalCenter: parent.verticalCenter }
                        spacing: 4
                        AppButton {
                            objectName: "downloadRetry"
                            visible: row.modelData.failed
                            size: "sm"
                            label: L10n.languageCode, L10n.message("retry")
                            action: function() { downloadsState.retry(row.modelData.taskId) }
                        }
                        Item {
                            objectName: "downloadCancel"
                            width: 40
                            height: 40
                            Rectangle { anchors.fill: parent; radius: 20; color: cancelMouse.containsMouse ? AppTheme.raisedSurface : "transparent" }
                            Text { anchors.centerIn: parent; text: "\u2715"; color: AppTheme.mutedText; font.pixelSize: 16 }
                            ToolTipText { text: L10n.languageCode, L10n.message("cancel"); shown: cancelMouse.containsMouse }
                            MouseArea { id: cancelMouse; anchors.fill: parent; hoverEnabled: true; onClicked: downloadsState.cancel(row.modelData.taskId) }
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
            }

            Text {
                objectName: "downloadsOfflineHeading"
                visible: downloadsState.offline.count > 0
                x: screen.pad
                height: visible ? 44 : 0
                verticalAlignment: Text.AlignBottom
                bottomPadding: 6
                text: L10n.languageCode, L10n.message("availableOffline")
                color: AppTheme.text
                font: AppTheme.titleMedium
            }

            Repeater {
                model: downloadsState.offline
                delegate: OfflineLibraryTile {
                    width: content.width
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
    }
}
