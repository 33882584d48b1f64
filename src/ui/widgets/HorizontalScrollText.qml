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
    // Made only while the text scrolls: most lines fit, and a page holds many.
    readonly property Flickable flickable: scroller.scrolls ? scrolling.item as Flickable : null

    implicitWidth: Math.ceil(measure.advanceWidth)
    implicitHeight: line.implicitHeight

    TextMetrics {
        id: measure
        font: scroller.font
        text: scroller.text
    }
    Loader {
        id: scrolling
        anchors.fill: parent
        active: scroller.scrolls
        sourceComponent: Flickable {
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
