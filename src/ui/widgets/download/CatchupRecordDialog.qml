import QtQuick
import QtQuick.Controls as Controls
import Zelv.Ui

// "Record from archive": the channel, the archive's limits, the title, the end (a day from the
// month grid, then the hour and minute from two tumblers), the six lengths and how much will
// really come; Cancel and Download. Made inside an app modal host, which it closes once
// answered.
Column {
    id: dialog

    property CatchupRecordDialogState dialogState: null
    // The end picker: "" (closed), "day" or "time"; the day picked before the time.
    property string picking: ""
    property var pickedDay: null

    objectName: "catchupRecordDialog"
    width: 440
    padding: 20
    spacing: 10

    function closeHost() {
        for (let p = dialog.parent; p; p = p.parent) {
            if (p.appModalHost === true) {
                p.close(undefined)
                return
            }
        }
    }

    Connections {
        target: dialog.dialogState
        function onClosed() { dialog.closeHost() }
    }

    readonly property var bounds: dialogState ? dialogState.pickerBounds : null
    function dayValue(d) { return d.year * 10000 + d.month * 100 + d.day }

    Text {
        text: L10n.languageCode, L10n.message("recordFromArchive")
        color: AppTheme.text
        font: AppTheme.titleMedium
    }
    Text {
        width: dialog.width - 40
        text: dialog.dialogState ? dialog.dialogState.channelTitle : ""
        color: AppTheme.text
        font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 700, 0)
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "catchupRecordInfo"
        width: dialog.width - 40
        text: dialog.dialogState ? dialog.dialogState.infoLine : ""
        color: AppTheme.mutedText
        font: AppTheme.bodySmall
        wrapMode: Text.Wrap
    }
    ZelvTextField {
        objectName: "catchupRecordTitle"
        width: dialog.width - 40
        label: "Title"
        text: dialog.dialogState ? dialog.dialogState.title : ""
        onEdited: (text) => { if (dialog.dialogState) dialog.dialogState.title = text }
    }
    Item {
        objectName: "catchupRecordEnd"
        width: dialog.width - 40
        height: 44
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text { text: L10n.languageCode, L10n.message("end"); color: AppTheme.text; font: AppTheme.bodyMedium }
            Text {
                objectName: "catchupRecordEndLabel"
                text: dialog.dialogState ? dialog.dialogState.endLabel : ""
                color: AppTheme.mutedText
                font: AppTheme.bodySmall
            }
        }
        AppIconButton {
            objectName: "catchupRecordPickEnd"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            glyph: "\u{1F5D3}"
            tip: L10n.languageCode, L10n.message("end")
            onClicked: {
                if (dialog.dialogState)
                    dialog.dialogState.beginPick()
                const current = dialog.bounds.current
                grid.year = current.year
                grid.month = current.month - 1
                dialog.picking = "day"
            }
        }
    }

    // The day: from the first allowed end's day to today.
    Column {
        visible: dialog.picking === "day"
        width: dialog.width - 40
        spacing: 4
        Row {
            spacing: 8
            AppIconButton {
                glyph: "\u2039"
                tip: "-1"
                onClicked: { if (grid.month === 0) { grid.month = 11; grid.year-- } else grid.month-- }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: grid.title
                color: AppTheme.text
                font: AppTheme.bodyMedium
            }
            AppIconButton {
                glyph: "\u203A"
                tip: "+1"
                onClicked: { if (grid.month === 11) { grid.month = 0; grid.year++ } else grid.month++ }
            }
        }
        Controls.MonthGrid {
            id: grid
            objectName: "catchupRecordMonthGrid"
            width: parent.width
            delegate: Text {
                required property var model
                readonly property int value: model.year * 10000 + (model.month + 1) * 100 + model.day
                readonly property bool allowed: dialog.bounds !== null
                                                && value >= dialog.dayValue(dialog.bounds.first)
                                                && value <= dialog.dayValue(dialog.bounds.last)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: model.day
                opacity: model.month === grid.month ? 1 : 0.4
                color: allowed ? AppTheme.text : AppTheme.mutedText
                font: AppTheme.bodyMedium
            }
            onClicked: (date) => {
                const value = date.getFullYear() * 10000 + (date.getMonth() + 1) * 100 + date.getDate()
                if (value < dialog.dayValue(dialog.bounds.first) || value > dialog.dayValue(dialog.bounds.last))
                    return
                dialog.pickedDay = { year: date.getFullYear(), month: date.getMonth() + 1, day: date.getDate() }
                hours.currentIndex = dialog.bounds.current.hour
                minutes.currentIndex = dialog.bounds.current.minute
                dialog.picking = "time"
            }
        }
        AppButton {
            size: "sm"
            label: L10n.languageCode, L10n.message("cancel")
            action: function() { dialog.picking = "" }
        }
    }

    // The hour and minute on the picked day.
    Row {
        visible: dialog.picking === "time"
        spacing: 12
        Controls.Tumbler {
            id: hours
            objectName: "catchupRecordHours"
            model: 24
            visibleItemCount: 3
            height: 120
            delegate: Text {
                required property int index
                text: (index < 10 ? "0" : "") + index
                color: AppTheme.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: AppTheme.bodyMedium
            }
        }
        Controls.Tumbler {
            id: minutes
            objectName: "catchupRecordMinutes"
            model: 60
            visibleItemCount: 3
            height: 120
            delegate: Text {
                required property int index
                text: (index < 10 ? "0" : "") + index
                color: AppTheme.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: AppTheme.bodyMedium
            }
        }
        Column {
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            AppButton {
                size: "sm"
                label: L10n.languageCode, L10n.message("cancel")
                action: function() { dialog.picking = "" }
            }
            AppButton {
                objectName: "catchupRecordTimeOk"
                size: "sm"
                label: "OK"
                action: function() {
                    const d = dialog.pickedDay
                    if (dialog.dialogState && d)
                        dialog.dialogState.pickEnd(d.year, d.month, d.day, hours.currentIndex, minutes.currentIndex)
                    dialog.picking = ""
                }
            }
        }
    }

    Text {
        text: L10n.languageCode, L10n.message("duration")
        color: AppTheme.text
        font: AppTheme.bodyMedium
    }
    FilterChips {
        objectName: "catchupRecordLengths"
        width: dialog.width - 40
        chipName: "catchupRecordLength"
        numbered: true
        model: {
            const out = []
            if (!dialog.dialogState)
                return out
            const chosen = dialog.dialogState.lengthMinutes
            for (const m of dialog.dialogState.lengths)
                out.push({ label: m + "m", selected: m === chosen, minutes: m })
            return out
        }
        onChosen: (index) => { if (dialog.dialogState) dialog.dialogState.setLength(dialog.dialogState.lengths[index]) }
    }
    Text {
        objectName: "catchupRecordEstimate"
        width: dialog.width - 40
        text: dialog.dialogState ? dialog.dialogState.estimate : ""
        color: AppTheme.mutedText
        font: AppTheme.bodySmall
        wrapMode: Text.Wrap
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 20
        spacing: 8
        AppButton {
            objectName: "catchupRecordCancel"
            size: "sm"
            label: L10n.languageCode, L10n.message("cancel")
            action: function() { if (dialog.dialogState) dialog.dialogState.cancel() }
        }
        AppButton {
            objectName: "catchupRecordDownload"
            size: "sm"
            label: L10n.languageCode, L10n.message("download")
            action: function() { if (dialog.dialogState) dialog.dialogState.download() }
        }
    }
}
