import QtQuick
import Zelv.Ui

// A read-only settings row: icon, title and the text below it.
Item {
    id: tile

    property string icon
    property string title
    property string text

    implicitWidth: 360
    implicitHeight: Math.max(48, column.implicitHeight + 8)

    Text {
        id: glyph
        width: 28
        anchors.verticalCenter: parent.verticalCenter
        text: tile.icon
        color: AppTheme.accent
        font.pixelSize: 20
        horizontalAlignment: Text.AlignHCenter
    }
    Column {
        id: column
        anchors.left: glyph.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            text: tile.title
            color: AppTheme.text
            font: AppTheme.bodyLarge
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "settingsInfoText"
            width: parent.width
            text: tile.text
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            wrapMode: Text.Wrap
        }
    }
}
