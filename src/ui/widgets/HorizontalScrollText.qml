import QtQuick
import Zelv.Ui

// One line that scrolls sideways under the user's hand when it is wider than its room (by more
// than 0.5); otherwise plain text with an ellipsis.
Item {
    id: scroller
    property string text
    property font font: AppTheme.bodyLarge
    property color color: AppTheme.text
    readonly property bool scrolls: measure.advanceWidth > width + 0.5
    readonly property alias flickable: flick

    implicitWidth: Math.ceil(measure.advanceWidth)
    implicitHeight: line.implicitHeight

    TextMetrics {
        id: measure
        font: scroller.font
        text: scroller.text
    }
    Flickable {
        id: flick
        visible: scroller.scrolls
        anchors.fill: parent
        contentWidth: Math.ceil(measure.advanceWidth)
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        Text {
            text: scroller.text
            font: scroller.font
            color: scroller.color
        }
    }
    Text {
        id: line
        visible: !scroller.scrolls
        width: scroller.width
        text: scroller.text
        font: scroller.font
        color: scroller.color
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
