import QtQuick
import Zelv.Ui

// A settings row that runs an action: icon, title, optional subtitle and chevron; focusable on
// the television.
Item {
    id: row

    property string icon
    property string title
    property string subtitle
    property bool chevron: true
    property var action: null
    property bool autofocus: false
    readonly property bool tv: UiEnvironment.tvShell

    implicitWidth: 360
    implicitHeight: Math.max(56, texts.implicitHeight + 16)

    function run() {
        if (row.action)
            row.action.call(null)
    }

    TvFocusable {
        anchors.fill: parent
        visible: row.tv
        enabled: row.tv
        autofocus: row.tv && row.autofocus
        radius: 12
        selectAction: row.tv ? function() { row.run() } : null
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: mouse.containsMouse ? AppTheme.raisedSurface : "transparent"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: !row.tv
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.run()
    }
    Text {
        id: glyph
        x: 4
        width: 28
        anchors.verticalCenter: parent.verticalCenter
        text: row.icon
        color: AppTheme.accent
        font.pixelSize: 20
        horizontalAlignment: Text.AlignHCenter
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 14
        anchors.right: chevronText.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "navRowTitle"
            width: parent.width
            text: row.title
            color: AppTheme.text
            font: AppTheme.bodyLarge
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "navRowSubtitle"
            visible: row.subtitle !== ""
            width: parent.width
            text: row.subtitle
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            wrapMode: Text.Wrap
        }
    }
    Text {
        id: chevronText
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: row.chevron ? implicitWidth : 0
        visible: row.chevron
        text: "›"
        color: AppTheme.mutedText
        font.pixelSize: 24
    }
}
