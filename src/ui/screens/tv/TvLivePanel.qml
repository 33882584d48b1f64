import QtQuick
import Zelv.Ui

// The frame of one browse column: dark, rounded, a thin border and the column's title.
Rectangle {
    id: panel

    property string title

    radius: 14
    color: Qt.alpha("#0E1016", 0.9)
    border.color: Qt.rgba(1, 1, 1, 0.12)
    border.width: 1

    Text {
        x: 10
        y: 10
        height: 22
        text: panel.title.toUpperCase()
        color: AppTheme.mutedText
        font.pixelSize: 12
        font.weight: Font.ExtraBold
        font.letterSpacing: 1.1
    }
}
