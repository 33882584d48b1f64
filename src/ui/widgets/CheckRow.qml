import QtQuick
import Zelv.Ui

// A checkbox row of a picker sheet: the box, a title and a small subtitle.
Item {
    id: row

    property bool checked: false
    property string title
    property string subtitle
    signal toggled()
    readonly property bool tv: UiEnvironment.tvShell

    implicitWidth: 320
    implicitHeight: Math.max(52, texts.implicitHeight + 12)

    TvFocusable {
        anchors.fill: parent
        visible: row.tv
        enabled: row.tv
        radius: 10
        selectAction: row.tv ? function() { row.toggled() } : null
    }
    MouseArea {
        anchors.fill: parent
        enabled: !row.tv
        cursorShape: Qt.PointingHandCursor
        onClicked: row.toggled()
    }
    Rectangle {
        id: box
        objectName: "checkBox"
        x: 8
        width: 22
        height: 22
        radius: 5
        anchors.verticalCenter: parent.verticalCenter
        color: row.checked ? AppTheme.accent : "transparent"
        border.width: row.checked ? 0 : 2
        border.color: AppTheme.mutedText
        Text {
            anchors.centerIn: parent
            visible: row.checked
            text: "✓"
            color: "#ffffff"
            font.pixelSize: 15
        }
    }
    Column {
        id: texts
        anchors.left: box.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "checkRowTitle"
            width: parent.width
            text: row.title
            color: AppTheme.text
            font: AppTheme.bodyLarge
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: row.subtitle !== ""
            text: row.subtitle
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            elide: Text.ElideRight
        }
    }
}
