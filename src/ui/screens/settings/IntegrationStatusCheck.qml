import QtQuick
import Zelv.Ui

// A card's status mark: a filled check circle and a green label when ok, else an empty circle
// and a grey one.
Row {
    id: mark
    property bool ok: false
    property string label

    spacing: 6
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: mark.ok ? "\u2714" : "\u25CB"
        color: mark.ok ? "#22C55E" : AppTheme.mutedText
        font.pixelSize: 18
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: mark.label
        color: mark.ok ? "#22C55E" : AppTheme.mutedText
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
}
