import QtQuick
import Zelv.Ui

// One line that scrolls sideways under the user's hand when it is wider than its room (by more
// than 0.5); otherwise plain text with an ellipsis.
Item {
    id: scroller
    property string text
    property font font: AppTheme.bodyLarge
    property color color: AppTheme.text
    // The line's own natural width (its elided layout keeps it): no second layout to measure.
    readonly property bool scrolls: line.implicitWidth > width + 0.5
    // Made only while the text scrolls: most lines fit, and a page holds many.
    readonly property Flickable flickable: scroller.scrolls ? scrolling.item as Flickable : null

    implicitWidth: Math.ceil(line.implicitWidth)
    implicitHeight: line.implicitHeight

    Loader {
        id: scrolling
        anchors.fill: parent
        active: scroller.scrolls
        sourceComponent: Flickable {
            contentWidth: Math.ceil(line.implicitWidth)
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
