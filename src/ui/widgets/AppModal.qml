import QtQuick
import Zelv.Ui

// The host of modal content: a centred dialog in the desktop interface off the television
// shell, a bottom sheet otherwise; limits measured on the screen when it opens. Place one over
// the whole window (rootHost) and one over each area with its own page stack; views open
// content with AppModals.showAppModal(view, component, options), which picks the nearest host
// or, with useRootNavigator, the window's. open(component, options) shows the content, which
// closes itself with close(value); the caller hears it through options.onResult or closed(value).
// A dismissal answers undefined (the cautious answer).
Item {
    id: modal
    anchors.fill: parent
    visible: isOpen
    z: 900

    readonly property bool appModalHost: true
    // The window's top-level host (where useRootNavigator opens).
    property bool rootHost: false
    property bool isOpen: false
    property bool isDismissible: true
    property bool enableDrag: true
    property bool isScrollControlled: false
    property bool showDragHandle: false
    // The sheet's own limit (0.9 of the screen; 9/16 unless scroll-controlled).
    property real sheetHeightLimit: 0
    property int frame: AppModalHost.Dialog
    property real heightLimit: 0
    // The content's limits, for content that sizes itself.
    readonly property real contentMaxHeight: frame === AppModalHost.Dialog ? heightLimit
                                                                         : Math.max(0, sheetHeightLimit - sheetHandle.height)
    readonly property real contentMaxWidth: frame === AppModalHost.Dialog ? 560 : sheet.width
    readonly property Item contentItem: (frame === AppModalHost.Dialog ? dialogLoader.item : sheetLoader.item) as Item
    readonly property Item frameItem: frame === AppModalHost.Dialog ? dialog : sheet
    property Component content: null
    signal closed(var value)

    AppModalHost { id: host }

    // options.onResult(value) is called once, when this content closes (undefined when it was
    // dismissed or replaced by other content).
    property var resultCallback: null
    // Where the focus was when the content opened; it goes back there on closing.
    property Item opener: null
    // Where it goes instead when the opener is gone (a rebuilt row) or was never known; without
    // it the closed modal would keep the keys from every screen.
    property Item focusFallback: null

    function open(component, options) {
        const o = options || {}
        if (isOpen)
            close(undefined)
        resultCallback = typeof o.onResult === "function" ? o.onResult : null
        isDismissible = o.isDismissible !== undefined ? o.isDismissible : true
        enableDrag = o.enableDrag !== undefined ? o.enableDrag : true
        isScrollControlled = o.isScrollControlled === true
        showDragHandle = o.showDragHandle === true
        frame = host.frame
        heightLimit = host.heightLimit
        sheetHeightLimit = host.sheetHeightLimit(isScrollControlled)
        drag.cancel()
        content = component
        const holder = Window.activeFocusItem
        if (!isOpen || !opener)
            opener = holder && !modal.holds(holder) ? holder : null
        isOpen = true
        // Back reaches the modal first (content that takes focus sits inside it).
        forceActiveFocus()
        // The remote starts on the content: its stop marked autofocus, else its first. Content
        // that wants another stop takes it after this.
        if (UiEnvironment.tvShell && contentItem) {
            const stop = autofocusStop(contentItem) || FocusNavigator.firstStop(contentItem)
            if (stop)
                stop.forceActiveFocus()
        }
    }
    function autofocusStop(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (child.tvFocusStop === true && child.autofocus === true && child.enabled)
                return child
            const inner = autofocusStop(child)
            if (inner)
                return inner
        }
        return null
    }
    function holds(item) {
        for (let p = item; p; p = p.parent)
            if (p === modal)
                return true
        return false
    }
    function close(value) {
        if (!isOpen)
            return
        isOpen = false
        content = null
        // The focus returns to the opener unless something outside took it meanwhile.
        const back = opener && opener.visible ? opener : focusFallback
        opener = null
        const now = Window.activeFocusItem
        if (back && back.visible && (!now || holds(now) || now === Window.contentItem))
            back.forceActiveFocus()
        const callback = resultCallback
        resultCallback = null
        closed(value)
        if (callback)
            callback(value)
    }

    // Drags on the sheet, from its own area or from a drag handle in the content (which a
    // scrolling content would otherwise take).
    function dragPress(item, y) {
        if (isOpen && frame === AppModalHost.Sheet && enableDrag)
            drag.begin(item.mapToItem(modal, 0, y).y)
    }
    function dragMove(item, y) {
        if (drag.dragging)
            drag.move(item.mapToItem(modal, 0, y).y)
    }
    function dragRelease() {
        if (drag.dragging && drag.end(sheet.height))
            close(undefined)
    }
    function dragCancel() {
        drag.cancel()
    }

    // A closed modal may still hold the focus (nothing took it back): its Back then goes on up.
    Keys.onPressed: (event) => {
        if (modal.isOpen && TvKeys.isBack(event.key)) {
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
        // The content's own implicit size: the Loader's falls back to the size it gives its
        // item, which is this frame's, a binding loop.
        width: host.dialogWidthFor(dialogLoader.item ? (dialogLoader.item as Item).implicitWidth : 0)
        height: Math.min(dialogLoader.item ? (dialogLoader.item as Item).implicitHeight : 0, modal.heightLimit,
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
        height: Math.min(sheetHandle.height + (sheetLoader.item ? (sheetLoader.item as Item).implicitHeight : 0),
                         modal.sheetHeightLimit)
        anchors.bottom: parent.bottom
        // A drag moves the sheet down; letting go far or fast enough dismisses it.
        anchors.bottomMargin: -drag.offset
        anchors.horizontalCenter: parent.horizontalCenter
        clip: true
        // Top corners rounded 26, bottom square.
        Rectangle {
            width: parent.width
            height: parent.height + 26
            radius: 26
            color: AppTheme.surface
        }
        SheetDrag { id: drag }
        // Takes what the content leaves: taps stay inside, drags move the sheet.
        MouseArea {
            id: sheetArea
            objectName: "sheetDragArea"
            anchors.fill: parent
            preventStealing: true
            onPressed: (mouse) => modal.dragPress(sheetArea, mouse.y)
            onPositionChanged: (mouse) => modal.dragMove(sheetArea, mouse.y)
            onReleased: modal.dragRelease()
            onCanceled: drag.cancel()
        }
        // The frame's own handle, only when asked for (content may place its own instead).
        AppModalDragHandle {
            id: sheetHandle
            objectName: "sheetHandle"
            visible: modal.showDragHandle
            height: visible ? implicitHeight : 0
            marginTop: 22
            marginBottom: 22
            barWidth: 32
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Loader {
            id: sheetLoader
            y: sheetHandle.height
            width: parent.width
            height: parent.height - y
            sourceComponent: modal.isOpen && modal.frame === AppModalHost.Sheet ? modal.content : null
        }
    }
}
