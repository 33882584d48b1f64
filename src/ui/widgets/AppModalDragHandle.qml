import QtQuick
import Zelv.Ui

// The grab bar at the top of modal content; in the desktop interface (where modals are dialogs)
// only a gap of 8 when marginTop is above 0. Dragging it moves the sheet that holds it, even
// over content that scrolls.
Item {
    id: handle
    property real marginTop: 0
    property real marginBottom: 0
    property real barWidth: 36
    readonly property bool showsBar: host.dragHandleShowsBar

    AppModalHost { id: host }

    implicitWidth: barWidth
    implicitHeight: showsBar ? marginTop + 4 + marginBottom : (marginTop > 0 ? 8 : 0)

    // The modal host around the handle.
    function modalHost() {
        for (let p = handle.parent; p; p = p.parent) {
            if (p.appModalHost === true)
                return p
        }
        return null
    }

    MouseArea {
        id: grab
        objectName: "handleDragArea"
        enabled: handle.showsBar
        anchors.fill: parent
        preventStealing: true
        property var modal: null
        onPressed: (mouse) => {
            modal = handle.modalHost()
            if (modal)
                modal.dragPress(grab, mouse.y)
        }
        onPositionChanged: (mouse) => {
            if (modal)
                modal.dragMove(grab, mouse.y)
        }
        onReleased: {
            if (modal)
                modal.dragRelease()
            modal = null
        }
        onCanceled: {
            if (modal)
                modal.dragCancel()
            modal = null
        }
    }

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
