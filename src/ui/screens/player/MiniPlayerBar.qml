import QtQuick
import Zelv.Ui

// The docked playback: a 66-unit bar at the bottom of the window (picture, labels, play/pause,
// close; a tap elsewhere reopens the player), or on the television a card that a corner holds.
// The picture shows the session's video item when one is handed in (videoSurface), else the
// artwork while casting, else black.
Item {
    id: bar

    property PlaybackProvider playback
    property LibraryProvider library
    // The session's one video item; the bar shows it while it hosts the picture.
    property Item videoSurface: null
    readonly property bool tv: UiEnvironment.tvShell
    readonly property alias state: barState

    // Nothing plays or picture-in-picture: no size; playing expanded: the bar's room off the television.
    implicitHeight: !barState.present ? 0 : barState.minimized ? (tv ? card.implicitHeight : 66)
                                                             : (tv ? 0 : 66)
    implicitWidth: tv ? MiniPlayerLayout.tvCardWidth(UiEnvironment.screenWidth) : 400
    readonly property bool shown: barState.present && barState.minimized

    MiniPlayerBarState {
        id: barState
        playback: bar.playback
        library: bar.library
    }

    // The 16:9 picture.
    component Thumb: Rectangle {
        id: thumb
        color: "black"
        clip: true
        property real radiusValue: 0
        radius: radiusValue
        ZelvArt {
            anchors.fill: parent
            visible: barState.casting
            url: barState.artUrl
            decodeWidth: 160
            fadeIn: false
        }
        Item {
            id: videoHost
            objectName: "miniPlayerVideoHost"
            anchors.fill: parent
            visible: !barState.casting && barState.hostsVideo && bar.videoSurface !== null
        }
        Binding {
            when: videoHost.visible
            target: bar.videoSurface
            property: "parent"
            value: videoHost
        }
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
            fraction: barState.stripFraction
            behindLive: barState.stripBehindLive
        }
        MouseArea {
            objectName: "miniPlayerRestore"
            anchors.fill: parent
            onClicked: barState.restore()
        }
        Row {
            y: 2
            x: 16
            height: 64
            width: parent.width - 20
            spacing: 10
            Thumb {
                anchors.verticalCenter: parent.verticalCenter
                height: 48
                width: 48 * 16 / 9
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 48 * 16 / 9 - 10 - 96 - 10
                spacing: 2
                Text {
                    objectName: "miniPlayerTitle"
                    width: parent.width
                    text: barState.title
                    color: "#F4F5F7"
                    font.pixelSize: 13
                    font.bold: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "miniPlayerSubtitle"
                    width: parent.width
                    text: barState.subtitle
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
                text: barState.playing ? "\u275A\u275A" : "\u25B6"
                color: "#F4F5F7"
                font.pixelSize: 20
                MouseArea {
                    anchors.fill: parent
                    onClicked: barState.togglePlayPause()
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
                    onClicked: barState.stop()
                }
            }
        }
    }

    TvFocusable {
        id: card
        objectName: "tvMiniPlayerCard"
        visible: bar.tv && bar.shown
        width: parent.width
        implicitHeight: cardColumn.implicitHeight + 12
        radius: 12
        selectAction: function() { barState.restore() }
        longSelectAction: function() { barState.stop() }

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
                Thumb {
                    anchors.fill: parent
                    radiusValue: 8
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    visible: !barState.playing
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
                    fraction: barState.stripFraction
                    behindLive: barState.stripBehindLive
                }
            }
            Row {
                spacing: 8
                width: parent.width
                TvChannelLogo {
                    visible: barState.live
                    size: 40
                    logoUrl: barState.logoUrl
                }
                Column {
                    width: parent.width - (barState.live ? 48 : 0)
                    spacing: 2
                    Text {
                        width: parent.width
                        text: barState.title
                        color: "#F4F5F7"
                        font.pixelSize: 13
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: barState.subtitle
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
}
