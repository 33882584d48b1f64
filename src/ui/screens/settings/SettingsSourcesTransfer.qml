import QtQuick
import QtQuick.Dialogs
import Zelv.Ui

// The profiles page's "Export / import sources" section: the pairing rows (this device's pairing
// page; entering another's address is not available in this build), export to a file with the
// secrets left out, encrypted with a passphrase or, after a warning, in plain text; import from a
// file, added to or replacing the profile's sources. SourcesTransferView writes, reads and applies.
Column {
    id: section

    property LibraryProvider library: null
    property bool alive: true
    // The export's chosen secrets mode and passphrase, held until the file is chosen.
    property string exportMode
    property string exportPassphrase
    property string importMode
    // The passphrase dialog's title, body and whether it confirms.
    property string passTitle
    property string passBody
    property bool passConfirm: false

    objectName: "sourcesTransferSection"
    spacing: 6
    Component.onDestruction: alive = false

    SourcesTransferView {
        id: view
        library: section.library
    }

    function open(component, done) {
        AppModals.showAppModal(section, component, {
            useRootNavigator: true,
            onResult: function(value) {
                if (section.alive)
                    done(value)
            }
        })
    }
    function askPassphrase(title, body, confirm, done) {
        section.passTitle = title
        section.passBody = body
        section.passConfirm = confirm
        section.open(passphraseDialog, function(value) {
            if (typeof value === "string")
                done(value)
        })
    }
    function startExport() {
        section.open(secretsChooser, function(mode) {
            if (mode === "omitted") {
                section.chooseExportFile(mode, "")
            } else if (mode === "plaintext") {
                section.open(plaintextWarning, function(yes) {
                    if (yes === true)
                        section.chooseExportFile(mode, "")
                })
            } else if (mode === "encrypted") {
                section.askPassphrase(L10n.message("exportPassphraseTitle"), L10n.message("exportPassphraseBody"),
                                      true, function(phrase) { section.chooseExportFile(mode, phrase) })
            }
        })
    }
    function chooseExportFile(mode, phrase) {
        section.exportMode = mode
        section.exportPassphrase = phrase
        // The suggested name, in the folder the dialog opens on.
        const folder = String(exportFile.currentFolder)
        if (folder !== "")
            exportFile.selectedFile = folder.replace(/\/$/, "") + "/zelv-sources.json"
        exportFile.open()
    }
    // The file the export dialog returned.
    function exportChosen(file) {
        const phrase = section.exportPassphrase
        section.exportPassphrase = ""
        view.exportTo(file, section.exportMode, phrase)
    }
    // The file the import dialog returned.
    function importChosen(file) {
        if (view.readImport(file))
            section.chooseImportMode()
    }
    function startImport() {
        importFile.open()
    }
    function chooseImportMode() {
        section.open(importChooser, function(mode) {
            if (mode !== "merge" && mode !== "replace") {
                view.dropPending()
                return
            }
            section.importMode = mode
            if (view.pendingEncrypted)
                section.askImportPassphrase()
            else
                view.importPending(mode, "")
        })
    }
    function askImportPassphrase() {
        section.askPassphrase(L10n.message("importPassphraseTitle"), L10n.message("importPassphraseBody"), false,
                              function(phrase) { view.importPending(section.importMode, phrase) })
    }

    FileDialog {
        id: exportFile
        objectName: "sourcesExportFile"
        title: L10n.message("exportSources")
        fileMode: FileDialog.SaveFile
        defaultSuffix: "json"
        nameFilters: ["JSON (*.json)"]
        onAccepted: section.exportChosen(selectedFile)
        onRejected: section.exportPassphrase = ""
    }
    FileDialog {
        id: importFile
        objectName: "sourcesImportFile"
        title: "Import sources"
        fileMode: FileDialog.OpenFile
        nameFilters: ["JSON (*.json)"]
        onAccepted: section.importChosen(selectedFile)
    }

    Text {
        text: L10n.message("sourcesTransfer")
        color: AppTheme.text
        font: AppTheme.headlineSmall
        topPadding: 20
    }
    Text {
        width: section.width
        text: L10n.message("sourcesTransferBlurb")
        color: AppTheme.mutedText
        font: AppTheme.bodySmall
        wrapMode: Text.Wrap
    }
    // This device receives sources from a phone on its pairing page.
    SettingsNavRow {
        objectName: "sourcesPairQr"
        width: section.width
        icon: "▣"
        title: L10n.message("devicePairShowQr")
        subtitle: L10n.message("devicePairShowQrBlurb")
        action: function() { AppRouter.push("/tv/pair") }
    }
    // This device connects to another one's pairing page by its address and PIN.
    SettingsNavRow {
        objectName: "sourcesPairManual"
        visible: !UiEnvironment.tvShell
        width: section.width
        icon: "⇆"
        title: L10n.message("devicePairManualTitle")
        subtitle: L10n.message("devicePairManualEntryBlurb")
        action: function() { DevicePair.openManual() }
    }
    SettingsNavRow {
        objectName: "sourcesExport"
        width: section.width
        enabled: view.sourceCount > 0 && !view.busy
        opacity: enabled ? 1 : 0.45
        chevron: false
        icon: "⤒"
        title: L10n.message("exportSources")
        subtitle: L10n.message("iptvSourcesCount", [view.sourceCount])
        action: function() { section.startExport() }
    }
    SettingsNavRow {
        objectName: "sourcesImport"
        width: section.width
        enabled: !view.busy
        opacity: enabled ? 1 : 0.45
        chevron: false
        icon: "⤓"
        title: "Import sources"
        action: function() { section.startImport() }
    }

    Component {
        id: secretsChooser
        SettingsChoiceSheet {
            title: L10n.message("exportSourcesSecretsTitle")
            rows: [
                { caption: true, title: L10n.message("exportSourcesSecretsBody") },
                { title: L10n.message("exportSecretsOmit"), value: "omitted" },
                { title: L10n.message("exportSecretsEncrypt"), value: "encrypted" },
                { title: L10n.message("exportSecretsPlaintext"), value: "plaintext" }
            ]
        }
    }
    Component {
        id: importChooser
        SettingsChoiceSheet {
            title: L10n.message("importSourcesTitle")
            rows: [
                { title: L10n.message("importSourcesMerge"), subtitle: L10n.message("importSourcesMergeBody"),
                  value: "merge" },
                { title: L10n.message("importSourcesReplace"), subtitle: L10n.message("importSourcesReplaceBody"),
                  value: "replace" }
            ]
        }
    }
    Component {
        id: plaintextWarning
        Column {
            id: warning
            objectName: "plaintextWarning"
            // Narrower on a phone: the card keeps inside the window.
            readonly property real lineWidth: Window.width > 0 ? Math.min(372, Window.width - 96) : 372
            padding: 24
            spacing: 14
            function closeWith(value) {
                for (let p = warning.parent; p; p = p.parent) {
                    if (p.appModalHost === true) {
                        p.close(value)
                        return
                    }
                }
            }
            Text {
                width: warning.lineWidth
                text: L10n.message("exportSecretsPlaintextConfirmTitle")
                color: AppTheme.text
                font: AppTheme.titleLarge
                wrapMode: Text.Wrap
            }
            Text {
                width: warning.lineWidth
                text: L10n.message("exportSecretsPlaintextConfirmBody")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                AppActionButton {
                    objectName: "plaintextCancel"
                    variant: "text"
                    label: L10n.message("cancel")
                    action: function() { warning.closeWith(false) }
                }
                AppActionButton {
                    objectName: "plaintextContinue"
                    label: L10n.message("continueAction")
                    action: function() { warning.closeWith(true) }
                }
            }
        }
    }
    Component {
        id: passphraseDialog
        Column {
            id: pass
            objectName: "passphraseDialog"
            // Narrower on a phone: the card keeps inside the window.
            readonly property real lineWidth: Window.width > 0 ? Math.min(352, Window.width - 96) : 352
            padding: 24
            spacing: 14
            function closeWith(value) {
                for (let p = pass.parent; p; p = p.parent) {
                    if (p.appModalHost === true) {
                        p.close(value)
                        return
                    }
                }
            }
            function save() {
                if (first.text.trim() === "")
                    return
                // A new export's passphrase guards passwords off this device: 8 characters at least.
                if (section.passConfirm && first.text.trim().length < 8) {
                    AppMessenger.showMessage(L10n.message("passphraseTooShort"))
                    return
                }
                if (section.passConfirm && first.text !== second.text) {
                    AppMessenger.showMessage(L10n.message("passphrasesDoNotMatch"))
                    return
                }
                pass.closeWith(first.text)
            }
            Text {
                text: section.passTitle
                color: AppTheme.text
                font: AppTheme.titleLarge
            }
            Text {
                width: pass.lineWidth
                text: section.passBody
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            ZelvTextField {
                id: first
                objectName: "passphraseField"
                width: pass.lineWidth
                label: L10n.message("exportPassphraseHint")
                obscured: true
                autofocus: true
                autocorrect: false
                suggestions: false
                onSubmitted: pass.save()
            }
            ZelvTextField {
                id: second
                objectName: "passphraseConfirmField"
                visible: section.passConfirm
                width: pass.lineWidth
                label: L10n.message("exportPassphraseConfirmHint")
                obscured: true
                autocorrect: false
                suggestions: false
                onSubmitted: pass.save()
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                AppActionButton {
                    variant: "text"
                    label: L10n.message("cancel")
                    action: function() { pass.closeWith(undefined) }
                }
                AppActionButton {
                    objectName: "passphraseSave"
                    label: L10n.message("save")
                    action: function() { pass.save() }
                }
            }
        }
    }
}
