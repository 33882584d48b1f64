import QtQuick
import Zelv.Ui

// The application's text field: the theme's input look, one line (a TextInput) or several (a
// TextEdit that grows up to maxLines and then scrolls), and on the television the deferred
// keyboard (read-only while merely focused; select or a tap edits, arrows move on, Back or
// leaving ends editing). An obscured field is always one line.
FocusScope {
    id: field

    property string text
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
    // Limits what a one-line field accepts (the PIN fields: digits, at most 8).
    property bool digitsOnly: false
    property int maximumLength: 32767
    // The look, for the compact fields of the toolbars: fill, outline, corners, text sizes and
    // the room kept before and after the text (an icon, a button).
    property color fillColor: AppTheme.raisedSurface
    property color outlineColor: AppTheme.outline
    property color focusOutlineColor: AppTheme.accent
    property real cornerRadius: 14
    property int textPixelSize: AppTheme.bodyLarge.pixelSize
    property int hintPixelSize: AppTheme.bodyLarge.pixelSize
    property color hintColor: AppTheme.faintText
    property real leadingInset: 14
    property real trailingInset: 14
    // A function (key event) -> bool that sees keys first while the text is being edited on the
    // television, for a screen whose arrows leave the field; true consumes the key.
    property var editingKeys: null
    signal edited(string text)
    signal submitted(string text)

    readonly property bool deferred: ime.deferred
    readonly property bool editing: ime.editing
    readonly property bool multiLine: maxLines > 1 && !obscured
    // The editor itself: the TextInput, or the TextEdit of a multi-line field (a property of its
    // own face, which the loader's item type does not name).
    readonly property var face: editorLoader.item
    readonly property Item input: face ? (multiLine ? face.editor : face as Item) : null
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
    implicitHeight: Math.max(52, editorLoader.height + 30)
    activeFocusOnTab: enabled
    Component.onCompleted: if (autofocus) forceActiveFocus()

    TvDeferredIme {
        id: ime
        enabled: field.enabled
        onMoveFocusRequested: (direction) => { field.arrowLed = FocusNavigator.move(field, direction) }
    }
    // Whether the last arrow the deferred keyboard passed on found a stop that way.
    property bool arrowLed: true
    onActiveFocusChanged: ime.focusChanged(activeFocus)

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: field.cornerRadius
        color: field.fillColor
        border.width: field.activeFocus ? 1.4 : 1
        border.color: field.activeFocus ? field.focusOutlineColor : field.outlineColor
    }

    // The label floats when the field has focus or content.
    Text {
        id: labelText
        readonly property bool floating: field.activeFocus || field.text.length > 0
        x: 14
        y: floating ? 6 : (field.height - height) / 2
        text: field.label
        color: AppTheme.mutedText
        font.pixelSize: floating ? 12 : 16
        font.family: AppTheme.bodyLarge.family
    }
    Text {
        visible: field.text.length === 0 && field.hint.length > 0 && (field.activeFocus || field.label.length === 0)
        x: field.leadingInset
        y: editorLoader.y + (editorLoader.height - height) / 2
        width: field.width - field.leadingInset - field.trailingInset
        text: field.hint
        color: field.hintColor
        font.family: AppTheme.bodyLarge.family
        font.pixelSize: field.hintPixelSize
        elide: Text.ElideRight
    }

    RegularExpressionValidator {
        id: digits
        regularExpression: /[0-9]*/
    }

    FontMetrics {
        id: metrics
        font: AppTheme.bodyLarge
    }

    Loader {
        id: editorLoader
        focus: true
        x: field.leadingInset
        y: field.label.length > 0 ? 22 : (field.height - height) / 2
        width: field.width - field.leadingInset - field.trailingInset
        height: item ? (item as Item).height : 0
        sourceComponent: field.multiLine ? multiEditor : singleEditor
    }

    // Keys reach the deferred keyboard first; what it leaves goes to the editor.
    function editorKey(event) {
        if (ime.editing && field.editingKeys && field.editingKeys.call(field, event)) {
            event.accepted = true
            return
        }
        field.arrowLed = true
        event.accepted = ime.keyEvent(event.key, event.isAutoRepeat ? 1 : 0)
        // No stop that way inside the page: the page's edge decides, as for any stop (Left at
        // the left edge goes to the rail). The cursor at that end lets the editor pass the key on.
        if (event.accepted && !field.arrowLed && field.input) {
            event.accepted = false
            field.input.cursorPosition = event.key === Qt.Key_Left || event.key === Qt.Key_Up ? 0 : field.input.length
        }
    }

    Component {
        id: singleEditor
        TextInput {
            objectName: "input"
            focus: true
            width: editorLoader.width
            height: contentHeight
            text: field.text
            onTextChanged: if (field.text !== text) field.text = text
            color: AppTheme.text
            font.family: AppTheme.bodyLarge.family
            font.pixelSize: field.textPixelSize
            clip: true
            enabled: field.enabled
            readOnly: ime.deferred
            echoMode: field.obscured ? TextInput.Password : TextInput.Normal
            validator: field.digitsOnly ? digits : null
            maximumLength: field.maximumLength
            passwordCharacter: "\u2022"
            // Nothing to select in an obscured field while the keyboard is deferred.
            selectByMouse: !(field.obscured && ime.deferred)
            inputMethodHints: field.effectiveHints
            selectionColor: AppTheme.accent
            onTextEdited: field.edited(text)
            onAccepted: field.submitted(text)
            Keys.onPressed: (event) => field.editorKey(event)
        }
    }

    Component {
        id: multiEditor
        Flickable {
            id: scroller
            property alias editor: edit
            width: editorLoader.width
            // One line to maxLines lines high, then the text scrolls.
            height: Math.min(Math.max(edit.contentHeight, metrics.height),
                             field.maxLines * metrics.lineSpacing)
            contentWidth: width
            contentHeight: edit.contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height

            TextEdit {
                id: edit
                objectName: "input"
                focus: true
                width: scroller.width
                text: field.text
                onTextChanged: {
                    if (field.text !== text) {
                        field.text = text
                        field.edited(text)
                    }
                }
                // What the user types is text, never markup.
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                color: AppTheme.text
                font: AppTheme.bodyLarge
                enabled: field.enabled
                readOnly: ime.deferred
                selectByMouse: true
                persistentSelection: false
                inputMethodHints: field.effectiveHints
                selectionColor: AppTheme.accent
                Keys.onPressed: (event) => field.editorKey(event)
                // Keeps the cursor's line in sight.
                onCursorRectangleChanged: {
                    const r = cursorRectangle
                    if (r.y < scroller.contentY)
                        scroller.contentY = r.y
                    else if (r.y + r.height > scroller.contentY + scroller.height)
                        scroller.contentY = r.y + r.height - scroller.height
                }
            }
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
