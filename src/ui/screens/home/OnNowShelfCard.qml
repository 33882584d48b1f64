import QtQuick
import Zelv.Ui

// One card of the On-now row: the channel and the programme it airs now as a NowOnCard. A pick
// plays the channel live; the start-over button (only with a catch-up item) plays the
// programme from its start; the menu offers the channel's actions.
Item {
    id: shelfCard

    required property int index
    required property string channelTitle
    required property string programTitle
    required property string pictureUrl
    required property string logoUrl
    required property string metaLine
    required property real progress
    required property bool hasCatchup
    property OnNowModel onNowModel: null
    property var onPlayLive: null
    property var onPlayFromStart: null

    implicitWidth: card.width
    implicitHeight: card.implicitHeight

    NowOnCard {
        id: card
        channelLabel: shelfCard.channelTitle
        programTitle: shelfCard.programTitle
        pictureUrl: shelfCard.pictureUrl
        logoUrl: shelfCard.logoUrl
        metaLine: shelfCard.metaLine
        progress: shelfCard.progress
        startOverOffered: shelfCard.hasCatchup
        onPlay: if (shelfCard.onPlayLive) shelfCard.onPlayLive.call(null, shelfCard.index)
        onStartOver: if (shelfCard.onPlayFromStart) shelfCard.onPlayFromStart.call(null, shelfCard.index)
        onMenu: (position, anchored) => {
            const list = shelfCard.onNowModel ? shelfCard.onNowModel.menuList(shelfCard.index) : null
            if (list) MediaItemMenus.show(list, 0, position, anchored)
        }
    }
}
