import QtQuick
import Zelv.Ui

// A compact glyph button (at least 36 px) with a tooltip text.
Item {
    id: button

    property string glyph
    property color glyphColor: AppTheme.text
    property string tip
    signal clicked()

    implicitWidth: 36
    implicitHeight: 36

    Text {
        anchors.centerIn: parent
        text: button.glyph
        color: button.glyphColor
        font.pixelSize: 20
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
