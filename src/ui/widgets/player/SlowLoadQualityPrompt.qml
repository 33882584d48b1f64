import QtQuick
import Zelv.Ui

// The pill that offers a lower media-server quality while a stream is slow to start: a tap
// reopens one step lower; the close button (not on television, where the pill takes the focus
// first) hides it for the rest of this open.
Rectangle {
    id: prompt

    property string text
    property bool tv: false
    // Where Up moves the focus on television (the error card's action), or null.
    property Item upTarget: null

    // Read by FocusNavigator, so the card's actions reach the pill with Down.
    readonly property bool tvFocusStop: tv && visible

    signal accepted()
    signal dismissed()

    visible: text.length > 0
    implicitWidth: Math.min(tv ? 480 : 420, row.implicitWidth + 24)
    implicitHeight: Math.max(44, row.implicitHeight + 16)
    radius: 12
    color: Qt.alpha("#000000", 0.55)
    border.width: prompt.activeFocus ? 2 : 0
    border.color: "#ffffff"
    activeFocusOnTab: tv
    focus: tv && visible
    Keys.onReturnPressed: prompt.accepted()
    Keys.onEnterPressed: prompt.accepted()
    Keys.onUpPressed: (event) => {
        event.accepted = prompt.tv && prompt.upTarget !== null
        if (event.accepted)
            prompt.upTarget.forceActiveFocus()
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: prompt.accepted()
    }

    Row {
        id: row
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2699"
            color: "#ffffff"
            font.pixelSize: 18
        }
        Text {
            objectName: "slowLoadPromptText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, (prompt.tv ? 480 : 420) - 24 - 26 - (closeButton.visible ? closeButton.width + 8 : 0))
            text: prompt.text
            color: "#ffffff"
            elide: Text.ElideRight
            font: AppTheme.fontAt(AppTheme.BodyMedium, 13, 500)
        }
        PlayerIconButton {
            id: closeButton
            objectName: "slowLoadPromptClose"
            visible: !prompt.tv
            anchors.verticalCenter: parent.verticalCenter
            glyph: "\u2715"
            glyphSize: 16
            tooltip: L10n.message("close")
            action: () => prompt.dismissed()
        }
    }
}
