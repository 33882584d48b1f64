import QtQuick
import Zelv.Ui

// The host of modal content: a centred dialog in the desktop interface off the television
// shell, a bottom sheet otherwise; limits measured on the screen when it opens. Place one over
// the whole window; open(component, options) shows the content, which closes itself with
// close(value). A dismissal answers undefined (the cautious answer).
Item {
    id: modal
    anchors.fill: parent
    visible: isOpen
    z: 900

    property bool isOpen: false
    property bool isDismissible: true
    property bool enableDrag: true
    property int frame: AppModalHost.Dialog
    property real heightLimit: 0
    // The content's limits, for content that sizes itself.
    readonly property real contentMaxHeight: heightLimit
    readonly property real contentMaxWidth: frame === AppModalHost.Dialog ? 560 : sheet.width
    readonly property Item contentItem: frame === AppModalHost.Dialog ? dialogLoader.item : sheetLoader.item
    readonly property Item frameItem: frame === AppModalHost.Dialog ? dialog : sheet
    property Component content: null
    signal closed(var value)

    AppModalHost { id: host }

    function open(component, options) {
        const o = options || {}
        isDismissible = o.isDismissible !== undefined ? o.isDismissible : true
        enableDrag = o.enableDrag !== undefined ? o.enableDrag : true
        frame = host.frame
        heightLimit = host.heightLimit
        content = component
        isOpen = true
        // Back reaches the modal first (content that takes focus sits inside it).
        forceActiveFocus()
    }
    function close(value) {
        if (!isOpen)
            return
        isOpen = false
        content = null
        closed(value)
    }

    Keys.onPressed: (event) => {
        if (TvKeys.isBack(event.key)) {
            close(undefined)
            event.accepted = true
        }
    }

    // The barrier.
    Rectangle {
        anchors.fill: parent
        color: "#8a000000"
        MouseArea {
            anchors.fill: parent
            onClicked: if (modal.isDismissible) modal.close(undefined)
        }
    }

    Rectangle {
        id: dialog
        visible: modal.frame === AppModalHost.Dialog
        color: AppTheme.surface
        radius: 18
        clip: true
        width: host.dialogWidthFor(dialogLoader.item ? dialogLoader.item.implicitWidth : 0)
        height: Math.min(dialogLoader.item ? dialogLoader.item.implicitHeight : 0, modal.heightLimit,
                         Math.max(0, modal.height - 48))
        anchors.centerIn: parent
        MouseArea { anchors.fill: parent } // taps inside stay inside
        Loader {
            id: dialogLoader
            width: parent.width
            height: parent.height
            sourceComponent: modal.isOpen && modal.frame === AppModalHost.Dialog ? modal.content : null
        }
    }

    Item {
        id: sheet
        visible: modal.frame === AppModalHost.Sheet
        width: Math.min(host.sheetWidth, modal.width)
        height: Math.min(sheetLoader.item ? sheetLoader.item.implicitHeight : 0, modal.heightLimit)
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        clip: true
        // Top corners rounded 26, bottom square.
        Rectangle {
            width: parent.width
            height: parent.height + 26
            radius: 26
            color: AppTheme.surface
        }
        MouseArea { anchors.fill: parent }
        Loader {
            id: sheetLoader
            width: parent.width
            height: parent.height
            sourceComponent: modal.isOpen && modal.frame === AppModalHost.Sheet ? modal.content : null
        }
    }
}
