import QtQuick
import Zelv.Ui

// The live category picker: "All categories" and the categories, the device locale's groups
// first, narrowed by a filter field, the current choice tinted and checked. A dialog on the
// desktop and the television, a bottom sheet on a phone; a tap (select) picks, a tap outside
// or Back closes it without a choice.
FocusScope {
    id: picker

    property bool open: false
    property string title
    property var categories: []
    property string selectedId
    signal picked(string id)
    signal dismissed()

    readonly property bool bottomSheet: !UiEnvironment.desktopUi && !UiEnvironment.tvShell

    visible: open
    z: 50
    onOpenChanged: {
        if (!open) return
        rows.filterText = ""
        filter.input.text = ""
        list.currentIndex = Math.max(0, rows.selectedRow())
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
        list.forceActiveFocus()
    }

    IptvCategoryPickerRows {
        id: rows
        categories: picker.categories
        selectedId: picker.selectedId
    }

    function pick(row) {
        const entry = rows.entryAt(row)
        if (entry["id"] === undefined) return
        picker.picked(entry["id"])
    }

    Rectangle {
        anchors.fill: parent
        color: "#8a000000"
        MouseArea { anchors.fill: parent; onClicked: picker.dismissed() }
    }
    Rectangle {
        id: sheet
        objectName: "categoryPickerSheet"
        width: picker.bottomSheet ? parent.width : Math.min(parent.width - 48, 560)
        height: parent.height * 0.78
        x: (parent.width - width) / 2
        y: picker.bottomSheet ? parent.height - height : (parent.height - height) / 2
        radius: 16
        color: AppTheme.surface
        MouseArea { anchors.fill: parent }

        Rectangle {
            id: handle
            anchors { top: parent.top; topMargin: 10; horizontalCenter: parent.horizontalCenter }
            width: 40
            height: 4
            radius: 2
            color: AppTheme.outline
        }
        Item {
            id: header
            anchors { left: parent.left; right: parent.right; top: handle.bottom; topMargin: 12; leftMargin: 16; rightMargin: 16 }
            height: titleText.implicitHeight
            Text {
                id: titleText
                anchors { left: parent.left; right: countText.left; rightMargin: 8 }
                text: picker.title
                color: "#F4F5F7"
                font.family: AppTheme.titleLarge.family
                font.pixelSize: AppTheme.titleLarge.pixelSize
                font.weight: 700
                elide: Text.ElideRight
            }
            Text {
                id: countText
                objectName: "categoryPickerCount"
                anchors { right: parent.right; verticalCenter: titleText.verticalCenter }
                text: rows.matchCount
                color: "#9AA3B2"
                font: AppTheme.bodyMedium
            }
        }
        IptvSearchBar {
            id: filter
            objectName: "categoryPickerFilter"
            anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 12; leftMargin: 16; rightMargin: 16 }
            hint: L10n.languageCode, L10n.message("filterCategoriesHint")
            onEdited: (text) => rows.filterText = text
            KeyNavigation.down: list
        }
        Text {
            objectName: "categoryPickerEmpty"
            anchors.centerIn: list
            visible: rows.count === 0
            text: "No categories match"
            color: "#9AA3B2"
            font: AppTheme.bodyLarge
        }
        ListView {
            id: list
            objectName: "categoryPickerList"
            anchors { left: parent.left; right: parent.right; top: filter.bottom; topMargin: 8; bottom: parent.bottom; bottomMargin: 8 }
            clip: true
            model: rows.model
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            KeyNavigation.up: filter.input
            delegate: Rectangle {
                id: row
                required property int index
                required property string categoryId
                required property string title
                required property string subtitle
                required property bool selected
                objectName: "categoryPickerRow"
                readonly property string text: title
                width: list.width
                height: 56
                color: selected ? "#33E11D48"
                                : (ListView.isCurrentItem && list.activeFocus ? AppTheme.highSurface : "transparent")
                Column {
                    // The text takes the check's room when there is no check; a Text sized from its own
                    // implicit width would loop.
                    anchors { left: parent.left; leftMargin: 16; right: row.selected ? check.left : parent.right; rightMargin: row.selected ? 8 : 16; verticalCenter: parent.verticalCenter }
                    spacing: 2
                    Text {
                        width: parent.width
                        text: row.title
                        color: "#F4F5F7"
                        font.pixelSize: AppTheme.bodyLarge.pixelSize
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        text: row.subtitle
                        color: "#9AA3B2"
                        font.pixelSize: 12
                    }
                }
                Text {
                    id: check
                    objectName: "categoryPickerCheck"
                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    visible: row.selected
                    text: "\u2713"
                    color: "#E11D48"
                    font.pixelSize: 18
                    font.weight: Font.Bold
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: "#2A2F3A"
                    visible: row.index < list.count - 1
                }
                // On the television shell the row is a focus stop that select picks; the pointer's
                // area lies over it, so a mouse press stays the row's and never drags the list.
                TvFocusable {
                    anchors.fill: parent
                    enabled: UiEnvironment.tvShell
                    visible: enabled
                    radius: 8
                    selectAction: function() { picker.pick(row.index) }
                }
                MouseArea { anchors.fill: parent; onClicked: picker.pick(row.index) }
            }
            Keys.onReturnPressed: picker.pick(currentIndex)
            Keys.onEnterPressed: picker.pick(currentIndex)
        }
    }
    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            picker.dismissed()
            event.accepted = true
        }
    }
}
