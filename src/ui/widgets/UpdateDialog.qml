import QtQuick
import Zelv.Ui

// The update dialog's content: the version line, the release notes (rich text from
// UpdateDialogState), the progress meter, the error and the buttons (dismiss, ignore, primary).
// On the television the arrow keys move between the usable buttons and never leave it.
Column {
    id: dialog

    required property UpdateDialogState state
    readonly property bool tv: UiEnvironment.tvShell
    property string focusedButton: "primary"

    objectName: "updateDialog"
    spacing: 0

    // The television's arrows: true when the key was the dialog's (it is then always taken).
    function handleKey(key) {
        if (!dialog.tv)
            return false
        const next = dialog.state.tvFocusAfterKey(key, dialog.focusedButton)
        if (next === "")
            return false
        dialog.focusedButton = next
        const target = next === "later" ? later : next === "ignore" ? ignore : primary
        if (target.visible)
            target.forceActiveFocus()
        return true
    }
    Keys.onPressed: (event) => { if (dialog.handleKey(event.key)) event.accepted = true }

    Text {
        objectName: "updateTitle"
        width: parent.width
        text: dialog.state.title
        color: AppTheme.text
        font: AppTheme.titleLarge
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 12 }
    Text {
        objectName: "updateVersionLine"
        width: parent.width
        text: dialog.state.versionLine
        color: "#9AA3B2"
        font: AppTheme.bodyMedium
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 12; visible: dialog.state.notes !== "" }
    Flickable {
        objectName: "updateNotesBox"
        visible: dialog.state.notes !== ""
        width: parent.width
        height: Math.min(notesText.implicitHeight, Math.max(160, Math.min(420, 0.45 * UiEnvironment.screenHeight)))
        contentHeight: notesText.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Text {
            id: notesText
            objectName: "updateNotes"
            width: parent.width
            text: dialog.state.notes
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            color: "#F4F5F7"
            font.pixelSize: 14
            onLinkActivated: (link) => dialog.state.openLink(link)
        }
    }
    Column {
        objectName: "updateMeter"
        visible: dialog.state.meterShown
        width: parent.width
        Item { width: 1; height: 16 }
        Rectangle {
            width: parent.width
            height: 4
            radius: 2
            color: "#2A2F3A"
            clip: true
            Rectangle {
                id: fill
                height: parent.height
                radius: 2
                color: "#E11D48"
                width: dialog.state.meterValue >= 0 ? parent.width * dialog.state.meterValue : parent.width / 3
                SequentialAnimation on x {
                    running: dialog.state.meterShown && dialog.state.meterValue < 0
                    loops: Animation.Infinite
                    NumberAnimation { from: -fill.width; to: fill.parent.width; duration: 1200 }
                }
            }
        }
        Item { width: 1; height: 8 }
        Text {
            objectName: "updateMeterText"
            text: dialog.state.meterText
            color: "#9AA3B2"
            font.pixelSize: 12
        }
    }
    Item { width: 1; height: 12; visible: dialog.state.errorText !== "" }
    Text {
        objectName: "updateError"
        visible: text !== ""
        width: parent.width
        text: dialog.state.errorText
        color: "#E11D48"
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 20 }

    // Desktop: one row at the right, dismiss, ignore, primary. Television: the two secondary
    // buttons on a row of halves over the full-width primary.
    Flow {
        readonly property real rowWidth: (later.visible ? later.implicitWidth + spacing : 0)
                                         + (ignore.visible ? ignore.implicitWidth + spacing : 0)
                                         + (primary.visible ? primary.implicitWidth : 0)
        anchors.right: parent.right
        width: dialog.tv ? parent.width : rowWidth
        spacing: 12
        AppActionButton {
            id: later
            objectName: "updateLater"
            visible: dialog.state.secondaryShown
            width: dialog.tv ? (parent.width - 12) / 2 : implicitWidth
            variant: "text"
            label: dialog.state.dismissLabel
            action: function() { dialog.state.dismiss() }
        }
        AppActionButton {
            id: ignore
            objectName: "updateIgnore"
            visible: dialog.state.secondaryShown
            width: dialog.tv ? (parent.width - 12) / 2 : implicitWidth
            variant: "text"
            label: dialog.state.ignoreLabel
            action: function() { dialog.state.ignoreVersion() }
        }
        AppActionButton {
            id: primary
            objectName: "updatePrimary"
            width: dialog.tv ? parent.width : implicitWidth
            variant: "filled"
            visible: dialog.state.primaryShown
            enabled: !dialog.state.busy
            label: dialog.state.primaryLabel
            action: function() { dialog.state.downloadOrInstall() }
        }
    }
}
