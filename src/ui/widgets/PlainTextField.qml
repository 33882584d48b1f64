import QtQuick
import Zelv.Ui

// A text field for credentials, addresses and codes: what the user types stays as typed (no
// capitals, corrections, suggestions or substitutions).
ZelvTextField {
    id: field
    // The stored value the field starts with, taken once when it first arrives: a page's
    // library is set after its fields are made, and stored credentials may come later still.
    // Typing first keeps what was typed.
    property string storedText: ""
    property bool storedTaken: false

    function takeStored() {
        if (storedTaken || storedText === "")
            return
        text = storedText
        storedTaken = true
    }

    autoCapitalize: false
    autocorrect: false
    suggestions: false
    autofocus: false
    onStoredTextChanged: takeStored()
    onEdited: storedTaken = true
    Component.onCompleted: takeStored()
}
