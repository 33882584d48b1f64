import QtQuick
import Zelv.Ui

// The channel guide over the picture: the section's channels with what is on now; a channel
// tunes at once, Back closes.
FocusScope {
    id: guide

    required property TvLiveOverlayScreenState overlay

    objectName: "tvLiveGuideOverlay"

    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            event.accepted = true
            if (!event.isAutoRepeat)
                guide.overlay.overlayClosedByBack()
        }
    }
    Component.onCompleted: {
        list.positionViewAtIndex(overlay.currentChannelRow, ListView.Center)
        list.currentIndex = overlay.currentChannelRow
        list.forceLayout()
        if (list.currentItem)
            list.currentItem.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.alpha("#000000", 0.85)
    }
    Text {
        x: 48
        y: 32
        text: L10n.message("guide")
        color: "white"
        font.pixelSize: 26
        font.weight: Font.ExtraBold
    }
    ListView {
        id: list
        readonly property bool tvFocusScope: true
        x: 48
        y: 84
        width: parent.width - 96
        height: parent.height - 116
        clip: true
        model: guide.overlay.channels
        onContentYChanged: {
            if (contentHeight > 0 && contentY >= contentHeight - height - 240)
                guide.overlay.loadMoreChannels()
        }
        delegate: TvFocusable {
            id: row
            required property int index
            required property string title
            required property string nowLine
            required property string nextLine
            width: ListView.view.width
            height: 64
            radius: 10
            selectAction: function() { guide.overlay.guideChoose(row.index) }
            onFocusChange: (focused) => { if (focused) list.currentIndex = row.index }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: 10
                color: row.index === guide.overlay.currentChannelRow ? Qt.alpha("#E11D48", 0.16) : Qt.rgba(1, 1, 1, 0.08)
                Text {
                    x: 12
                    width: 260
                    anchors.verticalCenter: parent.verticalCenter
                    text: (row.index + 1) + "  " + row.title
                    color: "white"
                    font.pixelSize: 15
                    font.bold: true
                    elide: Text.ElideRight
                }
                Column {
                    x: 284
                    width: parent.width - 296
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: row.nowLine
                        color: "white"
                        font.pixelSize: 14
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: row.nextLine
                        color: AppTheme.mutedText
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
