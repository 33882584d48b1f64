import QtQuick
import Zelv.Ui

// The action button of dialogs, sheets and forms: "filled", "outlined" or "text". Off the
// television it is a standard themed button (a long caption wraps); on it, a focus stop with
// its own flat face (one line, ellipsis).
Item {
    id: button

    property string label
    property var action: null
    property string variant: "filled"
    property string icon
    property bool expand: false
    property bool autofocus: false
    property bool loading: false
    signal focusChange(bool focused)

    readonly property bool effectiveEnabled: enabled && !loading && action !== null && action !== undefined
    readonly property int style: variant === "filled" ? AppTheme.Accent
                                : variant === "outlined" ? AppTheme.Outlined
                                : variant === "tonal" ? AppTheme.Tonal : AppTheme.Text
    readonly property bool tvFace: UiEnvironment.tvShell
    readonly property Item face: loader.item as Item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    function press() {
        // Through call(): qmllint cannot tell that a var holds a function.
        if (effectiveEnabled)
            action.call(null)
    }

    Loader {
        id: loader
        width: button.width
        height: button.height
        sourceComponent: button.tvFace ? tvFaceComponent : standardFaceComponent
    }

    Component {
        id: standardFaceComponent
        Rectangle {
            id: standard
            property bool pressed: mouse.pressed && button.effectiveEnabled
            property bool hovered: hover.hovered && button.effectiveEnabled
            readonly property real padH: button.style === AppTheme.Accent || button.style === AppTheme.Tonal ? 20 : button.style === AppTheme.Outlined ? 18 : 14
            readonly property real padV: button.style === AppTheme.Text ? 10 : 12
            readonly property color labelColor: AppTheme.buttonLabel(button.style, button.effectiveEnabled)
            readonly property real extra: button.loading || button.icon.length > 0 ? 26 : 0
            implicitWidth: Math.ceil(metrics.advanceWidth) + 1 + extra + 2 * padH
            implicitHeight: Math.max(40, content.implicitHeight + 2 * padV)
            TextMetrics {
                id: metrics
                font: caption.font
                text: button.label
            }
            radius: 11
            color: AppTheme.buttonBackground(button.style, button.effectiveEnabled)
            border.width: button.style === AppTheme.Outlined ? 1 : 0
            border.color: AppTheme.outline
            activeFocusOnTab: button.effectiveEnabled
            focus: button.autofocus
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    button.press()
                    event.accepted = true
                }
            }
            Rectangle {
                // Pressed, then hovered; none while only focused.
                anchors.fill: parent
                radius: parent.radius
                color: AppTheme.buttonOverlay(button.style, button.effectiveEnabled, standard.pressed, standard.hovered)
            }
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 8
                layoutDirection: Qt.LeftToRight
                AppSpinner {
                    visible: button.loading
                    color: button.style === AppTheme.Accent ? "#ffffff" : AppTheme.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: iconText
                    visible: !button.loading && button.icon.length > 0
                    text: button.icon
                    font.pixelSize: 18
                    color: standard.labelColor
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: caption
                    objectName: "caption"
                    text: button.label
                    color: standard.labelColor
                    font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 600)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    width: Math.min(Math.ceil(metrics.advanceWidth) + 1,
                                    Math.max(0, standard.width - 2 * standard.padH - standard.extra))
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                onClicked: button.press()
                // Hover from the window's own tracking: an area made visible takes containsMouse
                // from the program's last known pointer position, which need not be where the
                // pointer is.
                HoverHandler {
                    id: hover
                    enabled: UiEnvironment.desktopUi
                }
            }
        }
    }

    Component {
        id: tvFaceComponent
        TvFocusable {
            id: tv
            radius: 11
            padding: 0
            lift: false
            headerAction: false
            enabled: button.effectiveEnabled
            autofocus: button.autofocus
            selectAction: button.effectiveEnabled ? function() { button.press() } : null
            onFocusChange: (focused) => button.focusChange(focused)
            readonly property color labelColor: AppTheme.tvButtonLabel(button.style, button.effectiveEnabled)
            readonly property real extra: button.loading || button.icon.length > 0 ? 26 : 0
            implicitWidth: Math.ceil(tvMetrics.advanceWidth) + 1 + extra + 36
            implicitHeight: tvContent.implicitHeight + 28
            TextMetrics {
                id: tvMetrics
                font: tvCaption.font
                text: button.label
            }
            Rectangle {
                anchors.fill: parent
                radius: 11
                color: AppTheme.tvButtonBackground(button.style, button.effectiveEnabled)
                border.width: button.style === AppTheme.Outlined ? 1 : 0
                border.color: AppTheme.outline
                Row {
                    id: tvContent
                    anchors.centerIn: parent
                    spacing: 8
                    AppSpinner {
                        visible: button.loading
                        color: tv.labelColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        visible: !button.loading && button.icon.length > 0
                        text: button.icon
                        font.pixelSize: 18
                        color: tv.labelColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        id: tvCaption
                        objectName: "caption"
                        text: button.label
                        color: tv.labelColor
                        font: AppTheme.fontAt(AppTheme.BodyLarge, AppTheme.rolePixelSize(AppTheme.BodyLarge), 700)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        width: Math.min(Math.ceil(tvMetrics.advanceWidth) + 1,
                                        Math.max(0, tv.width - 36 - tv.extra))
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
