import QtQuick
import Zelv.Ui

// The actions of one live category over the Categories page or the overlay's sections: open
// it, pin or unpin it, and, with a parental lock, hide or show it. Every row closes the sheet
// first. A click outside or Back closes it. liveState gives categoryActions(id), openCategory,
// toggleFavoriteCategory and toggleHiddenCategory.
FocusScope {
    id: sheet

    required property var liveState
    // Whatever changes with a pin or a hide, so the facts are read again.
    property var refreshKey: liveState.categories
    // The category the sheet is open for; "" while closed.
    property string categoryId: ""
    // Read again whenever the tab's view changes (a pin, a hide, a reload).
    readonly property var facts: {
        void sheet.refreshKey
        return sheet.categoryId !== "" ? sheet.liveState.categoryActions(sheet.categoryId) : ({})
    }
    readonly property bool open: categoryId !== "" && facts.id !== undefined
    readonly property var rows: {
        if (!open)
            return []
        var out = [{ action: "open", glyph: "\u25B6", title: L10n.message("openCategory"), subtitle: "" },
                   { action: "pin", glyph: facts.pinned ? "\u2605" : "\u2606",
                     title: L10n.message(facts.pinned ? "unpinCategory" : "pinCategory"),
                     subtitle: L10n.message("pinCategoryHelp") }]
        if (facts.canHide)
            out.push({ action: "hide", glyph: facts.hidden ? "\u25C9" : "\u25CE",
                       title: L10n.message(facts.hidden ? "showCategory" : "hideCategory"),
                       subtitle: facts.hideHelp })
        return out
    }

    function close() { categoryId = "" }
    function run(action) {
        const id = categoryId
        close()
        if (action === "open")
            liveState.openCategory(id)
        else if (action === "pin")
            liveState.toggleFavoriteCategory(id)
        else if (action === "hide")
            liveState.toggleHiddenCategory(id)
    }

    objectName: "tvCategoryActions"
    visible: open
    z: 50
    onOpenChanged: if (open) actionList.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: "#8a000000"
        MouseArea { anchors.fill: parent; onClicked: sheet.close() }
    }
    Rectangle {
        id: box
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        height: column.implicitHeight + 24
        radius: 12
        color: AppTheme.surface
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 4
            Row {
                spacing: 8
                bottomPadding: 6
                Text { text: "\u25A4"; color: AppTheme.accent; font.pixelSize: 16 }
                Text {
                    objectName: "tvCategoryActionsTitle"
                    width: column.width - 32
                    text: sheet.open ? sheet.facts.title : ""
                    color: AppTheme.text
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
            }
            ListView {
                id: actionList
                width: parent.width
                height: contentHeight
                interactive: false
                model: sheet.rows
                keyNavigationEnabled: true
                delegate: Rectangle {
                    id: entry
                    required property int index
                    required property var modelData
                    objectName: "tvCategoryAction"
                    property string action: entry.modelData.action
                    property string text: entry.modelData.title
                    width: actionList.width
                    height: entry.modelData.subtitle !== "" ? 52 : 40
                    radius: 6
                    color: entry.ListView.isCurrentItem && actionList.activeFocus ? AppTheme.highSurface : "transparent"
                    Text {
                        id: glyph
                        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        text: entry.modelData.glyph
                        color: entry.modelData.action === "pin" && sheet.facts.pinned ? AppTheme.accent : AppTheme.mutedText
                        font.pixelSize: 16
                    }
                    Column {
                        anchors { left: glyph.right; leftMargin: 12; right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                        Text { text: entry.modelData.title; color: AppTheme.text; font.pixelSize: 14 }
                        Text {
                            objectName: "tvCategoryActionHelp"
                            visible: text !== ""
                            width: parent.width
                            text: entry.modelData.subtitle
                            color: AppTheme.mutedText
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                    }
                    MouseArea { anchors.fill: parent; onClicked: sheet.run(entry.modelData.action) }
                }
                Keys.onReturnPressed: sheet.run(sheet.rows[actionList.currentIndex].action)
                Keys.onEnterPressed: sheet.run(sheet.rows[actionList.currentIndex].action)
            }
        }
    }
    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            sheet.close()
            event.accepted = true
        }
    }
}
