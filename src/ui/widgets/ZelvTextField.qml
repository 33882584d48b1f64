import QtQuick
import Zelv.Ui

// The application's text field: the theme's input look, one line or several, and on the
// television the deferred keyboard (read-only while merely focused; select or a tap edits,
// arrows move on, Back or leaving ends editing).
FocusScope {
    id: field

    property alias text: single.text
    property string label
    property string hint
    // Extra Qt.InputMethodHints (the keyboard type); multi-line is added above one line.
    property int keyboardHints: Qt.ImhNone
    property bool autocorrect: true
    property bool suggestions: true
    property bool autoCapitalize: false
    property bool obscured: false
    property int maxLines: 1
    property bool autofocus: false
    signal edited(string text)
    signal submitted(string text)

    readonly property bool deferred: ime.deferred
    readonly property bool editing: ime.editing
    readonly property Item input: single
    readonly property bool tvFocusStop: enabled
    readonly property int effectiveHints: {
        let hints = keyboardHints
        if (maxLines > 1)
            hints |= Qt.ImhMultiLine
        if (!autoCapitalize)
            hints |= Qt.ImhNoAutoUppercase
        if (!autocorrect || !suggestions)
            hints |= Qt.ImhNoPredictiveText
        if (obscured)
            hints |= Qt.ImhHiddenText | Qt.ImhSensitiveData
        return hints
    }

    implicitWidth: 280
    implicitHeight: Math.max(52, single.contentHeight + 30)
    activeFocusOnTab: enabled
    Component.onCompleted: if (autofocus) forceActiveFocus()

    TvDeferredIme {
        id: ime
        enabled: field.enabled
        onMoveFocusRequested: (direction) => FocusNavigator.move(field, direction)
    }
    onActiveFocusChanged: ime.focusChanged(activeFocus)

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 14
        color: AppTheme.raisedSurface
        border.width: field.activeFocus ? 1.4 : 1
        border.color: field.activeFocus ? AppTheme.accent : AppTheme.outline
    }

    // The label floats when the field has focus or content.
    Text {
        id: labelText
        readonly property bool floating: field.activeFocus || single.text.length > 0
        x: 14
        y: floating ? 6 : (field.height - height) / 2
        text: field.label
        color: AppTheme.mutedText
        font.pixelSize: floating ? 12 : 16
        font.family: AppTheme.bodyLarge.family
    }
    Text {
        visible: single.text.length === 0 && field.hint.length > 0 && (field.activeFocus || field.label.length === 0)
        x: 14
        anchors.verticalCenter: single.verticalCenter
        text: field.hint
        color: AppTheme.faintText
        font: AppTheme.bodyLarge
    }

    TextInput {
        id: single
        objectName: "input"
        focus: true
        x: 14
        y: field.label.length > 0 ? 22 : (field.height - contentHeight) / 2
        width: field.width - 28
        height: field.maxLines > 1 ? field.height - y - 8 : contentHeight
        color: AppTheme.text
        font: AppTheme.bodyLarge
        clip: true
        enabled: field.enabled
        readOnly: ime.deferred
        wrapMode: field.maxLines > 1 ? TextInput.Wrap : TextInput.NoWrap
        echoMode: field.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        // Nothing to select in an obscured field while the keyboard is deferred.
        selectByMouse: !(field.obscured && ime.deferred)
        inputMethodHints: field.effectiveHints
        selectionColor: AppTheme.accent
        onTextEdited: field.edited(text)
        onAccepted: field.submitted(text)
        Keys.onPressed: (event) => {
            event.accepted = ime.keyEvent(event.key, event.isAutoRepeat ? 1 : 0)
        }
    }

    TapHandler {
        enabled: field.enabled
        onTapped: {
            field.forceActiveFocus()
            ime.beginEditing()
        }
    }
}
