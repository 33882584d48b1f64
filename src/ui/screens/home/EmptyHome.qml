import QtQuick
import Zelv.Ui

// What the home shows with nothing to show: a prompt to add a source (on the television the
// focusable button opens the pairing page, where a phone sends its sources).
Item {
    id: empty

    property var onAction: null
    property var onFocusTop: null
    readonly property bool tv: UiEnvironment.tvShell

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 56, 520)
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "\u2261\u271A"
            color: AppTheme.mutedText
            font.pixelSize: 56
        }
        Text {
            objectName: "emptyHomeTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.languageCode, L10n.message("yourShelfIsEmpty")
            color: AppTheme.text
            font: AppTheme.headlineSmall
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.languageCode, L10n.message("emptyShelfHint")
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.WordWrap
        }
        Item {
            width: 1
            height: 8
        }
        AppActionButton {
            objectName: "emptyHomeAction"
            visible: empty.tv
            anchors.horizontalCenter: parent.horizontalCenter
            label: L10n.languageCode, L10n.message("addMediaSource")
            icon: "\u271A"
            action: empty.onAction
            onFocusChange: function(focused) { if (focused && empty.onFocusTop) empty.onFocusTop.call(null) }
        }
        AppButton {
            objectName: "emptyHomeAddSource"
            visible: !empty.tv
            anchors.horizontalCenter: parent.horizontalCenter
            label: L10n.languageCode, L10n.message("addMediaSource")
            icon: "+"
            size: "md"
            action: empty.onAction
        }
    }
}
