import QtQuick
import Zelv.Ui

// The bar a detail page keeps pinned over its header: the back control always, and once the
// header has scrolled up under it a solid face with the page's title. Extra children (the
// page's own actions) sit at its end.
Item {
    id: bar

    // The page that scrolls under the bar.
    property Flickable flick: null
    property string title: ""
    // Run by the back control.
    property var backAction: null
    // The height of the page's header when expanded.
    property real expandedHeight: 240
    readonly property bool collapsed: flick !== null && flick.contentY >= expandedHeight - height
    readonly property Item backButton: back
    default property alias actions: trailing.data

    objectName: "detailPinnedBar"
    height: 56
    z: 5

    Rectangle {
        objectName: "detailPinnedBarFace"
        anchors.fill: parent
        color: AppTheme.background
        opacity: bar.collapsed ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    // Over the backdrop the back glyph needs a face of its own.
    Rectangle {
        anchors.fill: back
        radius: width / 2
        color: "#66000000"
        visible: !bar.collapsed
    }
    AppIconButton {
        id: back
        objectName: "detailBack"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        glyph: "←"
        tip: L10n.languageCode, L10n.message("back")
        onClicked: if (bar.backAction) bar.backAction.call(null)
    }

    Text {
        objectName: "detailPinnedBarTitle"
        anchors.left: back.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        color: AppTheme.text
        font: AppTheme.titleMedium
        elide: Text.ElideRight
        opacity: bar.collapsed ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
