import QtQuick
import Zelv.Ui

// One choice sheet of the settings pages: a title and rows ({title, subtitle, value, ticked},
// or {caption: true, title}); the current row carries a tick, a tap closes the sheet with that
// row's value. Made inside an app modal host.
Flickable {
    id: sheet

    property string title
    property var rows: []

    objectName: "settingsChoiceSheet"
    implicitWidth: 420
    implicitHeight: Math.min(column.implicitHeight, 560)
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    function closeWith(value) {
        for (let p = sheet.parent; p; p = p.parent) {
            if (p.appModalHost === true) {
                p.close(value)
                return
            }
        }
    }

    Column {
        id: column
        width: sheet.width
        bottomPadding: 8

        Text {
            x: 20
            width: parent.width - 40
            topPadding: 16
            bottomPadding: 8
            text: sheet.title
            color: AppTheme.text
            font.pixelSize: 16
            font.bold: true
        }
        Repeater {
            model: sheet.rows
            delegate: Item {
                id: choice
                required property var modelData
                required property int index
                readonly property bool caption: modelData.caption === true
                objectName: caption ? "" : "choice_" + modelData.value
                width: column.width
                height: caption ? captionText.implicitHeight + 16 : Math.max(48, texts.implicitHeight + 16)
                Text {
                    id: captionText
                    visible: choice.caption
                    x: 20
                    y: 12
                    text: choice.modelData.title
                    color: AppTheme.mutedText
                    font: AppTheme.bodySmall
                }
                Rectangle {
                    anchors.fill: parent
                    visible: !choice.caption && mouse.containsMouse
                    color: AppTheme.raisedSurface
                }
                TvFocusable {
                    anchors.fill: parent
                    visible: UiEnvironment.tvShell && !choice.caption
                    enabled: UiEnvironment.tvShell && !choice.caption
                    autofocus: choice.modelData.ticked === true
                    selectAction: function() { sheet.closeWith(choice.modelData.value) }
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    enabled: !UiEnvironment.tvShell && !choice.caption
                    hoverEnabled: true
                    onClicked: sheet.closeWith(choice.modelData.value)
                }
                Column {
                    id: texts
                    visible: !choice.caption
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.right: tick.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: choice.modelData.title
                        color: AppTheme.text
                        font: AppTheme.bodyLarge
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        visible: (choice.modelData.subtitle || "") !== ""
                        text: choice.modelData.subtitle || ""
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                        wrapMode: Text.Wrap
                    }
                }
                Text {
                    id: tick
                    objectName: choice.modelData.ticked === true ? "choiceTick" : ""
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !choice.caption && choice.modelData.ticked === true
                    text: "✓"
                    color: AppTheme.accent
                    font.pixelSize: 18
                }
            }
        }
    }
}
