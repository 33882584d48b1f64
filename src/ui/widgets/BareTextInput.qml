import QtQuick
import Zelv.Ui

// A frameless one-line input for the owner's own frame (search and filter fields). On the
// television shell it is a focus stop with the deferred keyboard: while merely focused it is
// read-only and the arrows move on; select (or a tap) starts editing, Back or leaving ends it.
TextInput {
    id: field

    readonly property bool tvFocusStop: enabled
    readonly property bool editing: ime.editing

    activeFocusOnTab: enabled
    clip: true
    readOnly: ime.deferred
    Keys.onPressed: (event) => { event.accepted = ime.keyEvent(event.key, event.isAutoRepeat ? 1 : 0) }
    onActiveFocusChanged: ime.focusChanged(activeFocus)

    TvDeferredIme {
        id: ime
        enabled: field.enabled
        onMoveFocusRequested: (direction) => FocusNavigator.move(field, direction)
    }
    TapHandler {
        enabled: UiEnvironment.tvShell && field.enabled
        onTapped: {
            field.forceActiveFocus()
            ime.beginEditing()
        }
    }
}
