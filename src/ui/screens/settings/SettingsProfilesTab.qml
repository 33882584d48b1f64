import QtQuick
import QtQuick.Dialogs
import Zelv.Ui

// The profiles page: every profile of this device, switching to one (a locked one asks for its
// PIN), adding one, and per profile its photo, rename, its lock PIN (on the active profile) and
// delete (never "default", never the active one); then the sources transfer and the active
// profile's sync: its target (off, a synced folder or WebDAV), save and test, sync now and the
// status of the last sync.
Flickable {
    id: tab

    property LibraryProvider library: null
    property ProfileLockView profileLock: null
    property ProfileSyncView profileSync: null
    property bool alive: true
    // The form of the sync section, filled from the active profile's settings (again after a
    // profile switch).
    property string syncChoice: "none"
    property string syncMessage: ""
    property bool syncTesting: false
    readonly property string syncedProfile: profileLock ? profileLock.activeId : ""
    onSyncedProfileChanged: refillSync()
    onProfileSyncChanged: refillSync()
    ParentalUnlock {
        id: syncParental
        library: tab.library
    }
    function refillSync() {
        if (!profileSync)
            return
        syncChoice = profileSync.backend
        syncFolderField.text = profileSync.folderPath
        syncUrlField.text = profileSync.webdavUrl
        syncUserField.text = profileSync.username
        syncPasswordField.text = ""
        syncPassphraseField.text = ""
        syncMessage = ""
    }
    // done() once a sync change may go ahead: the parental lock is open or its PIN opened it.
    // Without a library there is no lock to ask here; the profile state still refuses.
    function whenSyncChangeAllowed(done) {
        if (!tab.library) {
            done()
            return
        }
        syncParental.ensureParentalUnlocked("parentalUnlockToChangeSync", function(ok) {
            if (ok && tab.alive)
                done()
        })
    }
    function saveAndTestSync() {
        if (!profileSync || syncTesting)
            return
        whenSyncChangeAllowed(saveAndTestAllowed)
    }
    function saveAndTestAllowed() {
        if (syncChoice === "none") {
            profileSync.turnOff()
            return
        }
        syncTesting = true
        syncMessage = ""
        profileSync.saveAndTest(syncChoice, syncFolderField.text, syncUrlField.text, syncUserField.text,
                                syncPasswordField.text, syncPassphraseField.text, function(failure) {
            if (!tab.alive)
                return
            tab.syncTesting = false
            tab.syncMessage = failure === "" ? L10n.message("connectedPeriod") : failure
        })
    }
    function syncStatusText() {
        if (!profileSync)
            return ""
        switch (profileSync.status) {
        case "running": {
            const key = {
                downloading: "syncPhaseDownloading", readingLocal: "syncPhaseReadingLocal",
                merging: "syncPhaseMerging", uploading: "syncPhaseUploading",
                applyingLibrary: "syncPhaseApplyingLibrary", applyingPrefs: "syncPhaseApplyingPrefs"
            }[profileSync.phase]
            return key ? L10n.message(key) : L10n.message("syncing")
        }
        case "ok": return L10n.message("syncedPeriod")
        case "failed": return profileSync.lastError
        }
        return profileSync.lastSyncedTime === "" ? L10n.message("notSyncedYet") : ""
    }
    // The profile the open menu or dialog acts on.
    property var target: null
    property string promptTitle
    property string promptInitial

    objectName: "SettingsProfilesTab"
    contentHeight: column.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Component.onDestruction: alive = false

    ProfileLock {
        id: pins
        lock: tab.profileLock
    }

    // The application's switch asks a locked profile's PIN itself.
    function switchTo(row) {
        if (!row.active)
            tab.profileLock.requestSwitch(row.id)
    }
    function promptName(title, initial, done) {
        tab.promptTitle = title
        tab.promptInitial = initial
        AppModals.showAppModal(tab, namePrompt, {
            useRootNavigator: true,
            isScrollControlled: true,
            onResult: function(value) {
                const name = typeof value === "string" ? value.trim() : ""
                if (name !== "" && tab.alive)
                    done(name)
            }
        })
    }
    function addProfile() {
        tab.promptName(L10n.message("newProfile"), "", function(name) {
            tab.profileLock.createProfile(name, function(id) {
                if (typeof id === "string" && id !== "" && tab.alive)
                    tab.profileLock.requestSwitch(id)
            })
        })
    }
    // The picture the photo picker returned for the profile.
    function photoChosen(profileId, file) {
        tab.profileLock.setProfilePhoto(profileId, file, function(ok) {
            if (ok !== true && tab.alive)
                AppMessenger.showMessage(L10n.message("profilePhotoInvalid"))
        })
    }
    function openMenu(row) {
        tab.target = row
        AppModals.showAppModal(tab, menu, {
            useRootNavigator: true,
            onResult: function(action) {
                if (tab.alive && typeof action === "string")
                    tab.runAction(row, action)
            }
        })
    }
    function runAction(row, action) {
        if (action === "photo") {
            photoPicker.profileId = row.id
            photoPicker.open()
        } else if (action === "remove_photo") {
            tab.profileLock.clearProfilePhoto(row.id)
        } else if (action === "rename") {
            tab.promptName(L10n.message("renameProfile"), row.name, function(name) {
                tab.profileLock.renameProfile(row.id, name)
            })
        } else if (action === "pin") {
            pins.showProfilePinEditorDialog(L10n.message(row.locked ? "parentalChangePin" : "parentalSetPin"),
                                            L10n.message("profilePinHelp"), row.locked ? row.id : "",
                                            function(pin) {
                if (pin === undefined || !tab.alive)
                    return
                tab.profileLock.setLockPin(row.id, pin, function(ok, error) {
                    if (tab.alive)
                        AppMessenger.showMessage(ok ? L10n.message("parentalPinSaved") : error)
                })
            })
        } else if (action === "unpin") {
            pins.showProfilePinPromptDialog(L10n.message("parentalRemovePin"), L10n.message("profilePinHelp"),
                                            function(pin) {
                if (pin === undefined || !tab.alive)
                    return
                tab.profileLock.clearLockPin(row.id, pin, function(ok, error) {
                    if (tab.alive)
                        AppMessenger.showMessage(ok ? L10n.message("parentalPinRemoved")
                                                    : (error || L10n.message("parentalPinIncorrect")))
                })
            })
        } else if (action === "delete") {
            const confirmThen = function() {
                AppModals.showAppModal(tab, confirmDelete, {
                    useRootNavigator: true,
                    onResult: function(yes) {
                        if (yes === true && tab.alive)
                            tab.profileLock.deleteProfile(row.id, function(ok, error) {
                                if (!ok && tab.alive)
                                    AppMessenger.showMessage(error)
                            })
                    }
                })
            }
            // Without a configured sync copy a locked profile's PIN is asked for first; with
            // one, the profile can come back from it.
            if (row.locked && !row.syncConfigured)
                pins.showProfileUnlockDialog(row.id, row.name, function(ok) {
                    if (ok && tab.alive)
                        confirmThen()
                })
            else
                confirmThen()
        }
    }

    FileDialog {
        id: photoPicker
        property string profileId
        objectName: "profilePhotoPicker"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Images (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"]
        onAccepted: tab.photoChosen(photoPicker.profileId, selectedFile)
    }

    Column {
        id: column
        x: 16
        y: 8
        width: tab.width - 32
        spacing: 6

        Text {
            objectName: "profilesHeading"
            text: L10n.message("settingsProfiles")
            color: AppTheme.text
            font: AppTheme.titleMedium
            topPadding: 8
        }
        Text {
            width: parent.width
            text: L10n.message("profilesBlurb")
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
            bottomPadding: 8
        }
        Repeater {
            model: tab.profileLock ? tab.profileLock.profiles : []
            delegate: Item {
                id: tile
                required property var modelData
                objectName: "profileTile_" + modelData.id
                width: column.width
                height: 64
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: tileMouse.containsMouse ? AppTheme.raisedSurface : "transparent"
                }
                // On the television the menu button is a stop of its own beside the tile's.
                TvFocusable {
                    anchors.fill: parent
                    anchors.rightMargin: UiEnvironment.tvShell ? menuButton.width + 8 : 0
                    visible: UiEnvironment.tvShell
                    enabled: UiEnvironment.tvShell
                    radius: 12
                    selectAction: function() { tab.switchTo(tile.modelData) }
                    longSelectAction: function() { tab.openMenu(tile.modelData) }
                }
                MouseArea {
                    id: tileMouse
                    anchors.fill: parent
                    enabled: !UiEnvironment.tvShell
                    hoverEnabled: true
                    onClicked: tab.switchTo(tile.modelData)
                }
                // The photo, or the initial; ringed on the active profile.
                Rectangle {
                    id: avatar
                    x: 8
                    width: 44
                    height: 44
                    radius: 22
                    anchors.verticalCenter: parent.verticalCenter
                    color: tile.modelData.active ? "#ffffff" : "transparent"
                    ProfileAvatar {
                        id: photo
                        objectName: "profileAvatar_" + tile.modelData.id
                        anchors.centerIn: parent
                        radius: 20
                        profileId: tile.modelData.id
                        name: tile.modelData.name
                        avatarToken: tile.modelData.avatarToken || ""
                        highlighted: tile.modelData.active
                    }
                }
                Column {
                    anchors.left: avatar.right
                    anchors.leftMargin: 14
                    anchors.right: trailing.left
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "profileTileName"
                        width: parent.width
                        text: tile.modelData.name
                        color: AppTheme.text
                        font: AppTheme.bodyLarge
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "profileTileSubtitle"
                        width: parent.width
                        text: L10n.message(tile.modelData.active ? "activeOnThisDevice"
                                           : tile.modelData.locked ? "tapToUnlock" : "tapToSwitch")
                              + (tile.modelData.syncLabel ? " · " + tile.modelData.syncLabel : "")
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                        elide: Text.ElideRight
                    }
                }
                Row {
                    id: trailing
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        visible: tile.modelData.locked
                        anchors.verticalCenter: parent.verticalCenter
                        text: "🔒"
                        color: AppTheme.mutedText
                        font.pixelSize: 16
                    }
                    Item {
                        id: menuButton
                        objectName: "profileMenu_" + tile.modelData.id
                        width: 40
                        height: 40
                        Text {
                            anchors.centerIn: parent
                            text: "⋮"
                            color: AppTheme.text
                            font.pixelSize: 22
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: !UiEnvironment.tvShell
                            onClicked: tab.openMenu(tile.modelData)
                        }
                        TvFocusable {
                            objectName: "profileMenuFocus"
                            anchors.fill: parent
                            visible: UiEnvironment.tvShell
                            enabled: UiEnvironment.tvShell
                            radius: 20
                            selectAction: function() { tab.openMenu(tile.modelData) }
                        }
                    }
                }
            }
        }
        AppActionButton {
            objectName: "addProfile"
            variant: "text"
            icon: "＋"
            label: L10n.message("addProfile")
            action: function() { tab.addProfile() }
        }
        AppActionButton {
            objectName: "addProfileFromOtherTarget"
            variant: "text"
            icon: "◍"
            label: L10n.message("addProfileFromOtherTarget")
            action: function() { AppRouter.push("/restore/alongside") }
        }
        Item { width: 1; height: 12 }
        SettingsSourcesTransfer {
            width: column.width
            library: tab.library
        }
        Item { width: 1; height: 12 }

        // Profile sync of the active profile.
        Text {
            objectName: "syncHeading"
            text: tab.profileLock && tab.profileLock.activeName !== ""
                  ? L10n.message("syncForProfile", [tab.profileLock.activeName]) : L10n.message("sync")
            color: AppTheme.text
            font: AppTheme.headlineSmall
            topPadding: 20
        }
        Text {
            width: column.width
            text: L10n.message("syncBlurb")
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            wrapMode: Text.Wrap
        }
        Repeater {
            model: [
                { key: "none", title: L10n.message("off"), desc: L10n.message("syncBackendOffDesc") },
                { key: "folder", title: L10n.message("syncBackendFolder"), desc: L10n.message("syncBackendFolderDesc") },
                { key: "webdav", title: "WebDAV", desc: L10n.message("syncBackendWebdavDesc") },
                { key: "googleDrive", title: "Google Drive", desc: L10n.message("syncBackendGoogleDriveDesc") }
            ]
            delegate: SettingsNavRow {
                required property var modelData
                objectName: "syncBackend_" + modelData.key
                width: column.width
                chevron: false
                icon: tab.syncChoice === modelData.key ? "◉" : "○"
                title: modelData.title
                subtitle: modelData.desc
                action: function() {
                    tab.syncChoice = modelData.key
                    tab.syncMessage = ""
                }
            }
        }
        Row {
            visible: tab.syncChoice === "folder"
            width: column.width
            spacing: 12
            ZelvTextField {
                id: syncFolderField
                objectName: "syncFolderPath"
                width: parent.width - chooseFolder.width - 12
                label: L10n.message("syncFolderSubtitle")
                autocorrect: false
            }
            AppActionButton {
                id: chooseFolder
                objectName: "syncChooseFolder"
                anchors.verticalCenter: parent.verticalCenter
                variant: "outlined"
                label: L10n.message("chooseFolder")
                action: function() { syncFolderDialog.open() }
            }
        }
        Column {
            visible: tab.syncChoice === "webdav"
            width: column.width
            spacing: 12
            ZelvTextField {
                id: syncUrlField
                objectName: "syncWebdavUrl"
                width: parent.width
                label: L10n.message("serverUrl")
                hint: "https://cloud.example.com/remote.php/dav/files/me"
                autocorrect: false
                keyboardHints: Qt.ImhUrlCharactersOnly
            }
            ZelvTextField {
                id: syncUserField
                objectName: "syncWebdavUser"
                width: parent.width
                label: L10n.message("username")
                autocorrect: false
            }
            ZelvTextField {
                id: syncPasswordField
                objectName: "syncWebdavPassword"
                width: parent.width
                label: L10n.message("password")
                hint: tab.profileSync && tab.profileSync.hasPassword ? L10n.message("leaveBlankKeepPassword") : ""
                obscured: true
            }
        }
        GoogleDriveSyncCard {
            visible: tab.syncChoice === "googleDrive"
            width: column.width
            profileSync: tab.profileSync
            parental: tab.library ? syncParental : null
        }
        // Passwords and tokens travel only with a passphrase, encrypted; it never leaves here.
        ZelvTextField {
            id: syncPassphraseField
            objectName: "syncPassphrase"
            visible: tab.syncChoice !== "none"
            width: column.width
            label: L10n.message("exportPassphraseTitle")
            hint: L10n.message("passwordOptional")
            obscured: true
        }
        Row {
            spacing: 12
            AppActionButton {
                objectName: "syncSaveAndTest"
                variant: "filled"
                label: L10n.message("saveAndTest")
                loading: tab.syncTesting
                enabled: !tab.syncTesting
                action: function() { tab.saveAndTestSync() }
            }
            AppActionButton {
                objectName: "syncNow"
                variant: "outlined"
                label: L10n.message("syncNow")
                loading: tab.profileSync !== null && tab.profileSync.status === "running"
                enabled: tab.profileSync !== null && tab.profileSync.configured && tab.profileSync.status !== "running"
                action: function() { tab.profileSync.syncNow() }
            }
        }
        SettingsSwitchListTile {
            objectName: "syncAutomatic"
            visible: tab.syncChoice !== "none"
            width: column.width
            title: L10n.message("automaticSync")
            subtitle: L10n.message("automaticSyncSubtitle")
            value: tab.profileSync !== null && tab.profileSync.syncOnOpen
            changeCallback: function(on) { tab.whenSyncChangeAllowed(function() { tab.profileSync.syncOnOpen = on }) }
        }
        SettingsSwitchListTile {
            objectName: "syncActivityBar"
            visible: tab.syncChoice !== "none"
            width: column.width
            title: L10n.message("showActivityStatusBar")
            subtitle: L10n.message("showActivityStatusBarSubtitle")
            value: tab.profileSync !== null && tab.profileSync.showActivityStatusBar
            changeCallback: function(on) {
                tab.whenSyncChangeAllowed(function() { tab.profileSync.showActivityStatusBar = on })
            }
        }
        Text {
            objectName: "syncTestResult"
            visible: text !== ""
            width: column.width
            text: tab.syncMessage
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "syncStatus"
            visible: text !== ""
            width: column.width
            text: tab.syncStatusText()
            color: tab.profileSync && tab.profileSync.status === "failed" ? AppTheme.error : AppTheme.text
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "syncLastSynced"
            visible: text !== ""
            text: tab.profileSync && tab.profileSync.lastSyncedTime !== ""
                  ? L10n.message("lastSyncedAt", [tab.profileSync.lastSyncedTime]) : ""
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
        }
        Text {
            objectName: "syncUnreadable"
            visible: text !== ""
            width: column.width
            // The names of the sections the last sync left out (they can't be read here).
            text: tab.profileSync && tab.profileSync.unreadableNames !== ""
                  ? "⚠ " + tab.profileSync.unreadableNames : ""
            color: AppTheme.error
            font: AppTheme.bodySmall
            wrapMode: Text.Wrap
            bottomPadding: 8
        }
    }

    FolderDialog {
        id: syncFolderDialog
        title: L10n.message("pickSyncFolder")
        onAccepted: syncFolderField.text = decodeURIComponent(String(selectedFolder).replace(/^file:\/\//, ""))
    }

    Component {
        id: menu
        Column {
            id: menuColumn
            objectName: "profileMenu"
            padding: 12
            // On the television the focus enters on the first action once the menu is shown.
            Timer {
                interval: 0
                running: UiEnvironment.tvShell
                onTriggered: {
                    const first = FocusNavigator.firstStop(menuColumn)
                    if (first)
                        first.forceActiveFocus()
                }
            }
            function modalHost() {
                for (let p = menuColumn.parent; p; p = p.parent) {
                    if (p.appModalHost === true)
                        return p
                }
                return null
            }
            readonly property var entries: {
                const row = tab.target
                const out = [{ key: "photo", label: L10n.message("changeProfilePhoto") }]
                if (row && (row.photo || "") !== "")
                    out.push({ key: "remove_photo", label: L10n.message("removeProfilePhoto") })
                out.push({ key: "rename", label: L10n.message("rename") })
                if (row && row.active) {
                    out.push({ key: "pin", label: L10n.message(row.locked ? "parentalChangePin" : "parentalSetPin") })
                    if (row.locked)
                        out.push({ key: "unpin", label: L10n.message("parentalRemovePin") })
                }
                if (row && row.id !== "default" && !row.active)
                    out.push({ key: "delete", label: L10n.message("delete") })
                return out
            }
            Repeater {
                model: menuColumn.entries
                delegate: SettingsNavRow {
                    required property var modelData
                    objectName: "profileAction_" + modelData.key
                    width: 296
                    chevron: false
                    title: modelData.label
                    action: function() {
                        const host = menuColumn.modalHost()
                        if (host)
                            host.close(modelData.key)
                    }
                }
            }
        }
    }

    Component {
        id: namePrompt
        Column {
            id: prompt
            objectName: "profileNamePrompt"
            // Narrower on a phone: the card keeps inside the window.
            readonly property real lineWidth: Window.width > 0 ? Math.min(352, Window.width - 96) : 352
            padding: 24
            spacing: 14
            function closeWith(value) {
                for (let p = prompt.parent; p; p = p.parent) {
                    if (p.appModalHost === true) {
                        p.close(value)
                        return
                    }
                }
            }
            Text {
                text: tab.promptTitle
                color: AppTheme.text
                font: AppTheme.titleLarge
            }
            ZelvTextField {
                id: nameField
                objectName: "profileNameField"
                width: prompt.lineWidth
                label: L10n.message("name")
                text: tab.promptInitial
                autofocus: true
                onSubmitted: prompt.closeWith(nameField.text.trim())
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                AppActionButton {
                    variant: "text"
                    label: L10n.message("cancel")
                    action: function() { prompt.closeWith(undefined) }
                }
                AppActionButton {
                    objectName: "profileNameSave"
                    label: L10n.message("save")
                    action: function() { prompt.closeWith(nameField.text.trim()) }
                }
            }
        }
    }

    Component {
        id: confirmDelete
        Column {
            id: confirm
            objectName: "profileDeleteConfirm"
            // Narrower on a phone: the card keeps inside the window.
            readonly property real lineWidth: Window.width > 0 ? Math.min(372, Window.width - 96) : 372
            padding: 24
            spacing: 14
            function closeWith(value) {
                for (let p = confirm.parent; p; p = p.parent) {
                    if (p.appModalHost === true) {
                        p.close(value)
                        return
                    }
                }
            }
            Text {
                width: confirm.lineWidth
                text: L10n.message("deleteProfileTitle", [tab.target ? tab.target.name : ""])
                color: AppTheme.text
                font: AppTheme.titleLarge
                wrapMode: Text.Wrap
            }
            Text {
                width: confirm.lineWidth
                text: L10n.message("deleteProfileBody")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                AppActionButton {
                    variant: "text"
                    label: L10n.message("cancel")
                    action: function() { confirm.closeWith(false) }
                }
                AppActionButton {
                    objectName: "profileDeleteYes"
                    label: L10n.message("delete")
                    action: function() { confirm.closeWith(true) }
                }
            }
        }
    }
}
