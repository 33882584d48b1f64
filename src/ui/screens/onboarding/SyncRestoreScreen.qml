import QtQuick
import QtQuick.Dialogs
import Zelv.Ui

// Connects this device to a sync target (a synced folder, a WebDAV server or Google Drive), lists
// the profile documents other devices keep there and restores one: the target becomes the active
// profile's, and the application adopts the chosen profile and syncs it.
FocusScope {
    id: screen

    property ProfileSyncView profileSync: null
    property LibraryProvider library: null
    // Adds the chosen profile beside the others instead (the active profile's target stays).
    property bool importAlongside: false
    property bool alive: true
    // A synced folder where the host offers one, else Drive where this build signs in to it.
    property string backend: profileSync !== null && profileSync.folderOffered ? "folder"
                             : profileSync !== null && profileSync.driveAvailable ? "googleDrive" : "webdav"
    property string folderPath: ""
    // Null: the connect step; a list (also an empty one): the pick step.
    property var profiles: null
    property string error: ""
    property bool busy: false
    readonly property bool tv: UiEnvironment.tvShell
    readonly property real side: tv ? 48 : 20

    objectName: "SyncRestoreScreen"
    Component.onDestruction: alive = false
    Component.onCompleted: screen.forceActiveFocus()

    function leave() { AppRouter.back() }
    ParentalUnlock {
        id: restoreParental
        library: screen.library
    }
    function candidateConfigured() {
        if (backend === "googleDrive")
            return profileSync !== null && profileSync.driveReady
        return backend === "folder" ? folderPath.trim() !== "" : /^https?:\/\//i.test(urlField.text.trim())
    }
    // Whole units, truncated; nowMs: the clock's time, else now.
    function ageText(ms, nowMs) {
        const now = nowMs === undefined ? Date.now() : nowMs
        const elapsed = Math.max(0, now - ms) / 1000
        if (elapsed < 120)
            return L10n.message("justNow")
        if (elapsed < 3600)
            return L10n.message("minutesAgo", [String(Math.floor(elapsed / 60))])
        if (elapsed >= 86400)
            return L10n.message("daysAgo", [String(Math.floor(elapsed / 86400))])
        return L10n.message("hoursAgo", [String(Math.floor(elapsed / 3600))])
    }
    function look() {
        if (busy || !profileSync)
            return
        busy = true
        error = ""
        profileSync.lookForProfiles(backend, folderPath, urlField.text, userField.text, passwordField.text,
                                    importAlongside, function(rows, failure) {
            if (!screen.alive)
                return
            screen.busy = false
            if (failure !== "") {
                screen.error = failure
                return
            }
            screen.profiles = JSON.parse(rows)
        })
    }
    // Restoring or adding a profile asks for the parental PIN while the parental lock is on.
    function restore(entry) {
        if (busy || !profileSync)
            return
        // Without a library there is no lock to ask here; the profile state still refuses.
        if (!screen.library) {
            restoreAllowed(entry)
            return
        }
        restoreParental.ensureParentalUnlocked("parentalUnlockToChangeSync", function(ok) {
            if (ok && screen.alive)
                screen.restoreAllowed(entry)
        })
    }
    function restoreAllowed(entry) {
        if (busy)
            return
        busy = true
        error = ""
        if (importAlongside) {
            profileSync.adoptAlongside(entry.id, entry.name, backend, folderPath, urlField.text, userField.text,
                                       passwordField.text, function(failure) {
                if (!screen.alive)
                    return
                screen.busy = false
                if (failure !== "")
                    screen.error = failure
                else
                    screen.leave()
            })
            return
        }
        error = ""
        profileSync.restore(entry.id, entry.name, backend, folderPath, urlField.text, userField.text,
                            passwordField.text, passphraseField.text, function(failure) {
            if (!screen.alive)
                return
            screen.busy = false
            if (failure !== "")
                screen.error = failure
            else
                screen.leave()
        })
    }

    Keys.onBackPressed: screen.leave()
    Keys.onEscapePressed: screen.leave()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    SettingsAppBar {
        id: bar
        width: parent.width
        title: L10n.message(screen.importAlongside ? "addProfileFromOtherTarget" : "restoreFromSync")
        showBack: true
    }

    FolderDialog {
        id: folderDialog
        title: L10n.message("pickSyncFolder")
        onAccepted: {
            const url = String(selectedFolder)
            screen.folderPath = decodeURIComponent(url.replace(/^file:\/\//, ""))
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: screen.side
            width: Math.min(parent.width - 2 * screen.side, 720)
            spacing: 12
            topPadding: 12

            Text {
                width: column.width
                text: L10n.message("restoreFromSyncBlurb")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
                bottomPadding: 8
            }

            // ---- connect step ----
            Repeater {
                model: {
                    if (screen.profiles !== null || !screen.profileSync)
                        return []
                    const rows = []
                    if (screen.profileSync.folderOffered)
                        rows.push({ key: "folder", title: L10n.message("syncBackendFolder"),
                                    desc: L10n.message("syncBackendFolderDesc") })
                    rows.push({ key: "webdav", title: "WebDAV", desc: L10n.message("syncBackendWebdavDesc") })
                    if (screen.profileSync.driveAvailable)
                        rows.push({ key: "googleDrive", title: "Google Drive",
                                    desc: L10n.message("syncBackendGoogleDriveDesc") })
                    return rows
                }
                delegate: SettingsNavRow {
                    required property var modelData
                    objectName: "restoreBackend_" + modelData.key
                    width: column.width
                    chevron: false
                    icon: screen.backend === modelData.key ? "◉" : "○"
                    title: modelData.title
                    subtitle: modelData.desc
                    action: function() { screen.backend = modelData.key }
                }
            }
            SettingsNavRow {
                objectName: "restoreChooseFolder"
                visible: screen.profiles === null && screen.backend === "folder"
                width: column.width
                chevron: false
                icon: "▤"
                title: screen.folderPath !== "" ? screen.folderPath : L10n.message("chooseFolder")
                action: function() { if (!screen.busy) folderDialog.open() }
            }
            Column {
                visible: screen.profiles === null && screen.backend === "webdav"
                width: column.width
                spacing: 12
                ZelvTextField {
                    id: urlField
                    objectName: "restoreWebdavUrl"
                    width: parent.width
                    label: L10n.message("serverUrl")
                    hint: "https://cloud.example.com/remote.php/dav/files/me"
                    autocorrect: false
                    keyboardHints: Qt.ImhUrlCharactersOnly
                }
                ZelvTextField {
                    id: userField
                    objectName: "restoreWebdavUser"
                    width: parent.width
                    label: L10n.message("username")
                    autocorrect: false
                }
                ZelvTextField {
                    id: passwordField
                    objectName: "restoreWebdavPassword"
                    width: parent.width
                    label: L10n.message("password")
                    obscured: true
                }
            }
            // The sign-in's tokens stay with this screen until a profile is restored or added.
            GoogleDriveSyncCard {
                visible: screen.profiles === null && screen.backend === "googleDrive"
                width: column.width
                profileSync: screen.profileSync
                keep: false
                showDisconnect: false
                ownerBusy: screen.busy
                onConnected: screen.look()
            }
            ZelvTextField {
                id: passphraseField
                objectName: "restorePassphrase"
                visible: screen.profiles === null && !screen.importAlongside
                width: column.width
                label: L10n.message("syncPassphraseOptional")
                obscured: true
            }
            // 20 below the fields, 12 below the Drive card.
            Item {
                visible: screen.profiles === null && screen.backend !== "googleDrive"
                width: 1
                height: 8
            }
            AppActionButton {
                objectName: "restoreLookForProfiles"
                // Drive: only once the sign-in made here holds tokens.
                visible: screen.profiles === null && (screen.backend !== "googleDrive" || screen.candidateConfigured())
                variant: "filled"
                label: L10n.message("lookForProfiles")
                loading: screen.busy
                enabled: !screen.busy && screen.candidateConfigured()
                action: function() { screen.look() }
            }

            // ---- pick step ----
            Text {
                objectName: "restoreFoundHeading"
                visible: screen.profiles !== null && screen.profiles.length > 0
                text: screen.profiles !== null && screen.profiles.length === 1
                      ? L10n.message("foundOneProfile")
                      : L10n.message("foundNProfiles", [screen.profiles !== null ? screen.profiles.length : 0])
                color: AppTheme.text
                font: AppTheme.titleMedium
            }
            Repeater {
                model: screen.profiles !== null ? screen.profiles : []
                delegate: SettingsNavRow {
                    required property var modelData
                    required property int index
                    objectName: "restoreProfile_" + index
                    width: column.width
                    icon: "☁"
                    title: modelData.name
                    subtitle: L10n.message("lastUpdatedAgo", [screen.ageText(modelData.updatedAtMs)])
                    action: function() { screen.restore(modelData) }
                }
            }
            Text {
                objectName: "restoreNoProfiles"
                visible: screen.profiles !== null && screen.profiles.length === 0
                width: column.width
                text: L10n.message("noProfilesOnTargetYet")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            AppActionButton {
                objectName: "restoreContinue"
                visible: screen.profiles !== null && screen.profiles.length === 0
                variant: "filled"
                label: L10n.message("continueAction")
                action: function() { screen.leave() }
            }
            AppActionButton {
                objectName: "restorePickDifferent"
                visible: screen.profiles !== null
                variant: "text"
                enabled: !screen.busy
                label: L10n.message("pickDifferentTarget")
                action: function() { screen.profiles = null }
            }
            Item {
                visible: screen.error !== ""
                width: 1
                height: 4
            }
            Text {
                objectName: "restoreError"
                visible: screen.error !== ""
                width: column.width
                text: screen.error
                color: AppTheme.accent
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
        }
    }
}
