import QtQuick
import Zelv.Ui

// The profile PIN dialogs: unlock (checked against the profile's PIN), prompt (a PIN of the
// right shape, checked by the caller) and editor (a new PIN, after the current one when the
// profile has one). Results come through the done functions.
Item {
    id: helper

    property ProfileLockView lock: null
    property string pendingMode
    property string pendingTitle
    property string pendingMessage
    property string pendingProfileId
    property bool pendingVerifyCurrent: false

    // done(true) only for the profile's right PIN; an outside tap does not close it.
    function showProfileUnlockDialog(profileId, name, done) {
        open("unlock", L10n.message("profilePinUnlockTitle", [name]), L10n.message("profilePinUnlockMessage"),
             profileId, false, false, function(value) { done(value === true) })
    }
    function showProfilePinPromptDialog(title, message, done) {
        open("prompt", title, message, "", false, true,
             function(value) { done(typeof value === "string" ? value : undefined) })
    }
    // With verifyCurrentOf set, the current PIN of that profile is asked for first.
    function showProfilePinEditorDialog(title, message, verifyCurrentOf, done) {
        open("editor", title, message, verifyCurrentOf, verifyCurrentOf !== "", true,
             function(value) { done(typeof value === "string" ? value : undefined) })
    }

    function open(mode, title, message, profileId, verifyCurrent, dismissible, onResult) {
        helper.pendingMode = mode
        helper.pendingTitle = title
        helper.pendingMessage = message
        helper.pendingProfileId = profileId
        helper.pendingVerifyCurrent = verifyCurrent
        const host = AppModals.showAppModal(helper, dialogComponent, {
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
            readonly property string profileId: helper.pendingProfileId
            mode: helper.pendingMode
            title: helper.pendingTitle
            message: helper.pendingMessage
            verify: function(pin, done) { helper.lock.verify(profileId, pin, done) }
            verifyCurrent: helper.pendingVerifyCurrent ? function(pin, done) { helper.lock.verify(profileId, pin, done) }
                                                       : null
        }
    }
}
