import QtQuick
import Zelv.Ui

// Hands the player's keys to its controls while it holds the focus, and also those that reach
// the page from elsewhere on it (dispatchFromElsewhere): a text field or a panel in front takes
// them first, and Control, Meta and Alt combinations stay the application's. Given its keys
// back (after picture-in-picture) it takes the focus again.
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

    // A key the page got while the focus was elsewhere on it; never one a text field is typing.
    function dispatchFromElsewhere(event, release) {
        if (keyboard.activeFocus)
            return false
        for (let item = keyboard.Window.activeFocusItem; item; item = item.parent) {
            if (item instanceof TextInput || item instanceof TextEdit)
                return false
        }
        return keyboard.dispatch(event, release)
    }

    function claimFocus() {
        if (keyboard.keysEnabled && keyboard.visible && !keyboard.activeFocus)
            keyboard.forceActiveFocus()
    }

    // After the change has settled (a page that just opened may take the focus first).
    onKeysEnabledChanged: if (keysEnabled) claimLater.restart()
    Timer { id: claimLater; interval: 0; onTriggered: keyboard.claimFocus() }

    Keys.onPressed: (event) => { event.accepted = keyboard.dispatch(event, false) }
    Keys.onReleased: (event) => { event.accepted = keyboard.dispatch(event, true) }
    onActiveFocusChanged: if (!activeFocus && controls !== null) controls.keyFocusLost()
}
