import QtQuick
import Zelv.Ui

// Near the end of an episode: the next one with its countdown, Play now, Start Over and close.
Rectangle {
    id: card

    required property TvRemotePlayerControlsState controls

    objectName: "tvUpNextCard"
    width: 420
    height: column.implicitHeight + 32
    radius: 14
    color: Qt.alpha("#0E1016", 0.92)
    border.color: Qt.rgba(1, 1, 1, 0.12)
    onVisibleChanged: if (visible) playNow.forceActiveFocus()

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12
        Item {
            width: parent.width
            height: close.height
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.message("upNext")
                color: AppTheme.mutedText
                font.pixelSize: 13
                font.weight: Font.Bold
            }
            TvFocusable {
                id: close
                anchors.right: parent.right
                width: 32
                height: 32
                radius: 16
                selectAction: function() { card.controls.dismissUpNext() }
                Text { anchors.centerIn: parent; text: "✕"; color: "white"; font.pixelSize: 16 }
            }
        }
        Row {
            spacing: 12
            width: parent.width
            Rectangle {
                width: 72
                height: 108
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.1)
                clip: true
                ZelvArt {
                    anchors.fill: parent
                    url: card.controls.upNextArtUrl
                    decodeWidth: 144
                }
            }
            Column {
                width: parent.width - 84
                Text {
                    objectName: "tvUpNextTitle"
                    width: parent.width
                    text: card.controls.upNextTitle
                    color: "white"
                    font.pixelSize: 16
                    font.bold: true
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    visible: text !== ""
                    text: card.controls.upNextMeta
                    color: AppTheme.mutedText
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
        Flow {
            width: parent.width
            spacing: 10
            TvLiveTextButton {
                id: playNow
                objectName: "tvUpNextPlayNow"
                text: L10n.message("playNow") + " · " + card.controls.upNextSeconds
                onActivated: card.controls.playNow()
            }
            TvLiveTextButton {
                text: L10n.message("startOver")
                onActivated: card.controls.startOverFromCard()
            }
        }
    }
}
