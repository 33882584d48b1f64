import QtQuick
import Zelv.Ui
import Zelv.App

// The television shell's application-wide keys: Ctrl+S opens the search, a key that finds no
// focus brings the focus back, a long select while the playback is docked stops it, and a Back
// that no sheet, panel or screen took goes one page back (and never out of the program).
// Outside the television shell it only holds its content.
Item {
    id: shortcuts

    required property ZelvRouter router
    property PlaybackProvider playback
    default property alias content: holder.data

    objectName: "TvShellShortcuts"

    TvShellShortcutsState {
        active: UiEnvironment.tvShell
        playback: shortcuts.playback
        root: holder
    }

    Shortcut {
        enabled: UiEnvironment.tvShell
        sequence: "Ctrl+S"
        onActivated: AppRouter.push("/search")
    }

    FocusScope {
        id: holder
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => {
            if (!UiEnvironment.tvShell || !TvKeys.isBack(event.key))
                return
            if (!event.isAutoRepeat)
                AppRouter.back()
            event.accepted = true
        }
    }
}
