import QtQuick
import Zelv.Ui

// Hands the player's keys to its controls while it holds the focus: a text field or a panel in
// front takes them first, and Control, Meta and Alt combinations stay the application's.
FocusScope {
    id: keyboard

    property GesturePlayerControlsState controls: null
    // Off while picture-in-picture runs.
    property bool keysEnabled: true

    objectName: "desktopPlayerKeyboard"
    focus: true

    function dispatch(event, release) {
        if (!keyboard.keysEnabled || keyboard.controls === null)
            return false
        return keyboard.controls.handleKey(event.key, event.modifiers, release, event.isAutoRepeat,
                                           (event.modifiers & Qt.KeypadModifier) !== 0)
    }

    Keys.onPressed: (event) => { event.accepted = keyboard.dispatch(event, false) }
    Keys.onReleased: (event) => { event.accepted = keyboard.dispatch(event, true) }
    onActiveFocusChanged: if (!activeFocus && controls !== null) controls.keyFocusLost()
}
