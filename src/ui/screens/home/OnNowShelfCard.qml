import QtQuick
import Zelv.Ui

// One card of the On-now row: the channel, the programme it airs now and how far it is; a press
// plays the channel live, the start-over button (only with a catch-up item, not on the
// television) plays the programme from its start.
Item {
    id: card

    required property int index
    required property string channelTitle
    required property string programTitle
    required property string logoUrl
    required property real progress
    required property string time
    required property bool hasCatchup
    property var onPlayLive: null
    property var onPlayFromStart: null
    readonly property bool tv: UiEnvironment.tvShell

    width: 300
    height: 210

    TvFocusable {
        anchors.fill: parent
        enabled: card.tv
        radius: 12
        selectAction: function() { if (card.onPlayLive) card.onPlayLive.call(null, card.index) }

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: AppTheme.raisedSurface
            border.color: hover.containsMouse ? AppTheme.outline : "transparent"

            Column {
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 8
                Row {
                    spacing: 10
                    TvChannelLogo {
                        logoUrl: card.logoUrl
                        size: 40
                    }
                    Text {
                        objectName: "onNowChannel"
                        anchors.verticalCenter: parent.verticalCenter
                        width: card.width - 32 - 50
                        text: card.channelTitle
                        color: AppTheme.text
                        font: AppTheme.titleSmall
                        elide: Text.ElideRight
                    }
                }
                Text {
                    objectName: "onNowProgram"
                    width: parent.width
                    text: card.programTitle
                    color: AppTheme.text
                    font: AppTheme.titleMedium
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    text: card.time
                    color: AppTheme.mutedText
                    font: AppTheme.bodySmall
                }
                Rectangle {
                    width: parent.width
                    height: 3
                    radius: 1.5
                    color: AppTheme.divider
                    Rectangle {
                        width: parent.width * card.progress
                        height: parent.height
                        radius: 1.5
                        color: AppTheme.accent
                    }
                }
            }
            MouseArea {
                id: hover
                anchors.fill: parent
                enabled: !card.tv
                hoverEnabled: true
                onClicked: if (card.onPlayLive) card.onPlayLive.call(null, card.index)
            }
            Text {
                objectName: "onNowStartOver"
                visible: card.hasCatchup && !card.tv
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 12
                text: "\u21BA " + (L10n.languageCode, L10n.message("startOver"))
                color: AppTheme.accentLight
                font: AppTheme.labelLarge
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    onClicked: if (card.onPlayFromStart) card.onPlayFromStart.call(null, card.index)
                }
            }
        }
    }
}
