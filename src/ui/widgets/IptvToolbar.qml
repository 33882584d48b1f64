import QtQuick
import Zelv.Ui

// The compact toolbar above the live lists: one 36 px row of a search field (the count at its end
// while it is empty, a clear button while it holds text), a "Type on phone" button where the
// phone remote is offered, and a filters button tinted, with a dot, while a filter is set. It
// waits for nothing: every edit reaches the owner at once. Clearing empties the field, then
// reports the clear, then the empty text.
Item {
    id: toolbar

    property string text
    property string hint
    property bool filtersActive: false
    property string countLabel
    // Whether the phone remote's entry is offered here (the owner asks the remote).
    property bool phoneRemoteEntry: false
    readonly property alias field: search
    signal edited(string text)
    signal cleared()
    signal filtersClicked()
    signal phoneRemoteClicked()

    implicitWidth: 360
    implicitHeight: 36

    // The owner's phone remote sends its text here: it replaces the field's, the cursor goes to
    // its end, and the owner hears it as an edit.
    function takePhoneText(value) {
        search.text = value
        if (search.input) search.input.cursorPosition = value.length
        toolbar.edited(value)
    }

    ZelvTextField {
        id: search
        objectName: "iptvToolbarField"
        anchors { left: parent.left; right: phone.visible ? phone.left : filters.left; rightMargin: 4 }
        height: 36
        text: toolbar.text
        hint: toolbar.hint
        fillColor: "#1C1F28"
        outlineColor: "#2A2F3A"
        focusOutlineColor: "#E11D48"
        cornerRadius: 8
        textPixelSize: 13
        hintPixelSize: 12
        hintColor: "#9AA3B2"
        leadingInset: 34
        trailingInset: search.text !== "" ? 32 : countText.width + 16
        keyboardHints: Qt.ImhNoAutoUppercase
        onEdited: (value) => toolbar.edited(value)

        Text {
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            width: 34
            horizontalAlignment: Text.AlignHCenter
            text: "\u2315"
            color: "#9AA3B2"
            font.pixelSize: 18
        }
        Text {
            id: countText
            objectName: "iptvToolbarCount"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            visible: search.text === ""
            text: toolbar.countLabel
            color: "#9AA3B2"
            font.pixelSize: 11
        }
        AppIconButton {
            objectName: "iptvToolbarClear"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: 30
            height: 30
            visible: search.text !== ""
            glyph: "\u2715"
            glyphSize: 14
            tint: "#9AA3B2"
            tip: L10n.languageCode, L10n.message("clear")
            onClicked: {
                search.text = ""
                toolbar.cleared()
                toolbar.edited("")
            }
        }
    }

    component ToolbarButton: AppIconButton {
        width: 36
        height: 36
        anchors.verticalCenter: parent.verticalCenter
        faceRadius: 8
        tint: "#9AA3B2"
    }

    ToolbarButton {
        id: phone
        objectName: "iptvToolbarPhone"
        anchors.right: filters.left
        visible: toolbar.phoneRemoteEntry
        glyph: "\u{1F4F1}"
        tip: L10n.languageCode, L10n.message("typeOnPhone")
        onClicked: toolbar.phoneRemoteClicked()
    }
    ToolbarButton {
        id: filters
        objectName: "iptvToolbarFilters"
        anchors.right: parent.right
        glyph: "\u2637"
        tip: L10n.languageCode, L10n.message("filters")
        tint: toolbar.filtersActive ? "#E11D48" : "#9AA3B2"
        onClicked: toolbar.filtersClicked()
        Rectangle {
            objectName: "iptvToolbarFiltersDot"
            visible: toolbar.filtersActive
            width: 8
            height: 8
            radius: 4
            color: "#E11D48"
            anchors { right: parent.right; top: parent.top; margins: 4 }
        }
    }
}
