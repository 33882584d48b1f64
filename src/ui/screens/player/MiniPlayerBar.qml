import QtQuick
import Zelv.Ui

// The docked playback: a 66-unit bar at the bottom of the window (picture, labels, play/pause,
// close; a tap elsewhere reopens the player), or on the television the card that a corner holds.
Item {
    id: bar

    property PlaybackProvider playback
    property LibraryProvider library
    readonly property bool tv: UiEnvironment.tvShell
    readonly property alias barState: info

    // Nothing plays or picture-in-picture: no size; playing expanded: the bar's room off the television.
    implicitHeight: !info.present ? 0 : info.minimized ? (tv ? card.implicitHeight : 66) : (tv ? 0 : 66)
    implicitWidth: tv ? MiniPlayerLayout.tvCardWidth(UiEnvironment.screenWidth) : 400
    readonly property bool shown: info.present && info.minimized

    MiniPlayerBarState {
        id: info
        playback: bar.playback
        library: bar.library
    }

    Rectangle {
        id: desktopBar
        objectName: "miniPlayerDock"
        visible: !bar.tv && bar.shown
        anchors.fill: parent
        color: "#1C1F28"

        Rectangle {
            width: parent.width
            height: 1
            color: "#2A2F3A"
        }
        MiniPlayerProgressStrip {
            y: 1
            width: parent.width
            height: 2
            fraction: info.stripFraction
            behindLive: info.stripBehindLive
        }
        MouseArea {
            objectName: "miniPlayerRestore"
            anchors.fill: parent
            onClicked: info.restore()
        }
        Row {
            y: 2
            x: 16
            height: 64
            width: parent.width - 20
            spacing: 10
            MiniPlayerThumb {
                anchors.verticalCenter: parent.verticalCenter
                height: 48
                width: 48 * 16 / 9
                barState: info
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 48 * 16 / 9 - 10 - 96 - 10
                spacing: 2
                Text {
                    objectName: "miniPlayerTitle"
                    width: parent.width
                    text: info.title
                    color: "#F4F5F7"
                    font.pixelSize: 13
                    font.bold: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "miniPlayerSubtitle"
                    width: parent.width
                    text: info.subtitle
                    color: "#9AA3B2"
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Text {
                objectName: "miniPlayerPlayPause"
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                horizontalAlignment: Text.AlignHCenter
                text: info.playing ? "\u275A\u275A" : "\u25B6"
                color: "#F4F5F7"
                font.pixelSize: 20
                MouseArea {
                    anchors.fill: parent
                    onClicked: info.togglePlayPause()
                }
            }
            Text {
                objectName: "miniPlayerClose"
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                horizontalAlignment: Text.AlignHCenter
                text: "\u2715"
                color: "#9AA3B2"
                font.pixelSize: 18
                MouseArea {
                    anchors.fill: parent
                    onClicked: info.stop()
                }
            }
        }
    }

    TvMiniPlayerBar {
        id: card
        visible: bar.tv && bar.shown
        width: parent.width
        barState: info
    }
}
