import QtQuick
import Zelv.Ui

// A text field for credentials, addresses and codes: what the user types stays as typed (no
// capitals, corrections, suggestions or substitutions).
ZelvTextField {
    autoCapitalize: false
    autocorrect: false
    suggestions: false
    autofocus: false
}
