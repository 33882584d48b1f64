import QtQuick
import Zelv.Ui

// "/collections": a row per collection (poster or icon, name, count of titles); a row opens a
// sheet of its titles that still resolve, and a chosen title opens its page.
FocusScope {
    id: screen

    objectName: "CollectionsScreen"

    property LibraryProvider library: null
    readonly property alias state: collectionsState
    property int openCollection: -1
    property var openTitles: []

    CollectionsState {
        id: collectionsState
        library: screen.library
    }

    AppBackdrop {
        anchors.fill: parent
    }

    BrowsePageBar {
        id: bar
        width: parent.width
        backName: "collectionsBack"
        title: L10n.languageCode, L10n.message("collections")
    }

    ListView {
        id: list
        objectName: "collectionsList"
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: count > 0
        clip: true
        model: collectionsState.rows
        boundsBehavior: Flickable.StopAtBounds
        footer: MiniPlayerScrollClearance {}
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            objectName: "collectionRow"
            readonly property string text: modelData.name
            readonly property string subtitle: modelData.subtitle
            width: ListView.view.width
            height: 72
            Rectangle { anchors.fill: parent; color: rowMouse.containsMouse ? AppTheme.highSurface : "transparent" }
            Rectangle {
                id: poster
                x: 16
                width: 40
                height: 56
                radius: 6
                anchors.verticalCenter: parent.verticalCenter
                color: AppTheme.raisedSurface
                clip: true
                Text { anchors.centerIn: parent; visible: row.modelData.posterUrl === ""; text: "\u2750"; color: AppTheme.mutedText; font.pixelSize: 20 }
                ZelvArt { anchors.fill: parent; visible: row.modelData.posterUrl !== ""; url: row.modelData.posterUrl; decodeWidth: 96 }
            }
            Column {
                anchors { left: poster.right; leftMargin: 14; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                Text { width: parent.width; text: row.text; color: AppTheme.text; font: AppTheme.titleSmall; elide: Text.ElideRight }
                Text { width: parent.width; text: row.subtitle; color: AppTheme.mutedText; font: AppTheme.bodySmall; elide: Text.ElideRight }
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    screen.openTitles = collectionsState.titlesOf(row.index)
                    screen.openCollection = row.index
                }
            }
        }
    }

    Text {
        objectName: "collectionsEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: list.count === 0
        horizontalAlignment: Text.AlignHCenter
        text: L10n.languageCode, L10n.message("collectionsAppearHint")
        color: AppTheme.mutedText
        font: AppTheme.bodyMedium
        wrapMode: Text.WordWrap
    }

    // The collection's titles, sized to its content.
    Item {
        id: sheet
        anchors.fill: parent
        visible: screen.openCollection >= 0
        z: 50
        Rectangle { anchors.fill: parent; color: "#8a000000"; MouseArea { anchors.fill: parent; onClicked: screen.openCollection = -1 } }
        Rectangle {
            objectName: "collectionSheet"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 440)
            height: Math.min(parent.height - 96, sheetColumn.implicitHeight + 24)
            radius: 14
            color: AppTheme.surface
            clip: true
            Column {
                id: sheetColumn
                y: 12
                width: parent.width
                Repeater {
                    model: screen.openTitles
                    delegate: Item {
                        id: titleRow
                        required property var modelData
                        required property int index
                        objectName: "collectionTitle"
                        readonly property string text: modelData.title
                        width: sheetColumn.width
                        height: 48
                        Rectangle { anchors.fill: parent; color: titleMouse.containsMouse ? AppTheme.highSurface : "transparent" }
                        Text { x: 20; anchors.verticalCenter: parent.verticalCenter; width: parent.width - 40; text: titleRow.text; color: AppTheme.text; font: AppTheme.bodyLarge; elide: Text.ElideRight }
                        MouseArea {
                            id: titleMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: {
                                const collection = screen.openCollection
                                screen.openCollection = -1
                                collectionsState.openTitle(collection, titleRow.index)
                            }
                        }
                    }
                }
            }
        }
    }
}
