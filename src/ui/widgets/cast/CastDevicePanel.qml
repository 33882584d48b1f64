import QtQuick
import Zelv.Ui

// The cast device sheet's content: while a connect runs a thin bar, the error line, the card of
// a running cast, the search row or the empty row, and one row per receiver (its protocol's
// icon, its name, the protocol below). A row connects the playing item to that receiver, or
// makes it the preferred one when nothing plays.
Column {
    id: panel

    required property CastDeviceSheetState sheet
    property PlaybackProvider playback: null
    property LibraryProvider library: null

    function glyphFor(icon) {
        return icon === "airplay" ? "\u25B2" : icon === "tv" ? "\u{1F4FA}" : "\u{1F4FA}"
    }
    // The television's first focus stop: the first device row, else the card's play button.
    function focusFirst() {
        const row = devices.count > 0 ? devices.itemAt(0) as CastTapTarget : null
        if (row)
            row.takeFocus()
        else if (panel.sheet.connected)
            sheetPlay.takeFocus()
    }

    objectName: "castDevicePanel"
    spacing: 8

    IndeterminateBar {
        objectName: "castSheetBusy"
        width: parent.width
        visible: panel.sheet.busy
    }
    Text {
        objectName: "castSheetError"
        width: parent.width
        visible: panel.sheet.errorText.length > 0
        text: panel.sheet.errorText
        color: AppTheme.error
        wrapMode: Text.Wrap
        font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 400)
    }

    // The running cast.
    Rectangle {
        objectName: "castSessionControls"
        visible: panel.sheet.connected
        width: parent.width
        height: card.implicitHeight + 24
        radius: 14
        color: "#1C1F27"
        Column {
            id: card
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10
            enabled: !panel.sheet.busy

            CastTapTarget {
                objectName: "castSessionHeader"
                width: parent.width
                height: 56
                action: function() { panel.sheet.closeRequested("remote") }
                Row {
                    spacing: 12
                    Rectangle {
                        width: 56
                        height: 56
                        radius: 8
                        color: "#2A2E38"
                        clip: true
                        Image {
                            anchors.fill: parent
                            source: panel.sheet.artUrl
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                        }
                    }
                    Column {
                        width: card.width - 68
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            width: parent.width
                            text: panel.sheet.title
                            color: "#ffffff"
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            font: AppTheme.fontAt(AppTheme.TitleSmall, 15, 700)
                        }
                        Text {
                            objectName: "castSessionDevice"
                            width: parent.width
                            text: panel.sheet.castingToText
                            color: AppTheme.accent
                            elide: Text.ElideRight
                            font: AppTheme.fontAt(AppTheme.BodySmall, 13, 500)
                        }
                    }
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                CastTapTarget {
                    objectName: "castSheetRewind"
                    visible: !panel.sheet.live
                    width: 48
                    height: 48
                    radius: 24
                    tooltip: L10n.message("rewind10Seconds")
                    action: function() { panel.sheet.rewind() }
                    Text { anchors.centerIn: parent; text: "\u21BA"; color: "#ffffff"; font.pixelSize: 24 }
                }
                CastTapTarget {
                    id: sheetPlay
                    objectName: "castSheetPlayPause"
                    width: 56
                    height: 56
                    radius: 28
                    tooltip: panel.sheet.playing ? L10n.message("pause") : L10n.message("play")
                    action: function() { panel.sheet.togglePlayPause() }
                    Rectangle { anchors.fill: parent; radius: 28; color: AppTheme.accent }
                    Text {
                        anchors.centerIn: parent
                        visible: panel.sheet.playing || !panel.sheet.buffering
                        text: panel.sheet.playing ? "\u275A\u275A" : "\u25B6"
                        color: "#ffffff"
                        font.pixelSize: 22
                    }
                    AppSpinner {
                        anchors.centerIn: parent
                        visible: !panel.sheet.playing && panel.sheet.buffering
                    }
                }
                CastTapTarget {
                    objectName: "castSheetForward"
                    visible: !panel.sheet.live
                    width: 48
                    height: 48
                    radius: 24
                    tooltip: L10n.message("forward10Seconds")
                    action: function() { panel.sheet.forward() }
                    Text { anchors.centerIn: parent; text: "\u21BB"; color: "#ffffff"; font.pixelSize: 24 }
                }
            }
            CastTransportExtras {
                width: parent.width
                playback: panel.playback
                library: panel.library
                enabled: !panel.sheet.busy
            }
            Item {
                width: parent.width
                height: 40
                CastTapTarget {
                    objectName: "castSheetStop"
                    width: stopText.implicitWidth + 24
                    height: 40
                    action: function() { panel.sheet.stopCasting() }
                    Text {
                        id: stopText
                        anchors.centerIn: parent
                        text: L10n.message("stopCasting")
                        color: AppTheme.error
                        font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 700)
                    }
                }
                CastTapTarget {
                    objectName: "castSheetNowPlaying"
                    anchors.right: parent.right
                    width: nowText.implicitWidth + 24
                    height: 40
                    action: function() { panel.sheet.closeRequested("remote") }
                    Text {
                        id: nowText
                        anchors.centerIn: parent
                        text: L10n.message("nowPlaying")
                        color: AppTheme.accent
                        font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 700)
                    }
                }
            }
        }
    }

    Row {
        objectName: "castSearchingRow"
        visible: panel.sheet.searching
        spacing: 12
        height: 48
        AppSpinner {
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "castSearchingText"
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.message("searchingCastDevices")
            color: "#ffffff"
            font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 400)
        }
    }
    Row {
        objectName: "castNoneFoundRow"
        visible: panel.sheet.noneFound
        spacing: 12
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "\u{1F4FA}"
            color: "#9AA0AC"
            opacity: 0.5
            font.pixelSize: 22
        }
        Text {
            width: panel.width - 48
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.message("noCastDevicesFound")
            color: "#9AA0AC"
            wrapMode: Text.Wrap
            font: AppTheme.fontAt(AppTheme.BodyMedium, 14, 400)
        }
    }

    Repeater {
        id: devices
        model: panel.sheet.rows
        // The television's focus goes to the first receiver once one is found.
        onItemAdded: (index, item) => {
            if (index === 0 && UiEnvironment.tvShell && panel.sheet.isOpen)
                (item as CastTapTarget).takeFocus()
        }
        CastTapTarget {
            id: deviceRow
            required property var modelData
            required property int index
            objectName: "castDeviceRow"
            property string name: modelData.name
            property string protocolLabel: modelData.protocolLabel
            width: panel.width
            height: 60
            enabled: !panel.sheet.busy
            action: function() { panel.sheet.connectTo(deviceRow.index) }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Qt.alpha(AppTheme.accent, 0.18)
                visible: deviceRow.modelData.selected
            }
            Text {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: panel.glyphFor(deviceRow.modelData.icon)
                color: "#ffffff"
                font.pixelSize: 22
            }
            Column {
                x: 52
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 64
                Text {
                    objectName: "castDeviceName"
                    width: parent.width
                    text: deviceRow.modelData.name
                    color: "#ffffff"
                    elide: Text.ElideRight
                    font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 600)
                }
                Text {
                    width: parent.width
                    text: deviceRow.modelData.protocolLabel
                    color: "#9AA0AC"
                    font: AppTheme.fontAt(AppTheme.BodySmall, 12, 400)
                }
            }
        }
    }
}
