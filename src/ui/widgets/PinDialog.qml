import QtQuick
import Zelv.Ui

// The PIN dialogs, as modal content: "unlock" checks the PIN (the parental lock's, or the
// verify function's) and closes with true; "editor" asks for a new PIN twice (and the current one
// when asked to) and closes with the new PIN once it passes, in this order, the match, the
// current PIN and the shape; "prompt" closes with a PIN of the right shape; "current" closes with
// whatever was typed. Cancel closes without a result. While a check runs the buttons wait.
Item {
    id: dialog

    property string mode: "unlock"
    property string title
    property string message
    property string confirmLabel: L10n.message(mode === "unlock" || mode === "prompt" ? "unlock" : "save")
    property bool requireCurrent: false
    // The parental lock the checks go to; null when verify functions are given.
    property ParentalLockView lock: null
    // Functions (pin, done(ok, error)) for the profile PINs.
    property var verify: null
    property var verifyCurrent: null
    property bool busy: false
    property string error
    readonly property bool showsCurrent: mode === "editor" && (lock !== null ? requireCurrent
                                                                            : verifyCurrent !== null)
    property bool alive: true

    objectName: "pinDialog"
    implicitWidth: 420
    implicitHeight: column.implicitHeight
    readonly property real padding: 24
    Component.onDestruction: alive = false

    function modalHost() {
        for (let p = dialog.parent; p; p = p.parent) {
            if (p.appModalHost === true)
                return p
        }
        return null
    }
    function closeWith(value) {
        const host = modalHost()
        if (host)
            host.close(value)
    }
    function fail(text) {
        dialog.busy = false
        dialog.error = text
    }

    PinRules { id: rules }

    function submit() {
        if (dialog.mode === "current") {
            dialog.closeWith(pinField.text)
            return
        }
        dialog.busy = true
        dialog.error = ""
        if (dialog.mode === "unlock") {
            const done = function(ok, error) {
                if (!dialog.alive)
                    return
                if (ok)
                    dialog.closeWith(true)
                else
                    dialog.fail(error || L10n.message("parentalPinIncorrect"))
            }
            if (dialog.lock)
                dialog.lock.unlock(pinField.text, done)
            else
                dialog.verify.call(null, pinField.text, done)
            return
        }
        if (dialog.mode === "prompt") {
            const shape = rules.shapeError(pinField.text)
            if (shape !== "")
                dialog.fail(shape)
            else
                dialog.closeWith(pinField.text.trim())
            return
        }
        const finish = function(pin, error) {
            if (!dialog.alive)
                return
            if (pin !== "")
                dialog.closeWith(pin)
            else
                dialog.fail(error)
        }
        if (dialog.lock) {
            dialog.lock.checkNewPin(currentField.text, pinField.text, confirmField.text, dialog.requireCurrent, finish)
            return
        }
        // Profile PINs: the same order, the current PIN through its function.
        if (pinField.text.trim() !== confirmField.text.trim()) {
            dialog.fail(L10n.message("parentalPinMismatch"))
            return
        }
        const afterCurrent = function() {
            const shape = rules.shapeError(pinField.text)
            finish(shape === "" ? pinField.text.trim() : "", shape)
        }
        if (dialog.verifyCurrent === null) {
            afterCurrent()
            return
        }
        dialog.verifyCurrent.call(null, currentField.text, function(ok, error) {
            if (!dialog.alive)
                return
            if (ok)
                afterCurrent()
            else
                dialog.fail(error || L10n.message("parentalPinIncorrect"))
        })
    }

    Column {
        id: column
        width: dialog.width
        padding: dialog.padding
        spacing: 14

        Text {
            objectName: "pinDialogTitle"
            width: dialog.width - 2 * dialog.padding
            text: dialog.title
            color: AppTheme.text
            font: AppTheme.titleLarge
            wrapMode: Text.Wrap
        }
        Text {
            width: dialog.width - 2 * dialog.padding
            visible: dialog.message !== ""
            text: dialog.message
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        PinField {
            id: currentField
            objectName: "pinCurrent"
            visible: dialog.showsCurrent
            width: dialog.width - 2 * dialog.padding
            label: L10n.message("parentalCurrentPinLabel")
        }
        PinField {
            id: pinField
            objectName: "pinNew"
            width: dialog.width - 2 * dialog.padding
            autofocus: true
            label: L10n.message(dialog.mode === "editor" ? "parentalNewPinLabel" : "parentalPinLabel")
            error: dialog.error
            onSubmitted: if (dialog.mode !== "editor") dialog.submit()
        }
        PinField {
            id: confirmField
            objectName: "pinConfirm"
            visible: dialog.mode === "editor"
            width: dialog.width - 2 * dialog.padding
            label: L10n.message("parentalConfirmPinLabel")
            onSubmitted: dialog.submit()
        }
        Item {
            width: column.width - 2 * dialog.padding
            height: buttons.height
            Row {
                id: buttons
                anchors.right: parent.right
                spacing: 8
                AppActionButton {
                    objectName: "pinCancel"
                    variant: "text"
                    label: L10n.message("cancel")
                    enabled: !dialog.busy
                    action: function() { dialog.closeWith(undefined) }
                }
                AppActionButton {
                    objectName: "pinConfirmButton"
                    label: dialog.confirmLabel
                    enabled: !dialog.busy
                    action: function() { dialog.submit() }
                }
            }
        }
    }
}
