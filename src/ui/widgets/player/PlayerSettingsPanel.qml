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
        x: panel.side ? panel.width - width : (panel.width - width) / 2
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

                objectName: "playerSettingsRow"
                width: ListView.view.width
                height: subtitleText.visible ? 58 : 48

                Rectangle {
                    anchors.fill: parent
                    color: "#ffffff"
                    opacity: rowMouse.containsMouse ? 0.06 : 0
                }

                Text {
                    id: titleText
                    objectName: "playerSettingsRowTitle"
                    x: 16
                    y: subtitleText.visible ? 9 : (row.height - height) / 2
                    width: row.value.length > 0 ? (row.width - 56) * 0.4 : row.width - 56
                    text: row.title
                    color: "#ffffff"
                    font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 500)
                    elide: Text.ElideRight
                }

                Text {
                    id: subtitleText
                    visible: row.subtitle.length > 0
                    x: 16
                    anchors.top: titleText.bottom
                    width: row.width - 56
                    text: row.subtitle
                    color: "#9AA0AC"
                    font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "playerSettingsRowValue"
                    visible: row.value.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    x: titleText.x + titleText.width + 10
                    width: row.width - x - 36
                    horizontalAlignment: Text.AlignRight
                    text: row.value
                    color: "#9AA0AC"
                    font: AppTheme.fontAt(AppTheme.BodyMedium, 13, 400)
                    elide: Text.ElideRight
                }

                Text {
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
                    hoverEnabled: true
                    onClicked: panel.panelState.activate(row.index)
                }
            }
        }
    }
}
