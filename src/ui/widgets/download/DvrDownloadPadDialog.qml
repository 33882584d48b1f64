import QtQuick
import Zelv.Ui

// "Download for offline": the programme, how much the pads fetch, a stepper for the minutes
// before and one for after, Cancel and Download; made inside an app modal host, which it
// closes once answered.
Column {
    id: dialog

    property DvrPadDialogState dialogState: null

    objectName: "dvrPadDialog"
    width: 420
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

    Text {
        text: L10n.languageCode, L10n.message("downloadForOffline")
        color: AppTheme.text
        font: AppTheme.titleMedium
    }
    Text {
        width: dialog.width - 40
        text: dialog.dialogState ? dialog.dialogState.programmeTitle : ""
        color: AppTheme.text
        font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 700, 0)
        wrapMode: Text.Wrap
    }
    Text {
        text: dialog.dialogState ? dialog.dialogState.airDate : ""
        color: AppTheme.mutedText
        font: AppTheme.bodySmall
    }
    Text {
        objectName: "dvrPadEstimate"
        width: dialog.width - 40
        text: dialog.dialogState ? dialog.dialogState.estimate : ""
        color: AppTheme.mutedText
        font: AppTheme.bodySmall
        wrapMode: Text.Wrap
    }
    PadStepper {
        objectName: "padBefore"
        label: L10n.languageCode, L10n.message("padBefore")
        value: dialog.dialogState ? dialog.dialogState.padBefore : 0
        onStep: (next) => { if (dialog.dialogState) dialog.dialogState.setPadBefore(next) }
    }
    PadStepper {
        objectName: "padAfter"
        label: L10n.languageCode, L10n.message("padAfter")
        value: dialog.dialogState ? dialog.dialogState.padAfter : 0
        onStep: (next) => { if (dialog.dialogState) dialog.dialogState.setPadAfter(next) }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 20
        spacing: 8
        AppButton {
            objectName: "dvrPadCancel"
            size: "sm"
            label: L10n.languageCode, L10n.message("cancel")
            action: function() { if (dialog.dialogState) dialog.dialogState.cancel() }
        }
        AppButton {
            objectName: "dvrPadDownload"
            size: "sm"
            label: L10n.languageCode, L10n.message("download")
            action: function() { if (dialog.dialogState) dialog.dialogState.download() }
        }
    }

    // A label, minus, the minutes and plus; the dialog keeps the value.
    component PadStepper: Item {
        id: stepper
        property string label
        property int value
        signal step(int next)
        width: dialog.width - 40
        height: 44
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: stepper.label
            color: AppTheme.text
            font: AppTheme.bodyMedium
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AppIconButton {
                objectName: stepper.objectName + "Minus"
                glyph: "\u2212"
                tip: "-1"
                enabled: stepper.value > 0
                onClicked: stepper.step(stepper.value - 1)
            }
            Text {
                objectName: stepper.objectName + "Value"
                width: 64
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                text: stepper.value + " min"
                color: AppTheme.text
                font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 700, 0)
            }
            AppIconButton {
                objectName: stepper.objectName + "Plus"
                glyph: "+"
                tip: "+1"
                enabled: stepper.value < 15
                onClicked: stepper.step(stepper.value + 1)
            }
        }
    }
}
