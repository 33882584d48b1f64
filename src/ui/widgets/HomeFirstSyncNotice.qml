import QtQuick
import Zelv.Ui

// Tells that the first sync of the sources still runs, so that a thin home is not taken for a
// broken one: compact as a strip above the shelves, full in place of the empty home. The detail
// (the library's sync status line) shows only when it is not blank.
Item {
    id: notice

    property bool compact: true
    property string detail: ""
    readonly property string shownDetail: (detail || "").trim()
    // The same text in every language.
    readonly property string title: L10n.languageCode, L10n.message("homeFirstSyncTitle")
    readonly property string hint: L10n.languageCode, L10n.message("homeFirstSyncHint")

    objectName: "homeFirstSyncNotice"
    implicitWidth: 360
    implicitHeight: compact ? strip.height : full.implicitHeight + 56

    Rectangle {
        id: strip
        visible: notice.compact
        width: parent.width
        height: stripRow.implicitHeight + 24
        color: AppTheme.raisedSurface
        Behavior on color { ColorAnimation { duration: 200 } }

        Row {
            id: stripRow
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 12

            AppSpinner {
                y: 2
                width: 16
                height: 16
                stroke: 2
                color: AppTheme.accent
            }
            Column {
                width: stripRow.width - 16 - stripRow.spacing
                spacing: 4

                Text {
                    objectName: "homeFirstSyncTitle"
                    width: parent.width
                    text: notice.title
                    color: "#F4F5F7"
                    font.family: AppTheme.bodyMedium.family
                    font.pixelSize: AppTheme.bodyMedium.pixelSize
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width
                    text: notice.hint
                    color: "#9AA3B2"
                    font: AppTheme.bodyMedium
                    lineHeight: 1.35
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "homeFirstSyncDetail"
                    width: parent.width
                    visible: notice.shownDetail !== ""
                    text: notice.shownDetail
                    color: "#6C7484"
                    font.pixelSize: 12
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }
    }

    Column {
        id: full
        visible: !notice.compact
        anchors.centerIn: parent
        width: Math.max(0, parent.width - 56)

        AppSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 36
            height: 36
            stroke: 3
            color: AppTheme.accent
        }
        Item { width: 1; height: 20 }
        Text {
            objectName: "homeFirstSyncTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: notice.title
            color: AppTheme.text
            font: AppTheme.headlineSmall
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 8 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: notice.hint
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 12; visible: notice.shownDetail !== "" }
        Text {
            objectName: "homeFirstSyncDetail"
            width: parent.width
            visible: notice.shownDetail !== ""
            horizontalAlignment: Text.AlignHCenter
            text: notice.shownDetail
            color: "#6C7484"
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
        }
    }
}
