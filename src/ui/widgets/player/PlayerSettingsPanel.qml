import QtQuick
import Zelv.Ui

// The in-player settings: a side panel from 560 px of window width, else a bottom sheet over
// half the height. A header with back (on sub-pages), the page title and close; then the rows.
// Escape goes back a page, and closes on the root page.
FocusScope {
    id: panel

    required property PlayerSettingsPanelState panelState

    readonly property bool side: panelState.usesSidePanel(width)
    readonly property real panelWidth: side ? panelState.panelWidth(width) : Math.min(width, 560)

    objectName: "playerSettingsPanel"
    visible: panelState.open
    focus: panelState.open
    onVisibleChanged: if (visible) sheet.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Qt.alpha("#000000", 0.35)
        MouseArea {
            anchors.fill: parent
            onClicked: panel.panelState.close()
        }
    }

    Rectangle {
        id: sheet
        objectName: "playerSettingsSheet"
        width: panel.panelWidth
        height: panel.side ? panel.height : panel.height / 2
        // Slides in from the right edge.
        x: panel.side ? panel.width - width + (1 - slide) * width : (panel.width - width) / 2
        property real slide: panel.visible ? 1 : 0
        Behavior on slide { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        y: panel.side ? 0 : panel.height - height
        radius: 16
        color: Qt.alpha("#14161D", panel.side ? 0.94 : 0.96)
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                panel.panelState.back()
                event.accepted = true
            }
        }

        MouseArea {
            anchors.fill: parent
        }

        Rectangle {
            visible: !panel.side
            width: 40
            height: 4
            radius: 2
            color: Qt.alpha("#ffffff", 0.3)
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
        }

        Row {
            id: header
            x: 8
            y: panel.side ? 12 : 22
            width: parent.width - 16
            height: 44

            PlayerIconButton {
                visible: !panel.panelState.onRoot
                glyph: "\u2190"
                glyphSize: 22
                action: () => panel.panelState.back()
            }

            Text {
                objectName: "playerSettingsTitle"
                width: header.width - 44 - (panel.panelState.onRoot ? 8 : 44)
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: panel.panelState.onRoot ? 8 : 0
                text: panel.panelState.title
                color: "#ffffff"
                font: AppTheme.fontAt(AppTheme.TitleMedium, 17, 700)
                elide: Text.ElideRight
            }

            PlayerIconButton {
                glyph: "\u2715"
                glyphSize: 18
                action: () => panel.panelState.close()
            }
        }

        Rectangle {
            id: divider
            anchors.top: header.bottom
            anchors.topMargin: 6
            width: parent.width
            height: 1
            color: Qt.alpha("#ffffff", 0.1)
        }

        ListView {
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: panel.panelState.rows

            delegate: Item {
                id: row
                required property int index
                required property string title
                required property string value
                required property string subtitle
                required property int kind
                required property bool selected
                required property string key
                required property string icon

                readonly property bool hint: kind === PlayerSettingsPanelState.Hint
                readonly property bool slider: kind === PlayerSettingsPanelState.Slider
                readonly property bool toggle: kind === PlayerSettingsPanelState.Switch
                readonly property bool hasIcon: icon.length > 0

                objectName: hint ? "playerSettingsHint" : slider ? "playerSettingsBoostSlider" : "playerSettingsRow"
                width: ListView.view.width
                height: hint ? hintText.implicitHeight + 16
                      : slider ? 132
                      : Math.max(48, titleText.implicitHeight + (subtitleText.visible ? subtitleText.implicitHeight : 0) + 18)

                // A line of help above the choices.
                Text {
                    id: hintText
                    visible: row.hint
                    x: 16
                    y: 8
                    width: row.width - 32
                    text: row.title
                    color: "#9AA0AC"
                    wrapMode: Text.Wrap
                    font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                }

                // The boost: a slider from Off to 300 % in steps of 10, applied as it moves, and
                // its value large below it.
                Column {
                    visible: row.slider
                    x: 16
                    y: 8
                    width: row.width - 32
                    spacing: 6
                    PlayerValueSlider {
                        id: boostSlider
                        objectName: "playerBoostSlider"
                        width: parent.width
                        from: 100
                        to: 300
                        stepSize: 10
                        value: panel.panelState.boost
                        onMoved: (v) => panel.panelState.setBoost(v)
                    }
                    Item {
                        width: parent.width
                        height: 16
                        Text {
                            text: row.subtitle
                            color: "#9AA0AC"
                            font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                        }
                        Text {
                            anchors.right: parent.right
                            text: row.value
                            color: "#9AA0AC"
                            font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                        }
                    }
                    Text {
                        objectName: "playerBoostValue"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: panel.panelState.boostLabel
                        color: "#ffffff"
                        font: AppTheme.fontAt(AppTheme.HeadlineSmall, 28, 700)
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    visible: !row.hint && !row.slider
                    color: "#ffffff"
                    opacity: rowMouse.containsMouse ? 0.06 : 0
                }

                // The row's icon, 22 px.
                Text {
                    objectName: "playerSettingsRowIcon"
                    visible: row.hasIcon && !row.hint && !row.slider
                    x: 16
                    width: 22
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: ({ hq: "\u2B52", hd: "\u25A3", audio: "\u266B", boost: "\u{1F50A}", aspect: "\u25AD",
                             deinterlace: "\u2261", stats: "\u{1F4C8}", subtitles: "\u{1F5E9}", layers: "\u29C9",
                             sleep: "\u263E", external: "\u2197", scrub: "\u2194", download: "\u2193",
                             lock: "\u{1F512}", captions: "\u{1F5DB}", keyboard: "\u2328" })[row.icon] || ""
                    color: "#ffffff"
                    font.pixelSize: 18
                }

                Text {
                    id: titleText
                    objectName: "playerSettingsRowTitle"
                    visible: !row.hint && !row.slider
                    x: row.hasIcon ? 50 : 16
                    y: subtitleText.visible ? 9 : (row.height - height) / 2
                    width: row.value.length > 0 ? (row.width - x - 40) * 0.5 : row.width - x - 40
                    text: row.title
                    color: "#ffffff"
                    font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 500)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }

                Text {
                    id: subtitleText
                    visible: row.subtitle.length > 0 && !row.hint && !row.slider
                    x: titleText.x
                    anchors.top: titleText.bottom
                    width: row.width - x - 40
                    text: row.subtitle
                    color: "#9AA0AC"
                    font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "playerSettingsRowValue"
                    visible: row.value.length > 0 && !row.hint && !row.slider && !row.toggle
                    anchors.verticalCenter: parent.verticalCenter
                    x: titleText.x + titleText.width + 10
                    width: row.width - x - 36
                    horizontalAlignment: Text.AlignRight
                    text: row.value
                    color: "#9AA0AC"
                    font: AppTheme.fontAt(AppTheme.BodyMedium, 13, 400)
                    elide: Text.ElideRight
                }

                // A switch of the page itself, on while selected.
                Rectangle {
                    objectName: "playerSettingsSwitch"
                    visible: row.toggle
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    width: 40
                    height: 22
                    radius: 11
                    color: row.selected ? AppTheme.accent : Qt.alpha("#ffffff", 0.2)
                    Rectangle {
                        x: row.selected ? 20 : 2
                        y: 2
                        width: 18
                        height: 18
                        radius: 9
                        color: "#ffffff"
                    }
                }

                Text {
                    visible: !row.hint && !row.slider && !row.toggle
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    text: row.kind === PlayerSettingsPanelState.Choice ? (row.selected ? "\u2713" : "") : "\u203A"
                    color: row.kind === PlayerSettingsPanelState.Choice ? AppTheme.accent : "#9AA0AC"
                    font.pixelSize: 18
                }

                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    visible: !row.hint && !row.slider
                    hoverEnabled: true
                    onClicked: panel.panelState.activate(row.index)
                }
            }
        }
    }
}
