import QtQuick
import Zelv.Ui

// The guide list's filters over the page: "Catchup only" and the one category whose channels
// are listed (its Clear, and the picker behind the row). Every change applies at once; Back or a
// click outside closes the sheet and keeps the filters.
FocusScope {
    id: sheet

    required property TvScreenState liveState
    property bool open: false
    signal pickCategory()
    signal dismissed()

    objectName: "tvGuideFilters"
    visible: open
    z: 50
    onOpenChanged: if (open) catchupOnly.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: "#8a000000"
        MouseArea { anchors.fill: parent; onClicked: sheet.dismissed() }
    }
    Rectangle {
        id: surface
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 460)
        height: column.implicitHeight + 24
        radius: 12
        color: AppTheme.surface
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 4
            AppModalDragHandle {}
            Text {
                text: L10n.languageCode, L10n.message("epgFilters")
                color: AppTheme.text
                font.pixelSize: 16
                font.weight: Font.Bold
                bottomPadding: 6
            }
            SettingsSwitchListTile {
                id: catchupOnly
                objectName: "tvGuideCatchupOnly"
                width: parent.width
                title: L10n.languageCode, L10n.message("catchupOnly")
                value: sheet.liveState.guideCatchupOnly
                changeCallback: function(v) { sheet.liveState.setGuideCatchupOnly(v) }
            }
            Item {
                id: categoryRow
                objectName: "tvGuideCategoryRow"
                width: parent.width
                height: 48
                Text {
                    id: categoryIcon
                    anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                    text: "\u25A4"
                    color: AppTheme.mutedText
                    font.pixelSize: 18
                }
                Text {
                    objectName: "tvGuideCategoryLabel"
                    anchors { left: categoryIcon.right; leftMargin: 12; right: clear.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: sheet.liveState.guideCategoryLabel
                    color: AppTheme.text
                    font.pixelSize: 14
                    elide: Text.ElideRight
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !UiEnvironment.tvShell
                    onClicked: sheet.pickCategory()
                }
                TvFocusable {
                    anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: clear.visible ? clear.left : chevron.left }
                    enabled: UiEnvironment.tvShell
                    visible: enabled
                    radius: 8
                    selectAction: function() { sheet.pickCategory() }
                }
                TvHeaderChip {
                    id: clear
                    objectName: "tvGuideCategoryClear"
                    anchors { right: chevron.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                    visible: sheet.liveState.guideCategoryFilterId !== ""
                    text: L10n.languageCode, L10n.message("clear")
                    onClicked: sheet.liveState.setGuideCategoryFilter("")
                }
                Text {
                    id: chevron
                    anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                    text: "\u203A"
                    color: AppTheme.mutedText
                    font.pixelSize: 18
                }
            }
        }
    }
    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            sheet.dismissed()
            event.accepted = true
        }
    }
}
