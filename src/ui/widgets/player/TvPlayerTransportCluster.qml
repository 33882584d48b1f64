import QtQuick
import Zelv.Ui

// The television player's transport row: previous and next episode (when either is known),
// rewind 10 s, play/pause, forward 10 s, then the caller's buttons at the right end.
Item {
    id: cluster

    property bool playing: false
    property bool buttonsEnabled: true
    property bool hasPreviousEpisode: false
    property bool hasNextEpisode: false
    default property alias trailing: trailingRow.data
    readonly property bool episodeButtons: hasPreviousEpisode || hasNextEpisode

    signal playPause()
    signal rewind()
    signal forward()
    signal previousEpisode()
    signal nextEpisode()

    function focusPlayPause() { playButton.forceActiveFocus() }

    implicitHeight: 64

    Row {
        spacing: 12
        anchors.verticalCenter: parent.verticalCenter
        TvPlayerIconButton {
            visible: cluster.episodeButtons
            enabled: cluster.buttonsEnabled && cluster.hasPreviousEpisode
            dimmed: !cluster.hasPreviousEpisode
            glyph: "⏮"
            label: L10n.message("previousEpisode")
            selectAction: function() { cluster.previousEpisode() }
        }
        TvPlayerIconButton {
            enabled: cluster.buttonsEnabled
            glyph: "⟲"
            label: L10n.message("rewind10Seconds")
            selectAction: function() { cluster.rewind() }
        }
        TvPlayerIconButton {
            id: playButton
            objectName: "tvPlayerPlayPause"
            enabled: cluster.buttonsEnabled
            primary: true
            glyph: cluster.playing ? "❚❚" : "▶"
            label: cluster.playing ? L10n.message("pause") : L10n.message("play")
            selectAction: function() { cluster.playPause() }
        }
        TvPlayerIconButton {
            enabled: cluster.buttonsEnabled
            glyph: "⟳"
            label: L10n.message("forward10Seconds")
            selectAction: function() { cluster.forward() }
        }
        TvPlayerIconButton {
            visible: cluster.episodeButtons
            enabled: cluster.buttonsEnabled && cluster.hasNextEpisode
            dimmed: !cluster.hasNextEpisode
            glyph: "⏭"
            label: L10n.message("nextEpisode")
            selectAction: function() { cluster.nextEpisode() }
        }
    }
    Row {
        id: trailingRow
        spacing: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
    }
}
