import QtQuick
import Zelv.Ui

// The full-screen guide over the playing channel: a heading bar with the hint and a Close
// button, and under it the channels with what is on now and next; the current channel is
// selected and focused. A channel tunes; playback keeps running underneath. Close never takes
// the focus by itself.
FocusScope {
    id: guide

    // The live list model (title, nowLine, nextLine roles) and the current channel's row.
    property var channels: null
    property int currentRow: -1
    // Whether more channels can be asked for near the end of the list.
    property bool canLoadMore: false
    signal channelChosen(int row)
    signal closeRequested()
    signal loadMore()

    objectName: "tvLiveGuideOverlay"

    Component.onCompleted: {
        list.positionViewAtIndex(Math.max(0, currentRow), ListView.Center)
        list.currentIndex = Math.max(0, currentRow)
        list.forceLayout()
        if (list.currentItem)
            list.currentItem.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.alpha("#000000", 0.82)
    }

    Item {
        id: heading
        x: 48
        y: 24
        width: parent.width - 96
        height: 52
        Text {
            id: gridIcon
            anchors.verticalCenter: parent.verticalCenter
            text: "\u25A6"
            color: AppTheme.accent
            font.pixelSize: 26
        }
        Text {
            anchors.left: gridIcon.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.message("guide")
            color: "white"
            font: AppTheme.fontAt(AppTheme.TitleMedium, 22, 800)
        }
        Text {
            objectName: "tvLiveGuideHint"
            anchors.right: closeButton.left
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.message("tvGuideOverlayHint")
            color: Qt.rgba(1, 1, 1, 0.55)
            font: AppTheme.fontAt(AppTheme.BodySmall, 13, 400)
        }
        TvFocusable {
            id: closeButton
            objectName: "tvLiveGuideClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: closeText.implicitWidth + 28
            height: 38
            radius: 8
            selectAction: function() { guide.closeRequested() }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Qt.rgba(1, 1, 1, closeButton.focused ? 0.22 : 0.1)
            }
            Text {
                id: closeText
                anchors.centerIn: parent
                text: L10n.message("close")
                color: "white"
                font: AppTheme.fontAt(AppTheme.LabelLarge, 15, 600)
            }
        }
    }

    ListView {
        id: list
        readonly property bool tvFocusScope: true
        objectName: "tvLiveGuideList"
        x: 48
        anchors.top: heading.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        width: parent.width - 96
        clip: true
        model: guide.channels
        onContentYChanged: {
            if (guide.canLoadMore && contentHeight > 0 && contentY >= contentHeight - height - 240)
                guide.loadMore()
        }
        delegate: TvFocusable {
            id: row
            required property int index
            required property string title
            required property string nowLine
            required property string nextLine
            objectName: "tvLiveGuideRow"
            readonly property bool current: index === guide.currentRow
            // Room at the sides for the focused row's growth inside the clipped list.
            x: ListView.view.width * 0.03
            width: ListView.view.width * 0.94
            height: 64
            radius: 10
            selectAction: function() { guide.channelChosen(row.index) }
            onFocusChange: (focused) => { if (focused) list.currentIndex = row.index }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: 10
                color: row.current ? Qt.alpha(AppTheme.accent, 0.16) : Qt.rgba(1, 1, 1, 0.08)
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
