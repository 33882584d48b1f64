import QtQuick
import Zelv.Ui

// The centred pane of an empty list: an icon, a title and a message ({icon, title, message}).
Column {
    id: pane

    property var content: ({})

    readonly property string title: content.title || ""
    visible: title !== ""
    width: Math.min(parent ? parent.width - 48 : 420, 460)
    spacing: 8
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: pane.content.icon || ""
        color: AppTheme.mutedText
        font.pixelSize: 56
    }
    Item { width: 1; height: 6 }
    Text {
        objectName: "browseEmptyTitle"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: pane.title
        color: AppTheme.text
        font: AppTheme.headlineSmall
        wrapMode: Text.WordWrap
    }
    Text {
        objectName: "browseEmptyMessage"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: pane.content.message || ""
        color: AppTheme.mutedText
        font: AppTheme.bodyMedium
        wrapMode: Text.WordWrap
    }
}
