import QtQuick
import Zelv.Ui

// The 16:9 picture of the mini players: the session's one video view, cropped to fill the box,
// while the bar hosts it (it moves here from the full player and back, never made again); the
// artwork while casting; the small audio-only badge for sound alone; else black.
Rectangle {
    id: thumb

    required property MiniPlayerBarState barState

    color: "black"
    clip: true

    ZelvArt {
        objectName: "miniPlayerCastArt"
        anchors.fill: parent
        visible: thumb.barState.casting
        url: thumb.barState.artUrl
        decodeWidth: 160
        fadeIn: false
    }
    PlaybackVideoSurface {
        objectName: "miniPlayerVideo"
        anchors.fill: parent
        visible: !thumb.barState.casting
        playback: thumb.barState.playback
        hostsVideo: thumb.barState.hostsVideo
        cover: true
        // The picture fills the thumb, cropped.
        aspectLock: PlaybackVideoSurface.LockZoom

        // Sound alone: the small badge instead of black.
        AudioOnlyStage {
            objectName: "miniPlayerAudioOnlyStage"
            anchors.fill: parent
            surface: parent
        }
    }
}
