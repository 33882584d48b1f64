import QtQuick
import Zelv.Ui

// The quality sheet of a live channel (LiveQualityPicker): the title and hint, the "Remember
// for this channel" switch, then one row per copy with its detail line; the current copy is
// marked in the accent and ticked. A row picks that copy; a click outside or Back cancels.
Item {
    id: sheet

    readonly property LiveQualityPicker picker: MediaItemMenus.livePicker
    property Item focusBefore: null

    objectName: "liveQualitySheet"
    anchors.fill: parent
    visible: picker.open
    z: 951

    onVisibleChanged: {
        if (visible) {
            focusBefore = Window.activeFocusItem
            list.forceActiveFocus()
        } else if (focusBefore) {
            focusBefore.forceActiveFocus()
            focusBefore = null
        }
    }

    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            sheet.picker.cancel()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#8a000000"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: sheet.picker.cancel()
        }
    }

    Rectangle {
        id: surface
        objectName: "liveQualitySurface"
        readonly property bool atBottom: UiEnvironment.tvShell || !UiEnvironment.desktopUi
        width: atBottom ? Math.min(sheet.width, 640) : Math.min(sheet.width - 48, 460)
        height: Math.min(content.implicitHeight, sheet.height * 0.9)
        x: (sheet.width - width) / 2
        y: atBottom ? sheet.height - height : (sheet.height - height) / 2
        radius: 18
        color: "#14161C"
        clip: true

        MouseArea { anchors.fill: parent }

        Flickable {
            anchors.fill: parent
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                width: surface.width

                Item { width: 1; height: 10 }
                Text {
                    objectName: "liveQualityTitle"
                    x: 16
                    width: parent.width - 32
                    text: sheet.picker.title
                    color: AppTheme.text
                    font: AppTheme.titleMedium
                    wrapMode: Text.Wrap
                }
                Text {
                    x: 16
                    width: parent.width - 32
                    bottomPadding: 8
                    text: L10n.message("preferredQualityHint")
                    color: "#9AA3B2"
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
                SettingsSwitchListTile {
                    objectName: "liveQualityRemember"
                    width: parent.width
                    inset: 16
                    title: L10n.message("rememberForThisChannel")
                    value: sheet.picker.remember
                    // Taken at the flip: a row picked right after it sees it.
                    immediateCallback: (on) => { sheet.picker.remember = on }
                    changeCallback: (on) => { sheet.picker.remember = on }
                }
                ListView {
                    id: list
                    width: parent.width
                    height: contentHeight
                    interactive: false
                    keyNavigationEnabled: true
                    model: sheet.picker.rows
                    delegate: Rectangle {
                        id: entry
                        required property int index
                        required property var modelData
                        objectName: "liveQualityRow"
                        property string title: entry.modelData.title
                        property bool current: entry.modelData.current
                        width: list.width
                        height: 60
                        color: entry.ListView.isCurrentItem && list.activeFocus ? "#24FFFFFF"
                               : rowArea.containsMouse ? "#1FFFFFFF" : "transparent"
                        Text {
                            id: mark
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            // History for a copy with catch-up, else a television.
                            text: entry.modelData.catchup ? "\u21BA" : "\u{1F4FA}"
                            color: entry.current ? AppTheme.accent : AppTheme.mutedText
                            font.pixelSize: 18
                        }
                        Column {
                            x: 52
                            width: parent.width - x - 48
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                text: entry.modelData.title
                                color: AppTheme.text
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "liveQualityDetail"
                                width: parent.width
                                visible: text !== ""
                                text: entry.modelData.detail
                                color: AppTheme.mutedText
                                font.pixelSize: 12
                                elide: Text.ElideRight
                            }
                        }
                        Text {
                            objectName: "liveQualityCheck"
                            visible: entry.current
                            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                            text: "\u2713"
                            color: AppTheme.accent
                            font.pixelSize: 18
                        }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: sheet.picker.pick(entry.index)
                        }
                    }
                    Keys.onReturnPressed: sheet.picker.pick(list.currentIndex)
                    Keys.onEnterPressed: sheet.picker.pick(list.currentIndex)
                }
                Item { width: 1; height: 12 }
            }
        }
    }
}
