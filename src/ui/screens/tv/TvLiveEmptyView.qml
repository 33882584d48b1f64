import QtQuick
import Zelv.Ui

// In place of the picture when there is no live channel to play: what to do next, and the way
// to the sources or home.
Column {
    id: empty

    property bool hasSources: false
    signal openSources()
    signal home()

    objectName: "tvLiveEmpty"
    width: Math.min(480, parent ? parent.width - 48 : 480)
    spacing: 0

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "📺"
        color: "grey"
        font.pixelSize: 64
    }
    Item { width: 1; height: 16 }
    Text {
        width: empty.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: empty.hasSources ? L10n.message("noLiveChannelsYet") : L10n.message("addSourceToWatchLive")
        color: "white"
        font.pixelSize: 22
        font.bold: true
    }
    Item { width: 1; height: 8 }
    Text {
        width: empty.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: empty.hasSources ? "Sync your IPTV source, or pick another filter."
                               : "Open Pair device on Sources — scan the QR from your phone."
        color: AppTheme.mutedText
        font.pixelSize: 15
    }
    Item { width: 1; height: 24 }
    TvLiveTextButton {
        objectName: "tvLiveOpenSources"
        anchors.horizontalCenter: parent.horizontalCenter
        autofocus: true
        text: L10n.message("openSources")
        onActivated: empty.openSources()
    }
    Item { width: 1; height: 12 }
    TvLiveTextButton {
        objectName: "tvLiveHome"
        anchors.horizontalCenter: parent.horizontalCenter
        text: L10n.message("navHome")
        onActivated: empty.home()
    }
}
