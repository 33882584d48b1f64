import QtQuick
import Zelv.Ui

// The app bar's source filter chip: the current filter's label (at most 96 px, cut with an
// ellipsis) and a drop-down arrow, with the filtered source's colour dot while a filter is in
// force. Active, the border, label and arrow take the source's colour (the application accent
// without one). On the television shell it is a focus stop without the box.
Item {
    id: chip

    property string text
    property bool active: false
    // The filtered source's colour text; "" for none.
    property string accentColor
    signal activated()

    readonly property bool tv: UiEnvironment.tvShell
    readonly property color accent: accentColor !== "" ? accentColor : "#E11D48"
    readonly property bool showsDot: active && accentColor !== ""

    implicitWidth: content.implicitWidth + 20
    implicitHeight: 36

    Rectangle {
        objectName: "sourceFilterChipBox"
        anchors.fill: parent
        visible: !chip.tv
        radius: 8
        color: area.containsMouse ? AppTheme.highSurface : AppTheme.raisedSurface
        border.width: 1
        border.color: chip.active ? chip.accent : AppTheme.outline
    }
    TvFocusable {
        id: focusStop
        anchors.fill: parent
        enabled: chip.tv
        visible: chip.tv
        radius: 24
        selectAction: function() { chip.activated() }
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            objectName: "sourceFilterChipDot"
            visible: chip.showsDot
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: chip.accent
        }
        Text {
            objectName: "sourceFilterChipLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 96)
            text: chip.text
            elide: Text.ElideRight
            maximumLineCount: 1
            color: chip.active ? chip.accent : (chip.tv ? AppTheme.text : "#F4F5F7")
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "\u25BE"
            color: chip.active ? chip.accent : (chip.tv ? AppTheme.text : "#9AA3B2")
            font.pixelSize: 18
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: chip.activated()
    }
}
