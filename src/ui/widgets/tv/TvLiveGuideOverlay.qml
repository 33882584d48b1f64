import QtQuick
import Zelv.Ui

// The full-screen guide over the playing channel: a heading bar with the hint and a Close
// button, and under it the channels with what is on now and next; the current channel is
// selected and focused. A channel tunes, a programme plays from the archive; playback keeps
// running underneath. Close never takes the focus by itself.
FocusScope {
    id: guide

    // The live list model (title, nowLine, nextLine roles) and the current channel's row.
    property var channels: null
    property int currentRow: -1
    // Whether more channels can be asked for near the end of the list.
    property bool canLoadMore: false
    signal channelChosen(int row)
    // A programme of the row's channel: 0 the one on now, 1 the next.
    signal programmeChosen(int row, int which)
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
        // A row: the channel (select tunes it), then what is on now and next (select plays that
        // programme from the archive); the arrows move between them.
        delegate: FocusScope {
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
            onActiveFocusChanged: if (activeFocus) list.currentIndex = row.index
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: 10
                color: row.current ? Qt.alpha(AppTheme.accent, 0.16) : Qt.rgba(1, 1, 1, 0.08)
            }
            TvFocusable {
                objectName: "tvLiveGuideChannel"
                focus: true
                x: 3
                width: 278
                height: parent.height
                radius: 10
                selectAction: function() { guide.channelChosen(row.index) }
                Text {
                    x: 9
                    width: parent.width - 18
                    anchors.verticalCenter: parent.verticalCenter
                    text: (row.index + 1) + "  " + row.title
                    color: "white"
                    font.pixelSize: 15
                    font.bold: true
                    elide: Text.ElideRight
                }
            }
            Row {
                x: 284
                width: parent.width - 290
                height: parent.height
                spacing: 6
                Repeater {
                    model: [row.nowLine, row.nextLine]
                    delegate: TvFocusable {
                        id: cell
                        required property int index
                        required property string modelData
                        objectName: "tvLiveGuideProgramme"
                        visible: modelData !== ""
                        enabled: visible
                        width: (parent.width - 6) / 2
                        height: parent.height
                        radius: 10
                        selectAction: function() { guide.programmeChosen(row.index, cell.index) }
                        Text {
                            x: 10
                            width: parent.width - 20
                            anchors.verticalCenter: parent.verticalCenter
                            text: cell.modelData
                            color: cell.index === 0 ? "white" : AppTheme.mutedText
                            font.pixelSize: cell.index === 0 ? 14 : 13
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
