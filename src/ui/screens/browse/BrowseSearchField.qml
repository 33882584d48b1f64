import QtQuick
import Zelv.Ui

// The search box of a library page: edits go out as they are typed.
Rectangle {
    id: box

    property string hint
    property alias input: field
    signal edited(string text)

    height: 40
    radius: 8
    color: AppTheme.raisedSurface
    border.width: 1
    border.color: field.activeFocus ? AppTheme.accent : AppTheme.outline
    BareTextInput {
        id: field
        anchors { left: parent.left; right: parent.right; leftMargin: 12; rightMargin: 12; verticalCenter: parent.verticalCenter }
        color: AppTheme.text
        font: AppTheme.bodyMedium
        clip: true
        onTextEdited: box.edited(text)
        Text {
            anchors.fill: parent
            visible: field.text === ""
            text: box.hint
            color: AppTheme.faintText
            font: AppTheme.bodyMedium
        }
    }
}
