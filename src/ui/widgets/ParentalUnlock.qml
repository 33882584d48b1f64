import QtQuick
import Zelv.Ui

// The parental lock's dialogs and the gate before a source is added, edited or removed. Results
// come through the done functions; a dialog opens in the window's modal host.
Item {
    id: parental

    property LibraryProvider library: null
    readonly property ParentalLockView lock: view
    property string pendingMode
    property string pendingTitle
    property string pendingMessage
    property bool pendingRequireCurrent: false
    property bool alive: true

    Component.onDestruction: alive = false

    ParentalLockView {
        id: view
        library: parental.library
    }

    // done(true) when the action may go ahead. A refusal shows "Unlock parental controls to
    // manage sources". Before the lock has loaded the answer waits for it.
    function ensureParentalUnlockedForSources(done) {
        ensureParentalUnlocked("parentalUnlockToManageSources", done)
    }
    // The same gate for any change behind the PIN; a refusal shows the message of that key.
    function ensureParentalUnlocked(refusalKey, done) {
        view.gate(function(verdict) {
            if (!parental.alive)
                return
            if (verdict === "pass") {
                done(true)
                return
            }
            parental.showParentalUnlockDialog(function(ok) {
                if (!ok && parental.alive)
                    AppMessenger.showMessage(L10n.message(refusalKey))
                done(ok)
            })
        })
    }

    // done(true) once the right PIN opened the lock; the dialog does not close on an outside tap.
    function showParentalUnlockDialog(done) {
        open("unlock", L10n.message("parentalUnlockTitle"), L10n.message("parentalUnlockMessage"), false, false,
             function(value) { done(value === true) })
    }
    // done(pin) with the new PIN, or done(undefined).
    function showParentalPinEditorDialog(title, message, requireCurrent, done) {
        open("editor", title, message, requireCurrent, true,
             function(value) { done(typeof value === "string" ? value : undefined) })
    }
    // done(text) with the typed text (empty included), or done(undefined).
    function showCurrentPinDialog(title, message, done) {
        open("current", title, message, false, true,
             function(value) { done(typeof value === "string" ? value : undefined) })
    }

    function open(mode, title, message, requireCurrent, dismissible, onResult) {
        parental.pendingMode = mode
        parental.pendingTitle = title
        parental.pendingMessage = message
        parental.pendingRequireCurrent = requireCurrent
        const host = AppModals.showAppModal(parental, dialogComponent, {
            useRootNavigator: true,
            isDismissible: dismissible,
            enableDrag: dismissible,
            isScrollControlled: true,
            onResult: onResult
        })
        if (!host)
            onResult(undefined)
    }

    Component {
        id: dialogComponent
        PinDialog {
            mode: parental.pendingMode
            title: parental.pendingTitle
            message: parental.pendingMessage
            requireCurrent: parental.pendingRequireCurrent
            lock: view
        }
    }
}
