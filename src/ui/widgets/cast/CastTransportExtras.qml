import QtQuick
import Zelv.Ui

// The extras under a cast's transport: the skip button of the segment at the receiver's
// position, the speed button (its picker over the window) and the previous and next episode. Nothing
// for a live item; when not enabled no button reacts.
Column {
    id: extras

    property PlaybackProvider playback: null
    property LibraryProvider library: null
    property bool enabled: true

    objectName: "castTransportExtras"
    spacing: 8
    visible: extrasState.shown

    CastTransportExtrasState {
        id: extrasState
        playback: extras.playback
        library: extras.library
    }

    Flow {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, extras.width)
        spacing: 8

        AppButton {
            objectName: "castSkipSegment"
            visible: extrasState.skipLabel.length > 0
            size: "sm"
            label: extrasState.skipLabel
            action: extras.enabled ? function() { extrasState.skip() } : null
        }
        CastTapTarget {
            objectName: "castSpeedButton"
            width: speedLabel.implicitWidth + 28
            height: 40
            enabled: extras.enabled
            action: function() {
                AppModals.showAppModal(extras, speedSheet, {
                    useRootNavigator: true,
                    onResult: function(speed) {
                        if (typeof speed === "number")
                            extrasState.pickSpeed(speed)
                    }
                })
            }
            Text {
                id: speedLabel
                anchors.centerIn: parent
                text: extrasState.rateLabel
                color: AppTheme.accent
                font: AppTheme.fontAt(AppTheme.LabelLarge, 15, 700)
            }
        }
        CastTapTarget {
            objectName: "castPreviousEpisode"
            visible: extrasState.episodesShown
            width: prevLabel.implicitWidth + 28
            height: 40
            enabled: extras.enabled && extrasState.hasPrevious
            action: function() { extrasState.previousEpisode() }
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
            visible: extrasState.episodesShown
            width: nextLabel.implicitWidth + 28
            height: 40
            enabled: extras.enabled && extrasState.hasNext
            action: function() { extrasState.nextEpisode() }
            Text {
                id: nextLabel
                anchors.centerIn: parent
                text: L10n.message("nextEpisode")
                color: "#ffffff"
                font: AppTheme.fontAt(AppTheme.LabelLarge, 14, 600)
            }
        }
    }

    // The speed picker, over the whole window: the receiver's speeds, the current one ticked; a
    // row closes it with its speed, the close button with none.
    Component {
        id: speedSheet
        Column {
            id: picker
            objectName: "castSpeedPicker"
            width: 360
            bottomPadding: 8

            function closeWith(value) {
                for (let p = picker.parent; p; p = p.parent) {
                    if (p.appModalHost === true) {
                        p.close(value)
                        return
                    }
                }
            }

            Item {
                width: picker.width
                height: 56
                Text {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.message("playbackSpeed")
                    color: AppTheme.text
                    font: AppTheme.fontAt(AppTheme.TitleSmall, 16, 700)
                }
                AppIconButton {
                    objectName: "castSpeedPickerClose"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "\u2715"
                    tip: L10n.message("close")
                    onClicked: picker.closeWith(undefined)
                }
            }
            Repeater {
                model: extrasState.speedRows()
                Item {
                    id: speedRow
                    required property var modelData
                    objectName: "castSpeedRow"
                    property string label: modelData.label
                    width: picker.width
                    height: 48
                    Rectangle {
                        anchors.fill: parent
                        visible: rowMouse.containsMouse
                        color: AppTheme.raisedSurface
                    }
                    Text {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        text: speedRow.modelData.label
                        color: AppTheme.text
                        font: AppTheme.fontAt(AppTheme.BodyLarge, 15, 500)
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        visible: speedRow.modelData.current
                        text: "\u2713"
                        color: AppTheme.accent
                        font.pixelSize: 18
                    }
                    TvFocusable {
                        anchors.fill: parent
                        visible: UiEnvironment.tvShell
                        enabled: UiEnvironment.tvShell
                        autofocus: speedRow.modelData.current === true
                        selectAction: function() { picker.closeWith(speedRow.modelData.speed) }
                    }
                    MouseArea {
                        id: rowMouse
                        anchors.fill: parent
                        enabled: !UiEnvironment.tvShell
                        hoverEnabled: true
                        onClicked: picker.closeWith(speedRow.modelData.speed)
                    }
                }
            }
        }
    }
}
