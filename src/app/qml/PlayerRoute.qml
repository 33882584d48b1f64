import QtQuick
import Zelv.Ui
import Zelv.App

// The "/player" page: the full player over the application's playback state.
PlayerScreen {
    playback: ZelvAppState.playback
    brightness: ZelvAppState.brightness
}
