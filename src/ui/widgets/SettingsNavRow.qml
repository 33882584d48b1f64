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
    // A small spinner at the end in place of the chevron or trailing icon (work under way).
    property bool busy: false
    // A glyph at the end instead of the chevron; none: the chevron rule applies.
    property string trailingIcon: ""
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
        anchors.right: busySpinner.visible ? busySpinner.left : chevronText.left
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
        objectName: "navRowTrailing"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool shown: !row.busy && (row.chevron || row.trailingIcon !== "")
        width: shown ? implicitWidth : 0
        visible: shown
        text: row.trailingIcon !== "" ? row.trailingIcon : "›"
        color: AppTheme.mutedText
        font.pixelSize: row.trailingIcon !== "" ? 20 : 24
    }
    AppSpinner {
        id: busySpinner
        objectName: "navRowSpinner"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        stroke: 2
        color: AppTheme.accent
        visible: row.busy
    }
}
