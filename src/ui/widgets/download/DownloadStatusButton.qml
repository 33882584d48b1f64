import QtQuick
import Zelv.Ui

// A title's download button, drawn from its status (downloadStatusButtonModel): labelled, an
// outlined button with the status glyph and label; otherwise a round icon button with the label
// as its tooltip. While the download runs, a progress ring (spinning without a value) stands for
// the glyph. The face is named by the model's key, so a new status replaces it.
Item {
    id: root

    // {key, status, color, glyph, label, tooltip, progress (-1: none), downloading}
    property var model: ({})
    property bool labelled: true
    // The glyph's colour while the status gives none (an idle or paused download).
    property color idleColor: AppTheme.text
    // A function; null disables the button.
    property var action: null
    readonly property bool effectiveEnabled: enabled && action !== null && action !== undefined
    readonly property color tint: root.model.color ? root.model.color : root.idleColor
    readonly property bool tv: UiEnvironment.tvShell
    readonly property string label: root.model.label || ""

    implicitWidth: labelled ? (face.item ? (face.item as Item).implicitWidth : 0) : 40
    implicitHeight: labelled ? 48 : 40

    function faceHoldsFocus() {
        for (let at = root.Window.activeFocusItem; at !== null; at = at.parent) {
            if (at === face)
                return true
        }
        return false
    }

    function press() {
        if (effectiveEnabled)
            action.call(null)
    }

    Loader {
        id: face
        anchors.fill: parent
        // A new key is a new face; one that held the focus hands it on, so the television's
        // focus stays on the button as the download moves on.
        readonly property string key: root.model.key || ""
        onKeyChanged: {
            const focused = root.faceHoldsFocus()
            active = false
            active = true
            const fresh = item as Item
            if (!focused || fresh === null)
                return
            const stop = FocusNavigator.firstStop(face)
            if (stop)
                stop.forceActiveFocus()
            else
                fresh.forceActiveFocus()
        }
        sourceComponent: root.labelled ? labelledFace : iconFace
    }

    Component {
        id: labelledFace

        TvFocusable {
            objectName: root.model.key || ""
            property string text: root.model.label || ""
            implicitWidth: content.implicitWidth + 40
            enabled: root.effectiveEnabled
            radius: 11
            selectAction: function() { root.press() }

            Rectangle {
                anchors.fill: parent
                radius: 11
                color: mouse.containsMouse && root.effectiveEnabled ? AppTheme.highSurface : "transparent"
                border.width: 1
                border.color: root.effectiveEnabled ? root.tint : AppTheme.faintText
            }
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 9
                Item {
                    width: 18
                    height: 18
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        anchors.centerIn: parent
                        visible: !root.model.downloading
                        text: root.model.glyph || ""
                        color: root.effectiveEnabled ? root.tint : AppTheme.faintText
                        font.pixelSize: 17
                    }
                    ProgressRing {
                        anchors.fill: parent
                        visible: root.model.downloading === true
                        value: root.model.progress === undefined ? -1 : root.model.progress
                    }
                }
                Text {
                    text: root.model.label || ""
                    color: root.effectiveEnabled ? AppTheme.text : AppTheme.faintText
                    font: AppTheme.fontAt(AppTheme.TitleMedium, 15.5, 700, -0.15)
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                enabled: !root.tv
                hoverEnabled: true
                cursorShape: root.effectiveEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: root.press()
            }
        }
    }

    Component {
        id: iconFace

        AppIconButton {
            objectName: root.model.key || ""
            glyph: root.model.downloading ? "" : (root.model.glyph || "")
            tip: root.model.tooltip || ""
            tint: root.tint
            enabled: root.effectiveEnabled
            onClicked: root.press()
            ProgressRing {
                anchors.centerIn: parent
                width: 22
                height: 22
                visible: root.model.downloading === true
                value: root.model.progress === undefined ? -1 : root.model.progress
            }
        }
    }

    // The accent ring: the share done, or a turning arc without a value.
    component ProgressRing: Canvas {
        id: ring
        property real value: -1
        property real turn
        onValueChanged: requestPaint()
        onTurnChanged: requestPaint()
        NumberAnimation on turn {
            running: ring.visible && ring.value < 0
            from: 0
            to: 2 * Math.PI
            duration: 1000
            loops: Animation.Infinite
        }
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = Math.min(width, height) / 2 - 2
            ctx.lineWidth = 2.5
            ctx.strokeStyle = "#33E11D48"
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = "#E11D48"
            ctx.beginPath()
            const start = value < 0 ? turn : -Math.PI / 2
            const sweep = value < 0 ? Math.PI / 2 : 2 * Math.PI * Math.max(0, Math.min(1, value))
            ctx.arc(width / 2, height / 2, r, start, start + sweep)
            ctx.stroke()
        }
    }
}
