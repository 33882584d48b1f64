import QtQuick
import Zelv.Ui

// A sheet of choices (the detail pages' sheets, the download edition picker): an optional
// heading, then one row per choice with its subtitle and check mark; a row pressed or selected
// by remote is reported by its index.
Column {
    id: sheet
    objectName: "detailSheet"
    width: 420
    bottomPadding: 8

    property string heading: ""
    // [{title, subtitle, checked, enabled, posterUrl}]; rows with a posterUrl key lead with the
    // poster, or a film icon when it is empty.
    property var rows: []
    signal chosen(int row)

    AppModalDragHandle {
        anchors.horizontalCenter: parent.horizontalCenter
        marginTop: 10
        marginBottom: 6
    }

    Text {
        objectName: "detailSheetHeading"
        x: 20
        width: sheet.width - 40
        visible: sheet.heading.length > 0
        text: sheet.heading
        color: AppTheme.text
        font: AppTheme.titleMedium
        topPadding: 8
        bottomPadding: 8
        elide: Text.ElideRight
    }

    Repeater {
        model: sheet.rows

        delegate: TvFocusable {
            id: sheetRow

            required property var modelData
            required property int index
            objectName: "detailSheetRow"
            property string text: modelData.title
            width: sheet.width
            height: Math.max(rowText.implicitHeight, withPoster ? 60 : 0) + 24
            radius: 10
            enabled: sheetRow.modelData.enabled !== false
            autofocus: sheetRow.index === 0
            selectAction: () => sheet.chosen(sheetRow.index)

            readonly property bool withPoster: sheetRow.modelData.posterUrl !== undefined

            Rectangle {
                id: rowPoster
                objectName: "detailSheetPoster"
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: sheetRow.withPoster
                width: 40
                height: 60
                radius: 4
                color: AppTheme.raisedSurface
                clip: true

                Text {
                    anchors.centerIn: parent
                    visible: !rowArt.pictureShown
                    text: "🎬"
                    font.pixelSize: 18
                }

                ZelvArt {
                    id: rowArt
                    anchors.fill: parent
                    url: sheetRow.withPoster ? sheetRow.modelData.posterUrl : ""
                    decodeWidth: 96
                }
            }

            Column {
                id: rowText
                x: sheetRow.withPoster ? rowPoster.x + rowPoster.width + 12 : 20
                width: parent.width - x - 52
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    width: parent.width
                    text: sheetRow.modelData.title
                    color: sheetRow.enabled ? AppTheme.text : AppTheme.faintText
                    font: AppTheme.bodyLarge
                    elide: Text.ElideRight
                }

                Text {
                    width: parent.width
                    visible: text.length > 0
                    text: sheetRow.modelData.subtitle || ""
                    color: AppTheme.mutedText
                    font: AppTheme.bodySmall
                    elide: Text.ElideRight
                }
            }

            Text {
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: sheetRow.modelData.checked === true
                text: "✔"
                color: AppTheme.accentLight
                font: AppTheme.titleSmall
            }

            MouseArea {
                anchors.fill: parent
                enabled: sheetRow.enabled
                onClicked: sheet.chosen(sheetRow.index)
            }
        }
    }
}
