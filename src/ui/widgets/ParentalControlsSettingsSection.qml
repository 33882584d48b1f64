import QtQuick
import Zelv.Ui

// The parental controls of the active profile: set, change or remove the PIN, lock-on-resume,
// hiding adult content, the hidden sources and live groups (behind the PIN), and lock now. It
// keeps no state of its own; every row follows the lock.
Column {
    id: section

    property LibraryProvider library: null
    readonly property ParentalLockView lock: parental.lock
    readonly property bool hasPin: lock.hasPin
    // Raised to rebuild the hide-adult row at the stored value after a refused unlock.
    property int adultRowKey: 0
    property bool alive: true
    property var groupRows: []

    objectName: "parentalControlsSection"
    spacing: 4
    Component.onDestruction: alive = false

    ParentalUnlock {
        id: parental
        library: section.library
    }

    function setOrChangePin() {
        const changing = section.hasPin
        parental.showParentalPinEditorDialog(L10n.message(changing ? "parentalChangePin" : "parentalSetPin"),
                                             L10n.message("parentalPinHelp"), changing, function(pin) {
            if (pin === undefined || !section.alive)
                return
            section.lock.setPin(pin, function(ok, error) {
                if (section.alive)
                    AppMessenger.showMessage(ok ? L10n.message("parentalPinSaved") : error)
            })
        })
    }
    function removePin() {
        parental.showCurrentPinDialog(L10n.message("parentalRemovePin"), L10n.message("parentalRemovePinHelp"),
                                      function(text) {
            if (text === undefined || !section.alive)
                return
            section.lock.clearPin(text, function(ok, error) {
                if (section.alive)
                    AppMessenger.showMessage(ok ? L10n.message("parentalPinRemoved") : (error || L10n.message("parentalPinIncorrect")))
            })
        })
    }
    // done(true) once the lists may change: the lock is open, or the PIN opened it.
    function ensureUnlocked(done) {
        if (!section.hasPin) {
            AppMessenger.showMessage(L10n.message("parentalSetPinFirst"))
            done(false)
            return
        }
        if (section.lock.open) {
            done(true)
            return
        }
        parental.showParentalUnlockDialog(function(ok) { done(ok && section.alive) })
    }
    function changeHideAdult(value) {
        section.ensureUnlocked(function(ok) {
            if (ok)
                section.lock.setHideSourceAdult(value)
            else if (section.alive)
                section.adultRowKey++
        })
    }
    function pickHiddenSources() {
        section.ensureUnlocked(function(ok) {
            if (ok)
                section.openSheet(sourcesSheet)
        })
    }
    function pickHiddenGroups() {
        section.ensureUnlocked(function(ok) {
            if (!ok)
                return
            section.lock.groupChoices(function(rows) {
                if (!section.alive || rows === null)
                    return
                section.groupRows = rows
                section.openSheet(groupsSheet)
            })
        })
    }
    function openSheet(component) {
        AppModals.showAppModal(section, component, {
            useRootNavigator: true,
            isScrollControlled: true,
            showDragHandle: true
        })
    }

    Text {
        width: section.width
        bottomPadding: 8
        text: L10n.message("parentalControlsBlurb")
        color: AppTheme.mutedText
        font: AppTheme.bodyMedium
        wrapMode: Text.Wrap
    }
    SettingsNavRow {
        objectName: "parentalPinRow"
        width: section.width
        icon: "⚿"
        autofocus: true
        title: L10n.message(section.hasPin ? "parentalChangePin" : "parentalSetPin")
        subtitle: L10n.message(section.hasPin ? "parentalPinConfigured" : "parentalPinHelp")
        action: function() { section.setOrChangePin() }
    }
    SettingsNavRow {
        objectName: "parentalRemovePinRow"
        visible: section.hasPin
        width: section.width
        icon: "🔓"
        chevron: false
        title: L10n.message("parentalRemovePin")
        action: function() { section.removePin() }
    }
    SettingsSwitchListTile {
        objectName: "parentalLockOnResume"
        width: section.width
        icon: "▣"
        title: L10n.message("parentalLockOnResume")
        subtitle: L10n.message("parentalLockOnResumeSubtitle")
        value: section.lock.lockOnResume
        changeCallback: section.hasPin ? function(v) { section.lock.setLockOnResume(v) } : null
    }
    Repeater {
        model: [section.adultRowKey]
        delegate: SettingsSwitchListTile {
            objectName: "parentalHideAdult"
            width: section.width
            icon: "⛨"
            title: L10n.message("parentalHideSourceAdult")
            subtitle: L10n.message("parentalHideSourceAdultSubtitle")
            value: section.lock.hideSourceAdult
            changeCallback: section.hasPin ? function(v) { section.changeHideAdult(v) } : null
        }
    }
    SettingsNavRow {
        objectName: "parentalHiddenSourcesRow"
        width: section.width
        icon: "▤"
        title: L10n.message("parentalHiddenSources")
        subtitle: section.lock.hiddenSourceCount > 0 ? L10n.message("parentalHiddenSourcesCount", [section.lock.hiddenSourceCount])
                                                     : L10n.message("parentalHiddenSourcesEmpty")
        action: function() { section.pickHiddenSources() }
    }
    SettingsNavRow {
        objectName: "parentalHiddenGroupsRow"
        width: section.width
        icon: "◌"
        title: L10n.message("parentalHiddenGroups")
        subtitle: section.lock.hiddenGroupCount > 0 ? L10n.message("parentalHiddenGroupsCount", [section.lock.hiddenGroupCount])
                                                    : L10n.message("parentalHiddenGroupsEmpty")
        action: function() { section.pickHiddenGroups() }
    }
    AppActionButton {
        objectName: "parentalLockNow"
        visible: section.hasPin && section.lock.open
        variant: "text"
        icon: "🔒"
        label: L10n.message("parentalLockNow")
        action: function() { section.lock.lockNow() }
    }

    Component {
        id: sourcesSheet
        PickerSheet {
            objectName: "hiddenSourcesSheet"
            help: L10n.message("parentalHiddenSourcesHelp")
            empty: L10n.message("parentalNoSources")
            rows: section.lock.sourceChoices()
            checkedIds: section.lock.hiddenSourceIds
            subtitleRole: "type"
            onToggled: (index, id) => section.lock.toggleHiddenSource(id)
        }
    }
    Component {
        id: groupsSheet
        PickerSheet {
            objectName: "hiddenGroupsSheet"
            help: L10n.message("parentalHiddenGroupsHelp")
            empty: L10n.message("parentalNoLiveGroups")
            rows: section.groupRows
            checkedIds: section.lock.hiddenGroupIds
            titleRole: "title"
            onToggled: (index, id) => section.lock.toggleHiddenGroup(index)
        }
    }

    // A sheet of checkbox rows, ticked by id; a toggle takes effect at once.
    component PickerSheet: Item {
        id: sheet
        property string help
        property string empty
        property var rows: []
        property var checkedIds: []
        property string titleRole: "name"
        property string subtitleRole: "subtitle"
        signal toggled(int index, string id)
        implicitWidth: 520
        implicitHeight: 0.7 * UiEnvironment.screenHeight

        Text {
            id: helpText
            x: 20
            y: 12
            width: sheet.width - 40
            text: sheet.help
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "pickerEmpty"
            visible: sheet.rows.length === 0
            anchors.centerIn: parent
            width: sheet.width - 40
            horizontalAlignment: Text.AlignHCenter
            text: sheet.empty
            color: AppTheme.mutedText
            font: AppTheme.bodyLarge
            wrapMode: Text.Wrap
        }
        ListView {
            id: list
            anchors.top: helpText.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            x: 12
            width: sheet.width - 24
            clip: true
            focus: true
            model: sheet.rows
            delegate: CheckRow {
                required property var modelData
                required property int index
                objectName: "pickerRow_" + modelData.id
                width: list.width
                title: modelData[sheet.titleRole]
                subtitle: modelData[sheet.subtitleRole]
                checked: sheet.checkedIds.indexOf(modelData.id) >= 0
                onToggled: sheet.toggled(index, modelData.id)
            }
        }
    }
}
