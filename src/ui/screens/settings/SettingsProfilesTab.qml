import QtQuick
import QtQuick.Dialogs
import Zelv.Ui

// The profiles page: every profile of this device, switching to one (a locked one asks for its
// PIN), adding one, and per profile its photo, rename, its lock PIN (on the active profile) and
// delete (never "default", never the active one); then the sources transfer and the active
// profile's sync: its target (off, a synced folder, WebDAV or Google Drive), save and test, sync
// now, the status of the last sync and the profiles found on that target.
Flickable {
    id: tab

    property LibraryProvider library: null
    property ProfileLockView profileLock: null
    property ProfileSyncView profileSync: null
    property bool alive: true
    // The form of the sync section, filled from the active profile's settings (again after a
    // profile switch).
    property string syncChoice: "none"
    // Save & test, Sync now, Find profiles (and a Drive sign-in) keep the others from starting.
    property bool syncBusy: false
    readonly property bool syncBlocked: syncBusy || (profileSync !== null && profileSync.driveSigningIn)
    readonly property bool syncRunning: profileSync !== null && profileSync.status === "running"
    readonly property string syncedProfile: profileLock ? profileLock.activeId : ""
    onSyncedProfileChanged: refillSync()
    onProfileSyncChanged: refillSync()
    ParentalUnlock {
        id: syncParental
        library: tab.library
    }
    // The fields take the active profile's settings again only when another profile is active;
    // what was typed stays until then.
    function refillSync() {
        if (!profileSync)
            return
        syncChoice = profileSync.backend
        syncUrlField.text = profileSync.webdavUrl
        syncUserField.text = profileSync.username
        syncPasswordField.text = ""
        syncPassphraseField.text = ""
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
    // A back-end is stored at once, without a test.
    function chooseSyncBackend(key) {
        whenSyncChangeAllowed(function() {
            tab.syncChoice = key
            if (key === "none")
                tab.profileSync.turnOff()
            else
                tab.profileSync.chooseBackend(key)
        })
    }
    // The folder the picker handed over: kept once it could be written, else only a message.
    function syncFolderPicked(path) {
        if (!profileSync || path === "")
            return
        whenSyncChangeAllowed(function() {
            tab.profileSync.saveAndTest("folder", path, "", "", "", syncPassphraseField.text, function(failure) {
                if (tab.alive && failure !== "")
                    AppMessenger.showMessage(failure)
            })
        })
    }
    function saveAndTestSync() {
        if (!profileSync || syncBlocked)
            return
        whenSyncChangeAllowed(saveAndTestAllowed)
    }
    function saveAndTestAllowed() {
        if (syncBusy)
            return
        syncBusy = true
        profileSync.saveAndTest("webdav", "", syncUrlField.text, syncUserField.text, syncPasswordField.text,
                                syncPassphraseField.text, function(failure) {
            if (!tab.alive)
                return
            tab.syncBusy = false
            AppMessenger.showMessage(failure === "" ? L10n.message("connectedPeriod") : failure)
        })
    }
    // The passphrase alone, kept when it is entered (Save & test and a picked folder keep it too).
    function saveSyncPassphrase() {
        if (!profileSync || syncPassphraseField.text === "")
            return
        whenSyncChangeAllowed(function() {
            tab.profileSync.savePassphrase(syncPassphraseField.text, function(failure) {
                if (tab.alive && failure !== "")
                    AppMessenger.showMessage(failure)
            })
        })
    }
    function syncNowPressed() {
        if (!profileSync || syncBlocked)
            return
        syncBusy = true
        profileSync.syncNow(function() {
            if (!tab.alive)
                return
            tab.syncBusy = false
            AppMessenger.showMessage(tab.profileSync.lastError !== "" ? tab.profileSync.lastError
                                                                     : L10n.message("syncedPeriod"))
        })
    }
    property var foundProfiles: []
    function findProfilesPressed() {
        if (!profileSync || syncBlocked)
            return
        syncBusy = true
        profileSync.findProfiles(function(rows, failure) {
            if (!tab.alive)
                return
            tab.syncBusy = false
            if (failure !== "") {
                AppMessenger.showMessage(failure)
                return
            }
            const found = JSON.parse(rows)
            if (found.length === 0) {
                AppMessenger.showMessage(L10n.message("noOtherProfilesInFolder"))
                return
            }
            tab.foundProfiles = found
            AppModals.showAppModal(tab, foundChooser, {
                useRootNavigator: true,
                onResult: function(index) {
                    if (tab.alive && typeof index === "number" && index >= 0 && index < found.length)
                        tab.adoptFoundProfile(found[index])
                }
            })
        })
    }
    function adoptFoundProfile(entry) {
        whenSyncChangeAllowed(function() {
            tab.profileSync.adoptFound(entry.id, entry.name, function(failure) {
                if (tab.alive)
                    AppMessenger.showMessage(failure !== "" ? failure
                                                            : L10n.message("profileAddedSwitchToSync", [entry.name]))
            })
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
        case "failed":
            return profileSync.lastError !== "" ? profileSync.lastError : L10n.message("syncFailed")
        }
        return profileSync.lastSyncedTime === "" ? L10n.message("notSyncedYet")
                                                 : L10n.message("lastSyncedAt", [profileSync.lastSyncedTime])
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
                // A synced folder only where the host offers one.
                visible: modelData.key !== "folder" || (tab.profileSync !== null && tab.profileSync.folderOffered)
                width: column.width
                chevron: false
                icon: tab.syncChoice === modelData.key ? "◉" : "○"
                title: modelData.title
                subtitle: modelData.desc
                action: function() { tab.chooseSyncBackend(modelData.key) }
            }
        }
        SettingsNavRow {
            objectName: "syncChooseFolder"
            visible: tab.syncChoice === "folder"
            width: column.width
            icon: "▤"
            title: tab.profileSync && tab.profileSync.folderPath !== "" ? tab.profileSync.folderPath
                                                                       : L10n.message("chooseFolder")
            subtitle: L10n.message("syncFolderSubtitle")
            action: function() { syncFolderDialog.open() }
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
            ownerBusy: tab.syncBusy
        }
        // Passwords and tokens travel only with a passphrase, encrypted; it never leaves here.
        ZelvTextField {
            id: syncPassphraseField
            objectName: "syncPassphrase"
            visible: tab.syncChoice !== "none"
            width: column.width
            label: L10n.message("syncPassphraseOptional")
            obscured: true
            onSubmitted: tab.saveSyncPassphrase()
        }
        // WebDAV's form ends here: the passphrase above is kept with it.
        AppActionButton {
            objectName: "syncSaveAndTest"
            visible: tab.syncChoice === "webdav"
            variant: "filled"
            label: L10n.message("saveAndTest")
            loading: tab.syncBusy
            enabled: !tab.syncBlocked
            action: function() { tab.saveAndTestSync() }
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
        Row {
            visible: tab.syncChoice !== "none"
            width: column.width
            spacing: 12
            AppActionButton {
                id: syncNowButton
                objectName: "syncNow"
                variant: "filled"
                icon: tab.syncRunning ? "" : "⟳"
                label: L10n.message(tab.syncRunning ? "syncing" : "syncNow")
                // A sync asked for while one runs waits behind it.
                enabled: tab.profileSync !== null && tab.profileSync.configured && !tab.syncBlocked
                action: function() { tab.syncNowPressed() }
            }
            AppSpinner {
                visible: tab.syncRunning
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                color: AppTheme.mutedText
            }
            Text {
                objectName: "syncStatus"
                anchors.verticalCenter: parent.verticalCenter
                width: column.width - syncNowButton.width - 40
                text: tab.syncStatusText()
                color: tab.profileSync && tab.profileSync.status === "failed" ? AppTheme.error : AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
        }
        IndeterminateBar {
            objectName: "syncProgress"
            visible: tab.syncChoice !== "none" && tab.syncRunning
            width: column.width
            height: 3
        }
        AppActionButton {
            objectName: "syncFindProfiles"
            visible: tab.syncChoice !== "none" && tab.profileSync !== null && tab.profileSync.configured
            variant: "text"
            icon: "⊕"
            label: L10n.message("findProfilesOnTarget")
            enabled: !tab.syncBlocked
            action: function() { tab.findProfilesPressed() }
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
        onAccepted: tab.syncFolderPicked(decodeURIComponent(String(selectedFolder).replace(/^file:\/\//, "")))
    }

    // The profiles found on the active profile's target; the chosen one's index is the answer.
    Component {
        id: foundChooser
        Column {
            id: chooser
            objectName: "syncFoundProfiles"
            padding: 12
            spacing: 4
            Timer {
                interval: 0
                running: UiEnvironment.tvShell
                onTriggered: {
                    const first = FocusNavigator.firstStop(chooser)
                    if (first)
                        first.forceActiveFocus()
                }
            }
            function modalHost() {
                for (let p = chooser.parent; p; p = p.parent) {
                    if (p.appModalHost === true)
                        return p
                }
                return null
            }
            Text {
                text: L10n.message("addProfileFromFolder")
                color: AppTheme.text
                font: AppTheme.titleMedium
                bottomPadding: 8
            }
            Repeater {
                model: tab.foundProfiles
                delegate: SettingsNavRow {
                    required property var modelData
                    required property int index
                    objectName: "syncFoundProfile_" + index
                    width: 320
                    chevron: false
                    icon: "☁"
                    title: modelData.name
                    action: function() {
                        const host = chooser.modalHost()
                        if (host)
                            host.close(index)
                    }
                }
            }
        }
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
