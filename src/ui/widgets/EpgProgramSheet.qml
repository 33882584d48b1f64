import QtQuick
import Zelv.Ui

// The programme sheet, made inside an app modal host: picture, title, channel, the status
// line, the reminder chip, the description and the actions its state offers. The state closes
// the host before a closing action plays; the reminder action leaves it open.
Flickable {
    id: sheet

    required property EpgProgramSheetState sheetState

    objectName: "epgProgramSheet"
    implicitWidth: 520
    implicitHeight: Math.min(column.implicitHeight, 720)
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    function closeHost() {
        for (let p = sheet.parent; p; p = p.parent) {
            if (p.appModalHost === true) {
                p.close(undefined)
                return
            }
        }
    }

    Connections {
        target: sheet.sheetState
        function onCloseRequested() { sheet.closeHost() }
    }

    Column {
        id: column
        x: 20
        width: sheet.width - 40
        topPadding: 12
        bottomPadding: 16

        AppModalDragHandle {
            anchors.horizontalCenter: parent.horizontalCenter
            marginBottom: 16
            barWidth: 40
        }
        Rectangle {
            visible: sheet.sheetState.imageUrl !== ""
            width: column.width
            height: visible ? column.width * 9 / 16 : 0
            radius: 10
            clip: true
            color: "#1C1F28"
            Text {
                anchors.centerIn: parent
                text: "\u25A3"
                color: AppTheme.mutedText
                font.pixelSize: 28
            }
            ZelvArt {
                anchors.fill: parent
                url: sheet.sheetState.imageUrl
                decodeWidth: 720
            }
        }
        Item { width: 1; height: sheet.sheetState.imageUrl !== "" ? 14 : 0 }
        Text {
            objectName: "epgSheetTitle"
            width: column.width
            text: sheet.sheetState.title
            color: "#F4F5F7"
            font: AppTheme.titleLarge
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 6 }
        Text {
            objectName: "epgSheetChannel"
            width: column.width
            text: sheet.sheetState.channelTitle
            color: "#9AA3B2"
            font.pixelSize: 14
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Item { width: 1; height: 4 }
        Text {
            objectName: "epgSheetStatus"
            width: column.width
            text: sheet.sheetState.statusLine
            color: "#9AA3B2"
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: sheet.sheetState.reminded ? 10 : 0 }
        Rectangle {
            objectName: "epgSheetReminderChip"
            visible: sheet.sheetState.reminded
            width: chipRow.implicitWidth + 20
            height: visible ? 28 : 0
            radius: 14
            color: "#33E11D48"
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6
                Text { text: "\u25F7"; font.pixelSize: 14; color: AppTheme.text; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: L10n.message("reminderSet")
                    font.pixelSize: 12
                    color: AppTheme.text
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Item { width: 1; height: 14 }
        Text {
            objectName: "epgSheetDescription"
            width: column.width
            text: sheet.sheetState.description
            color: sheet.sheetState.hasDescription ? "#F4F5F7" : "#9AA3B2"
            font: AppTheme.bodyMedium
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 20 }
        Column {
            width: column.width
            spacing: 8
            Repeater {
                model: sheet.sheetState.actions
                delegate: AppActionButton {
                    required property var modelData
                    required property int index
                    objectName: "epgSheetAction_" + modelData.id
                    width: column.width
                    expand: true
                    autofocus: index === 0
                    variant: modelData.variant
                    icon: modelData.icon
                    label: modelData.label
                    loading: sheet.sheetState.busy && modelData.id === "remind"
                    action: function() { sheet.sheetState.act(modelData.id) }
                }
            }
        }
    }
}
