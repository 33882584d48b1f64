import QtQuick
import Zelv.Ui

// The docked playback on the television: a card of the picture (a play icon over it while
// paused, the progress strip along its foot), the channel logo for live playback, the labels and
// the hint that holding OK closes it. Select reopens the player, a long select stops playback.
TvFocusable {
    id: card

    required property MiniPlayerBarState barState

    objectName: "tvMiniPlayerCard"
    implicitHeight: cardColumn.implicitHeight + 12
    radius: 12
    selectAction: function() { card.barState.restore() }
    longSelectAction: function() { card.barState.stop() }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "#1C1F28"
    }
    Column {
        id: cardColumn
        x: 4
        width: parent.width - 8
        spacing: 8
        Item {
            width: parent.width
            height: width * 9 / 16
            MiniPlayerThumb {
                anchors.fill: parent
                radius: 8
                barState: card.barState
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                visible: !card.barState.playing
                color: Qt.rgba(0, 0, 0, 0.4)
                Text {
                    anchors.centerIn: parent
                    text: "\u25B6"
                    color: "white"
                    font.pixelSize: 48
                }
            }
            MiniPlayerProgressStrip {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 2
                fraction: card.barState.stripFraction
                behindLive: card.barState.stripBehindLive
            }
        }
        Row {
            spacing: 8
            width: parent.width
            TvChannelLogo {
                visible: card.barState.live
                size: 40
                logoUrl: card.barState.logoUrl
            }
            Column {
                width: parent.width - (card.barState.live ? 48 : 0)
                spacing: 2
                Text {
                    width: parent.width
                    text: card.barState.title
                    color: "#F4F5F7"
                    font.pixelSize: 13
                    font.bold: true
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: card.barState.subtitle
                    color: "#9AA3B2"
                    font.pixelSize: 11
                    elide: Text.ElideRight
                }
            }
        }
        Text {
            text: L10n.languageCode, L10n.message("holdOkToClose")
            color: "#9AA3B2"
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }
}
