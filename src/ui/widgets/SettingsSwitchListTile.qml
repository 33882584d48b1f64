import QtQuick
import Zelv.Ui

// The on/off row of the settings pages: the whole row flips (a tap, or select on the
// television), shows the new state at once and hands it to changeCallback after the switch
// animation, a painted frame and an idle task (SettingsSwitchDelivery). Without a changeCallback
// the row is disabled and its switch dimmed. immediateCallback hears each flip at once.
Item {
    id: row

    property bool value: false
    // Functions; null means none.
    property var changeCallback: null
    property var immediateCallback: null
    property string title
    property string subtitle
    property string icon
    property real inset: 0
    readonly property bool rowEnabled: changeCallback !== null && changeCallback !== undefined
    readonly property bool shown: delivery.effective
    readonly property bool tv: UiEnvironment.tvShell

    implicitWidth: 360
    implicitHeight: Math.max(56, texts.implicitHeight + 16)
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checked: shown

    SettingsSwitchDelivery {
        id: delivery
        value: row.value
        active: row.rowEnabled
        reduceMotion: UiEnvironment.reduceMotion
        onImmediate: (v) => {
            if (row.immediateCallback)
                row.immediateCallback.call(null, v)
        }
        onDelivered: (v) => {
            if (row.changeCallback)
                row.changeCallback.call(null, v)
        }
    }

    function flip() { delivery.flip() }

    TvFocusable {
        anchors.fill: parent
        enabled: row.rowEnabled
        visible: row.tv
        radius: 12
        selectAction: row.tv ? function() { row.flip() } : null
    }

    MouseArea {
        anchors.fill: parent
        enabled: !row.tv && row.rowEnabled
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: row.flip()
    }

    Text {
        id: glyph
        visible: row.icon !== ""
        x: row.inset + 4
        width: visible ? 28 : 0
        anchors.verticalCenter: parent.verticalCenter
        text: row.icon
        color: AppTheme.accent
        font.pixelSize: 20
        horizontalAlignment: Text.AlignHCenter
        opacity: row.rowEnabled ? 1 : 0.5
    }

    Column {
        id: texts
        anchors.left: glyph.visible ? glyph.right : parent.left
        anchors.leftMargin: glyph.visible ? 14 : row.inset + 4
        anchors.right: knob.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "switchTitle"
            width: parent.width
            text: row.title
            color: row.rowEnabled ? AppTheme.text : AppTheme.faintText
            font: AppTheme.bodyLarge
            wrapMode: Text.Wrap
        }
        Text {
            visible: row.subtitle !== ""
            width: parent.width
            text: row.subtitle
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            wrapMode: Text.Wrap
        }
    }

    // The switch: a 52 × 32 track, a 20 px knob moving 24 px, 120 ms on the snappy curve.
    Item {
        id: knob
        objectName: "snappySwitch"
        readonly property bool on: row.shown
        property real t: on ? 1 : 0
        Behavior on t {
            enabled: !UiEnvironment.reduceMotion
            NumberAnimation {
                duration: 120
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.22, 1.0, 0.36, 1.0, 1, 1]
            }
        }
        width: 52
        height: 48
        anchors.right: parent.right
        anchors.rightMargin: row.inset
        anchors.verticalCenter: parent.verticalCenter
        layer.enabled: true

        Rectangle {
            y: 8
            width: 52
            height: 32
            radius: 16
            opacity: row.rowEnabled ? 1 : 0.45
            color: Qt.rgba(0x3A / 255 + (0xE1 - 0x3A) / 255 * knob.t, 0x3D / 255 + (0x1D - 0x3D) / 255 * knob.t,
                           0x45 / 255 + (0x48 - 0x45) / 255 * knob.t, 1)
            border.width: 1.5 * (1 - knob.t)
            border.color: "#6B7280"
        }
        Rectangle {
            x: 6 + 24 * knob.t
            y: 14
            width: 20
            height: 20
            radius: 10
            opacity: row.rowEnabled ? 1 : 0.5
            color: Qt.rgba(0x9C / 255 + (1 - 0x9C / 255) * knob.t, 0xA3 / 255 + (1 - 0xA3 / 255) * knob.t,
                           0xAF / 255 + (1 - 0xAF / 255) * knob.t, 1)
        }
    }
}
