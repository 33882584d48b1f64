import QtQuick
import Zelv.Ui
import Zelv.App

// Keeps a docked playback in view over the pages outside the shell's tabs: a band at the bottom
// with the bar, the page laid out above it; on the television the card in a corner. It follows
// the router once per frame, however many route changes the frame saw.
Item {
    id: host

    required property ZelvRouter router
    property PlaybackProvider playback
    property LibraryProvider library
    default property alias content: page.data

    objectName: "PersistentMiniPlayer"

    PersistentMiniPlayerState {
        id: rules
        routePath: host.router.currentPath
        docked: host.playback !== null && host.playback.minimized
        visibleItem: host.playback !== null && host.playback.hasItem
        tvShell: UiEnvironment.tvShell
    }

    FocusScope {
        id: page
        width: parent.width
        height: parent.height - (rules.hostsBand ? MiniPlayerLayout.bandHeight(0) : 0)
        focus: true
    }

    MiniPlayerBar {
        objectName: "persistentMiniPlayerBar"
        visible: rules.hostsDock && rules.hostsBand
        anchors.bottom: parent.bottom
        width: parent.width
        height: MiniPlayerLayout.bandHeight(0)
        playback: host.playback
        library: host.library
    }

    TvCornerMiniPlayer {
        anchors.fill: parent
        margin: 24
        MiniPlayerBar {
            objectName: "persistentTvMiniPlayer"
            visible: rules.hostsDock && UiEnvironment.tvShell
            width: implicitWidth
            height: implicitHeight
            playback: host.playback
            library: host.library
        }
    }
}
