import QtQuick
import Zelv.Ui

// One destination of the settings hub: icon, title, subtitle and a chevron. The row opens it on
// a tap; on the television the focus element does, once per press.
Item {
    id: tile

    property string icon
    property string title
    property string subtitle
    property var action: null
    property bool autofocus: false
    readonly property bool tv: UiEnvironment.tvShell

    implicitWidth: 360
    implicitHeight: Math.max(64, texts.implicitHeight + 24)

    function run() {
        if (tile.action)
            tile.action.call(null)
    }

    TvFocusable {
        anchors.fill: parent
        visible: tile.tv
        enabled: tile.tv
        autofocus: tile.tv && tile.autofocus
        radius: 12
        selectAction: tile.tv ? function() { tile.run() } : null
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: mouse.containsMouse ? AppTheme.raisedSurface : "transparent"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: !tile.tv
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.run()
    }

    Text {
        id: glyph
        x: 12
        width: 28
        anchors.verticalCenter: parent.verticalCenter
        text: tile.icon
        color: AppTheme.accent
        font.pixelSize: 22
        horizontalAlignment: Text.AlignHCenter
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 16
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "settingsDestinationTitle"
            width: parent.width
            text: tile.title
            color: AppTheme.text
            font: AppTheme.titleMedium
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            text: tile.subtitle
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            lineHeight: 1.35
            wrapMode: Text.Wrap
        }
    }
    Text {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "›"
        color: AppTheme.mutedText
        font.pixelSize: 26
    }
}
