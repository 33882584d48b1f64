import QtQuick
import QtQuick.Controls
import Zelv.Ui

// The "EPG source" field of a live source's form: an outlined dropdown of where the guide comes
// from, the help text under it, and the form's location field while the choice is a URL or
// file. The picker keeps nothing: the form rebuilds it with the new input and value.
Column {
    id: picker

    property alias kind: rules.kind
    property alias input: rules.input
    property alias value: rules.value
    property alias options: rules.options
    // Shown under the help text while the choice is "URL or file".
    property Item locationField: null
    // input by name ("off", "provider", "urlOrFile", "attached"); value "" for none.
    signal changed(string input, string value)

    spacing: 0

    // The location field, the picker and the form's columns up to its focus scope, placed now.
    function layOut() {
        const field = picker.locationField as Column
        if (field)
            field.forceLayout()
        for (let item = picker as Item; item; item = item.parent) {
            const place = item["forceLayout"]
            if (typeof place === "function")
                place.call(item)
            if (item["tvFocusScope"] === true)
                break
        }
    }

    LiveEpgSourceChoices {
        id: rules
        onPicked: (input, value) => picker.changed(input, value)
    }

    Text {
        text: L10n.message("epgSourceLabel")
        color: AppTheme.mutedText
        font: AppTheme.labelLarge
        bottomPadding: 4
    }
    ComboBox {
        id: dropdown
        // On the television the closed dropdown is a focus stop: the arrows move on through
        // FocusNavigator rather than changing the choice, and select opens the menu, where the
        // arrows walk the items and select picks one.
        readonly property bool tvFocusStop: enabled
        property bool swallowRelease: false
        // From the start of the menu's opening to the start of its closing (it may still be
        // fading out while the arrows move on).
        property bool menuOpen: false

        objectName: "liveEpgSourceDropdown"
        width: picker.width
        model: rules.items
        textRole: "label"
        valueRole: "value"
        currentIndex: {
            const items = rules.items
            for (let i = 0; i < items.length; ++i)
                if (items[i].value === rules.shownValue)
                    return i
            return -1
        }
        popup.height: Math.min(Math.max(160, picker.Window.height * 0.4), 360, popup.contentItem.implicitHeight + 16)
        delegate: ItemDelegate {
            id: option
            required property int index
            required property var modelData
            objectName: "liveEpgSourceItem_" + modelData.value
            width: dropdown.width
            text: modelData.label
            highlighted: dropdown.highlightedIndex === index
            contentItem: Text {
                text: option.text
                color: AppTheme.text
                font: AppTheme.bodyLarge
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: option.highlighted ? AppTheme.highSurface : "transparent"
                radius: 8
            }
        }
        // The theme's outlined frame; the ring follows the remote's focus.
        background: Rectangle {
            implicitHeight: 52
            radius: 14
            color: AppTheme.raisedSurface
            border.width: dropdown.activeFocus ? 2 : 1
            border.color: dropdown.activeFocus ? AppTheme.accent : AppTheme.outline
        }
        contentItem: Text {
            leftPadding: 14
            rightPadding: 36
            text: dropdown.displayText
            color: AppTheme.text
            font: AppTheme.bodyLarge
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        popup.background: Rectangle {
            radius: 12
            color: AppTheme.raisedSurface
            border.width: 1
            border.color: AppTheme.outline
        }
        onActivated: (index) => rules.choose(rules.items[index].value)
        // From the start of the menu's closing to its end: where the focus stands in the form.
        // At the end of closing the menu hands the window's focus to the page's content, which
        // is the page behind the sheet; the focus goes back to where it stood.
        property bool menuClosing: false
        property Item focusAfterMenu: null
        function formScope() {
            for (let item = picker.parent; item; item = item.parent)
                if (item["tvFocusScope"] === true)
                    return item
            return null
        }
        function inForm(item) {
            const scope = dropdown.formScope()
            for (let p = item; p; p = p.parent)
                if (p === scope)
                    return true
            return false
        }
        Connections {
            target: dropdown.popup
            function onAboutToShow() { dropdown.menuOpen = true }
            function onAboutToHide() {
                dropdown.menuOpen = false
                dropdown.menuClosing = UiEnvironment.tvShell
                dropdown.focusAfterMenu = dropdown
            }
            function onClosed() {
                if (!dropdown.menuClosing)
                    return
                dropdown.menuClosing = false
                const held = dropdown.focusAfterMenu
                dropdown.focusAfterMenu = null
                if (held && held.visible && !dropdown.inForm(dropdown.Window.activeFocusItem))
                    held.forceActiveFocus()
            }
        }
        Connections {
            target: dropdown.menuClosing ? dropdown.Window.window : null
            function onActiveFocusItemChanged() {
                const item = dropdown.Window.activeFocusItem
                if (item && dropdown.inForm(item))
                    dropdown.focusAfterMenu = item
            }
        }

        Keys.onPressed: (event) => {
            if (!UiEnvironment.tvShell)
                return
            if (menuOpen) {
                // Return and Enter are the control's own; a remote's select picks the same way.
                if (TvKeys.isSelect(event.key) && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) {
                    const picked = highlightedIndex
                    popup.close()
                    if (picked >= 0)
                        rules.choose(rules.items[picked].value)
                    event.accepted = true
                }
                return
            }
            const direction = FocusNavigator.directionOfKey(event.key)
            if (direction >= 0) {
                // A choice just made may have shown the location field: the move reads where it
                // lies, before the next frame would place it.
                picker.layOut()
                FocusNavigator.move(dropdown, direction)
                event.accepted = true
            } else if (TvKeys.isSelect(event.key)) {
                swallowRelease = true
                popup.open()
                event.accepted = true
            }
        }
        // The release of the select that opened the menu would close it again.
        Keys.onReleased: (event) => {
            if (swallowRelease && TvKeys.isSelect(event.key)) {
                swallowRelease = false
                event.accepted = true
            }
        }
    }
    Item { width: 1; height: 6 }
    Text {
        width: picker.width
        text: rules.helpText
        color: "#9AA3B2"
        font: AppTheme.bodySmall
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: rules.showsLocation && picker.locationField ? 10 : 0 }
    Item {
        id: slot
        width: picker.width
        visible: rules.showsLocation && picker.locationField !== null
        height: visible && picker.locationField ? picker.locationField.height : 0
        Component.onCompleted: if (picker.locationField) picker.locationField.parent = slot
    }
}
