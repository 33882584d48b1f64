import QtQuick
import Zelv.Ui

// The app bar of a library page: back, the title, and the page's own buttons at the end.
Item {
    id: bar

    property string title
    property string backName: "pageBack"
    default property alias actions: actionRow.data

    height: 56
    AppIconButton {
        id: back
        objectName: bar.backName
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        glyph: "\u2190"
        tip: L10n.languageCode, L10n.message("back")
        onClicked: AppRouter.back()
    }
    Text {
        anchors { left: back.right; leftMargin: 8; right: actionRow.left; verticalCenter: parent.verticalCenter }
        text: bar.title
        color: AppTheme.text
        font: AppTheme.titleLarge
        elide: Text.ElideRight
    }
    Row {
        id: actionRow
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 4
    }
}
