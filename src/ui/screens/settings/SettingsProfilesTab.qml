import QtQuick
import QtQuick.Dialogs
import Zelv.Ui

// The profiles page: every profile of this device, switching to one (a locked one asks for its
// PIN), adding one, and per profile its photo, rename, its lock PIN (on the active profile) and
// delete (never "default", never the active one); then the sources transfer and the profile
// sync section (sync is not available in this build, which the section says).
Flickable {
    id: tab

    property LibraryProvider library: null
    property ProfileLockView profileLock: null
    property bool alive: true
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
            // Profile sync is not available in this build.
            enabled: false
            opacity: 0.45
            action: null
        }
        Item { width: 1; height: 12 }
        SettingsSourcesTransfer {
            width: column.width
            library: tab.library
        }
        Item { width: 1; height: 12 }

        // Profile sync: nothing can be chosen while the service is not in this build.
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
        SettingsNavRow {
            objectName: "syncBackendOff"
            width: column.width
            enabled: false
            chevron: false
            icon: "◉"
            title: L10n.message("off")
            subtitle: L10n.message("syncBackendOffDesc")
        }
        Text {
            objectName: "syncUnavailable"
            width: column.width
            text: "Profile sync is not available in this build: this profile stays on this device."
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
            bottomPadding: 8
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
