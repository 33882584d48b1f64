import QtQuick
import Zelv.Ui

// The blank a scrolling page ends with, so its last rows scroll out from under the mini player.
Item {
    property PlaybackProvider playback
    implicitWidth: 1
    implicitHeight: MiniPlayerLayout.miniPlayerScrollBottomInset(UiEnvironment.tvShell, playback !== null && playback.minimized)
}
