import QtQuick
import Zelv.Ui

// The colour picker of a source's form: the no-colour swatch and the ten palette colours in a
// wrapping row; the swatch of the current colour is framed in the accent. Choosing one reports
// the text to store ("" for no colour).
Flow {
    id: row

    // The source's current colour text ("" when it has none).
    property string colorText
    signal picked(string colorText)
    readonly property bool tv: UiEnvironment.tvShell

    spacing: 10
    readonly property var swatches: SourceColorSwatches.swatchesFor(colorText)

    Repeater {
        model: row.swatches
        delegate: Item {
            id: swatch
            required property int index
            required property var modelData
            objectName: "sourceColorSwatch"
            readonly property bool selected: modelData.selected
            readonly property string colorText: modelData.text
            width: dot.width + 8
            height: dot.height + 8
            activeFocusOnTab: !row.tv
            Keys.onPressed: (event) => {
                if (row.tv || !TvKeys.isSelect(event.key))
                    return
                row.picked(swatch.colorText)
                event.accepted = true
            }
            // On the television shell the swatch is a focus stop that select picks.
            TvFocusable {
                anchors.fill: parent
                enabled: row.tv
                radius: 8
                selectAction: function() { row.picked(swatch.colorText) }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: area.containsMouse || swatch.activeFocus ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
                    border.width: 2
                    border.color: swatch.selected ? "#E11D48" : (swatch.activeFocus ? AppTheme.text : "transparent")
                    SourceColorDot {
                        id: dot
                        anchors.centerIn: parent
                        diameter: 28
                        sourceColor: swatch.modelData.color
                    }
                }
            }
            MouseArea {
                id: area
                anchors.fill: parent
                enabled: !row.tv
                hoverEnabled: true
                onClicked: row.picked(swatch.colorText)
            }
        }
    }
}
