import QtQuick
import Zelv.Ui

// One numbered line of a set-up guide; a long text wraps under itself, not under its number.
Item {
    id: step

    property int number: 1
    property string text

    implicitWidth: 360
    implicitHeight: body.implicitHeight + 8

    Text {
        id: numberText
        width: 22
        text: step.number + "."
        color: AppTheme.mutedText
        font.weight: Font.DemiBold
        font.pixelSize: 14
    }
    Text {
        id: body
        anchors.left: numberText.right
        anchors.right: parent.right
        text: step.text
        color: AppTheme.mutedText
        font: AppTheme.bodyMedium
        wrapMode: Text.Wrap
    }
}
