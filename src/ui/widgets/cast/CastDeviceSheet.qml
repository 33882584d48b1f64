import QtQuick
import Zelv.Ui

// The cast device sheet over a screen (the player's cast button, the home screen's): discovery
// runs while it is open, and what follows a choice runs once it has closed.
PlayerOverlaySheet {
    id: castSheet

    property PlaybackProvider playback: null
    property LibraryProvider library: null
    property string result

    function showSheet() {
        if (castSheet.open || !castState.open())
            return
        castSheet.result = ""
        castSheet.show()
        if (UiEnvironment.tvShell)
            castPanel.focusFirst()
    }

    objectName: "castDeviceSheet"
    title: L10n.message("castToDevice")
    onClosed: castState.finish(castSheet.result)

    CastDeviceSheetState {
        id: castState
        objectName: "castDeviceSheetState"
        library: castSheet.library
        playback: castSheet.playback
        onCloseRequested: (result) => {
            castSheet.result = result
            castSheet.close()
        }
    }

    CastDevicePanel {
        id: castPanel
        width: castSheet.bodyWidth
        sheet: castState
        playback: castSheet.playback
        library: castSheet.library
    }
}
