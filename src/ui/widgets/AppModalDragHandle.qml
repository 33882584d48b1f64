import QtQuick
import Zelv.Ui

// The grab bar at the top of modal content; in the desktop interface (where modals are dialogs)
// only a gap of 8 when marginTop is above 0.
Item {
    id: handle
    property real marginTop: 0
    property real marginBottom: 0
    property real barWidth: 36
    readonly property bool showsBar: host.dragHandleShowsBar

    AppModalHost { id: host }

    implicitWidth: barWidth
    implicitHeight: showsBar ? marginTop + 4 + marginBottom : (marginTop > 0 ? 8 : 0)

    Rectangle {
        visible: handle.showsBar
        y: handle.marginTop
        width: handle.barWidth
        height: 4
        radius: 99
        color: AppTheme.outline
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
