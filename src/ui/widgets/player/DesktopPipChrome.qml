import QtQuick
import Zelv.Ui

// The controls over the desktop mini window: back to the player and close at the top, play and
// pause at the bottom, over a shade. Dragging anywhere moves the window.
FocusScope {
    id: chrome

    property PlaybackProvider playback: null
    // Stop playback and leave the player.
    property var closeAction: null

    objectName: "desktopPipChrome"
    focus: true
    Component.onCompleted: forceActiveFocus()

    DesktopPipChromeState {
        id: pip
        playback: chrome.playback
        onCloseRequested: if (chrome.closeAction) chrome.closeAction.call(null)
    }

    Keys.onPressed: (event) => { event.accepted = pip.handleKey(event.key) }

    component PipButton: Item {
        id: button
        property string glyph
        property string tooltip
        property bool primary: false
        property var action: null
        width: primary ? 52 : 36
        height: width
        Accessible.role: Accessible.Button
        Accessible.name: tooltip
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: button.primary ? Qt.alpha("#000000", buttonMouse.containsMouse ? 0.6 : 0.45)
                                  : Qt.alpha("#1C1F28", buttonMouse.containsMouse ? 0.35 : 0)
        }
        Text {
            anchors.centerIn: parent
            text: button.glyph
            color: "#ffffff"
            font.pixelSize: button.primary ? 36 : 22
        }
        MouseArea {
            id: buttonMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: if (button.action) button.action.call(null)
        }
        ToolTipText {
            shown: buttonMouse.containsMouse
            text: button.tooltip
        }
    }

    MouseArea {
        objectName: "desktopPipGestures"
        anchors.fill: parent
        hoverEnabled: true
        property point pressedAt
        property bool moving: false
        onEntered: pip.pointerEntered()
        onExited: pip.pointerLeft()
        onPositionChanged: (mouse) => {
            pip.pointerMoved()
            if (!pressed || moving || UiEnvironment.tvShell)
                return
            if (Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) > 6) {
                moving = true
                chrome.Window.window.startSystemMove()
            }
        }
        onPressed: (mouse) => { pressedAt = Qt.point(mouse.x, mouse.y); moving = false }
        onReleased: if (!moving) pip.click()
    }

    Rectangle {
        anchors.fill: parent
        opacity: pip.controlsVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 160 } }
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.alpha("#000000", 0.6) }
            GradientStop { position: 0.28; color: "transparent" }
            GradientStop { position: 0.62; color: "transparent" }
            GradientStop { position: 1.0; color: Qt.alpha("#000000", 0.6) }
        }
    }

    Item {
        anchors.fill: parent
        visible: pip.controlsVisible

        PipButton {
            objectName: "desktopPipRestore"
            x: 4
            y: 4
            glyph: "\u29C9"
            tooltip: L10n.message("exitPictureInPicture")
            action: () => pip.restore()
        }
        PipButton {
            objectName: "desktopPipClose"
            x: parent.width - width - 4
            y: 4
            glyph: "\u2715"
            tooltip: L10n.message("close")
            action: () => pip.close()
        }
        PipButton {
            objectName: "desktopPipPlay"
            primary: true
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            glyph: pip.playing ? "\u23F8" : "\u25B6"
            tooltip: pip.playing ? L10n.message("pause") : L10n.message("play")
            action: () => pip.togglePlay()
        }
    }
}
