import QtQuick
import Zelv.Ui

// A PIN entry: decimal digits only, at most 8, obscured, the numeric keyboard; the error text
// under it when one is given.
Column {
    id: pin

    property alias text: field.text
    property alias label: field.label
    property string error
    property bool autofocus: false
    signal submitted()

    spacing: 4

    function clear() { field.text = "" }
    function focusField() { field.forceActiveFocus() }

    ZelvTextField {
        id: field
        objectName: pin.objectName !== "" ? pin.objectName + "Input" : ""
        width: pin.width
        obscured: true
        autofocus: pin.autofocus
        keyboardHints: Qt.ImhDigitsOnly
        maximumLength: 8
        digitsOnly: true
        onSubmitted: pin.submitted()
    }
    Text {
        objectName: pin.objectName !== "" ? pin.objectName + "Error" : ""
        visible: pin.error !== ""
        width: pin.width
        leftPadding: 14
        text: pin.error
        color: AppTheme.error
        font: AppTheme.bodySmall
        wrapMode: Text.Wrap
    }
}
