import QtQuick
import Zelv.Ui

// The extras under a cast's transport: the skip button of the segment at the receiver's
// position, the speed button (its picker below it) and the previous and next episode. Nothing
// for a live item; when not enabled no button reacts.
Column {
    id: extras

    property PlaybackProvider playback: null
    property LibraryProvider library: null
    property bool enabled: true
    property bool pickerOpen: false

    objectName: "castTransportExtras"
    spacing: 8
    visible: model.shown

    CastTransportExtrasState {
        id: model
        playback: extras.playback
        library: extras.library
    }

    Flow {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, extras.width)
        spacing: 8

        AppButton {
            objectName: "castSkipSegment"
            visible: model.skipLabel.length > 0
            size: "sm"
            label: model.skipLabel
            action: extras.enabled ? function() { model.skip() } : null
        }
        CastTapTarget {
            objectName: "castSpeedButton"
            width: speedLabel.implicitWidth + 28
            height: 40
            enabled: extras.enabled
            action: function() { extras.pickerOpen = !extras.pickerOpen }
            Text {
                id: speedLabel
                anchors.centerIn: parent
                text: model.rateLabel
                color: AppTheme.accent
                font: AppTheme.fontAt(AppTheme.LabelLarge, 15, 700)
            }
        }
        CastTapTarget {
            objectName: "castPreviousEpisode"
            visible: model.episodesShown
            width: prevLabel.implicitWidth + 28
            height: 40
            enabled: extras.enabled && model.hasPrevious
            action: function() { model.previousEpisode() }
            Text {
                id: prevLabel
                anchors.centerIn: parent
                text: L10n.message("previousEpisode")
                color: "#ffffff"
                font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 600)
            }
        }
        CastTapTarget {
            objectName: "castNextEpisode"
            visible: model.episodesShown
            width: nextLabel.implicitWidth + 28
            height: 40
            enabled: extras.enabled && model.hasNext
            action: function() { model.nextEpisode() }
            Text {
                id: nextLabel
                anchors.centerIn: parent
                text: L10n.message("nextEpisode")
                color: "#ffffff"
                font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 600)
            }
        }
    }

    // The speed picker: the receiver's speeds, the current one ticked; a row picks it.
    Rectangle {
        objectName: "castSpeedPicker"
        visible: extras.pickerOpen
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(320, extras.width)
        height: pickerColumn.implicitHeight + 16
        radius: 12
        color: "#1C1F27"
        Column {
            id: pickerColumn
            x: 8
            y: 8
            width: parent.width - 16
            Text {
                width: parent.width
                padding: 6
                text: L10n.message("playbackSpeed")
                color: "#ffffff"
                font: AppTheme.fontAt(AppTheme.TitleSmall, 15, 700)
            }
            Repeater {
                model: extras.pickerOpen ? model.speedRows() : []
                CastTapTarget {
                    id: speedRow
                    required property var modelData
                    objectName: "castSpeedRow"
                    property string label: modelData.label
                    width: pickerColumn.width
                    height: 40
                    action: function() {
                        model.pickSpeed(speedRow.modelData.speed)
                        extras.pickerOpen = false
                    }
                    Text {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: speedRow.modelData.label
                        color: "#ffffff"
                        font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 500)
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        visible: speedRow.modelData.current
                        text: "\u2713"
                        color: AppTheme.accent
                        font.pixelSize: 18
                    }
                }
            }
        }
    }
}
