import QtQuick
import Zelv.Ui

// Limits a page's content to a readable width where the shell shows its side rail: at most
// maxWidth, centred at the top. Elsewhere the content fills the pane.
Item {
    id: pane

    property real maxWidth: 960
    default property alias content: inner.data
    readonly property bool useRail: !UiEnvironment.tvShell && UiEnvironment.layout === UiEnvironment.Desktop
    readonly property real contentWidth: inner.width

    Item {
        id: inner
        objectName: "desktopPaneContent"
        width: pane.useRail ? Math.min(pane.maxWidth, pane.width) : pane.width
        height: pane.height
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
