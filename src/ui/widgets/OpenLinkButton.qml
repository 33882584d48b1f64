import QtQuick
import Zelv.Ui

// An outlined button that opens a web page in the browser. Only http and https addresses are
// opened: the button never hands a file or a custom scheme to the system.
AppActionButton {
    id: link

    property string url

    readonly property bool webAddress: /^https?:\/\/[^\s]+$/i.test(link.url)

    variant: "outlined"
    icon: "↗"
    action: webAddress ? function() { Qt.openUrlExternally(link.url) } : null
}
