import QtQuick
import Zelv.Ui

// A full-width search field with a clear button while it holds text. It waits for nothing: every
// edit reaches the owner at once, and the owner decides when to search. The clear button empties
// the field, then reports the clear, then the empty text.
Rectangle {
    id: bar

    property string text
    property string hint
    property bool autofocus: false
    readonly property alias input: field
    signal edited(string text)
    signal cleared()

    implicitWidth: 320
    implicitHeight: 40
    radius: 10
    color: "#1C1F28"
    border.width: 1
    border.color: field.activeFocus ? "#E11D48" : "#2A2F3A"

    Item {
        id: lead
        width: 40
        height: Math.max(36, parent.height)
        anchors.verticalCenter: parent.verticalCenter
        Text {
            anchors.centerIn: parent
            text: "\u2315"
            color: AppTheme.mutedText
            font.pixelSize: 20
        }
    }
    BareTextInput {
        id: field
        objectName: "iptvSearchInput"
        anchors { left: lead.right; right: clear.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
        text: bar.text
        color: "#F4F5F7"
        font.pixelSize: 14
        clip: true
        focus: bar.autofocus
        inputMethodHints: Qt.ImhNoAutoUppercase
        onTextEdited: bar.edited(text)
        Text {
            anchors.fill: parent
            visible: field.text === ""
            text: bar.hint
            color: AppTheme.mutedText
            font.pixelSize: 13
            elide: Text.ElideRight
        }
    }
    AppIconButton {
        id: clear
        objectName: "iptvSearchClear"
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        width: field.text !== "" ? 36 : 0
        height: parent.height
        visible: field.text !== ""
        faceRadius: 8
        glyph: "\u2715"
        glyphSize: 14
        tint: AppTheme.mutedText
        tip: L10n.languageCode, L10n.message("clear")
        onClicked: {
            field.text = ""
            bar.cleared()
            bar.edited("")
        }
    }
}
