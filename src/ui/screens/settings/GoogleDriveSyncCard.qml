import QtQuick
import Zelv.Ui

// Google Drive as the sync target: sign in through the browser (the new tokens are tested before
// they are kept), sign in again, or disconnect (the tokens are only forgotten). A build without
// its Google client says Drive sync is unavailable. keep: the tokens become the active profile's;
// otherwise the owner (the restore screen) uses them when it restores or adds a profile.
Column {
    id: card

    property ProfileSyncView profileSync: null
    property bool keep: true
    property bool showDisconnect: true
    property bool alive: true
    property string message: ""
    // The parental gate a change passes first; none: at once.
    property ParentalUnlock parental: null
    // The owner's busy flag: its own work keeps the card's button from starting a sign-in.
    property bool ownerBusy: false
    // Told once a sign-in connected.
    signal connected()

    readonly property bool available: profileSync !== null && profileSync.driveAvailable
    readonly property bool signedIn: profileSync !== null && (keep ? profileSync.driveSignedIn : profileSync.driveReady)
    readonly property bool busy: profileSync !== null && profileSync.driveSigningIn

    objectName: "googleDriveSyncCard"
    spacing: 10
    Component.onDestruction: {
        alive = false
        if (profileSync)
            profileSync.cancelDriveSignIn()
    }

    function connect() {
        if (!card.available || card.busy || card.ownerBusy)
            return
        card.whenAllowed(card.signIn)
    }
    function whenAllowed(go) {
        if (!card.parental) {
            go()
            return
        }
        card.parental.ensureParentalUnlocked("parentalUnlockToChangeSync", function(ok) {
            if (ok && card.alive)
                go()
        })
    }
    function signIn() {
        if (!card.alive || card.busy)
            return
        card.message = L10n.message("openingGoogleSignIn")
        card.profileSync.signInToDrive(card.keep, function(failure) {
            if (!card.alive)
                return
            card.message = failure
            // Only the profiles page has a toast for the card; the restore screen goes on to look.
            if (card.keep)
                AppMessenger.showMessage(failure === "" ? L10n.message("googleDriveConnected") : failure)
            if (failure === "")
                card.connected()
        })
    }

    Text {
        objectName: "googleDriveBlurb"
        width: card.width
        text: !card.available ? L10n.message("googleDriveUnavailable")
              : card.signedIn ? L10n.message("googleDriveSignedInBlurb") : L10n.message("googleDriveDesktopBlurb")
        color: AppTheme.mutedText
        font: AppTheme.bodySmall
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "googleDriveMessage"
        visible: text !== ""
        width: card.width
        text: card.message
        color: AppTheme.accent
        font: AppTheme.bodyMedium
        wrapMode: Text.Wrap
    }
    AppActionButton {
        objectName: "googleDriveDisconnect"
        visible: card.available && card.signedIn && card.showDisconnect
        variant: "outlined"
        label: L10n.message("disconnectGoogle")
        enabled: !card.busy && !card.ownerBusy
        action: function() {
            const go = function() {
                if (!card.alive)
                    return
                card.message = ""
                card.profileSync.disconnectDrive()
            }
            card.whenAllowed(go)
        }
    }
    AppActionButton {
        objectName: "googleDriveSignIn"
        visible: card.available && !(card.signedIn && card.showDisconnect)
        variant: "filled"
        icon: "☁"
        loading: card.busy
        label: card.busy ? L10n.message("signingIn")
               : card.signedIn ? L10n.message("signInAgain") : L10n.message("signInWithGoogle")
        enabled: !card.busy && !card.ownerBusy
        action: function() { card.connect() }
    }
}
