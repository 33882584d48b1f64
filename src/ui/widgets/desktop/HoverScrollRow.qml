import QtQuick
import Zelv.Ui

// A horizontal shelf of cards on the desktop: a horizontal wheel, or a vertical one with Shift,
// scrolls it (a plain vertical wheel, or a shelf already at that end, leaves the event to the
// page), and while the pointer is over it a round chevron at each end that can still scroll
// pages it by 0.8 of its visible width. On the television it adds nothing. The shelf is the
// row's content; `scrollList` names its list.
Item {
    id: row

    property Flickable scrollList
    property real pageFraction: 0.8
    default property alias content: holder.data

    readonly property bool desktop: !UiEnvironment.tvShell
    readonly property bool hovered: desktop && hover.hovered
    // How far the shelf is from its start, and how far it can go (margins included).
    readonly property real offset: scrollList ? scrollList.contentX - scrollList.originX + scrollList.leftMargin : 0
    readonly property real maxExtent: scrollList ? Math.max(0, scrollList.contentWidth + scrollList.leftMargin + scrollList.rightMargin - scrollList.width) : 0
    // 1: the back chevron shows, 2: the forward one (3: both).
    readonly property int chevronMask: HoverScrollRules.chevronMask(hovered, offset, maxExtent)

    function page(direction) {
        if (!scrollList) return
        const target = HoverScrollRules.pageTarget(offset, scrollList.width, maxExtent, direction)
        paging.stop()
        paging.from = scrollList.contentX
        paging.to = target + scrollList.originX - scrollList.leftMargin
        paging.start()
    }

    implicitHeight: holder.childrenRect.height

    // The page the row sits in takes a vertical wheel the shelf leaves: a notch (120) is 100 px,
    // within the page's ends. False without a page that can move.
    function scrollPage(angleY) {
        if (angleY === 0) return false
        for (let p = row.parent; p; p = p.parent) {
            if (!(p instanceof Flickable) || !p.interactive || p.contentHeight <= p.height) continue
            const top = p.originY - p.topMargin
            const bottom = p.originY + p.contentHeight + p.bottomMargin - p.height
            const next = Math.max(top, Math.min(bottom, p.contentY - angleY / 120 * 100))
            if (next === p.contentY) return false
            p.contentY = next
            return true
        }
        return false
    }

    NumberAnimation {
        id: paging
        target: row.scrollList
        property: "contentX"
        duration: 240
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.22, 1.0, 0.36, 1.0, 1.0, 1.0]
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHandler {
        id: hover
        enabled: row.desktop
    }

    // Takes only the wheel: presses are refused, so they, the drags and hover reach the cards
    // and the shelf below. (An area without buttons is not offered the wheel.)
    MouseArea {
        objectName: "hoverScrollWheel"
        anchors.fill: parent
        enabled: row.desktop
        onPressed: (mouse) => mouse.accepted = false
        onWheel: (wheel) => {
            // A touchpad's own gestures are the list's.
            if (!row.scrollList || (wheel.pixelDelta.x !== 0 || wheel.pixelDelta.y !== 0)) {
                wheel.accepted = false
                return
            }
            const shift = (wheel.modifiers & Qt.ShiftModifier) !== 0
            const target = HoverScrollRules.wheelTarget(-wheel.angleDelta.x, -wheel.angleDelta.y, shift,
                                                        row.offset, row.maxExtent)
            if (target < 0) {
                wheel.accepted = HoverScrollRules.passWheelOn(row, Qt.point(wheel.x, wheel.y), wheel.angleDelta,
                                                              wheel.modifiers) || row.scrollPage(wheel.angleDelta.y)
                return
            }
            paging.stop()
            row.scrollList.contentX = target + row.scrollList.originX - row.scrollList.leftMargin
            wheel.accepted = true
        }
    }

    component Chevron: Rectangle {
        id: chevron
        property string glyph
        property string tip
        signal tapped()
        width: 38
        height: 38
        radius: 19
        color: "#9E000000"
        border.width: 1
        border.color: "#2A2F3A"
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.Button
        Accessible.name: tip
        Text {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -2
            text: chevron.glyph
            color: "#F4F5F7"
            font.pixelSize: 26
        }
        ToolTipText { text: chevron.tip; shown: chevronMouse.containsMouse }
        MouseArea {
            id: chevronMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: chevron.tapped()
        }
    }

    // Made only while the pointer is over the shelf: a page holds many shelves.
    Loader {
        anchors.fill: parent
        active: row.hovered
        sourceComponent: Item {
            Chevron {
                objectName: "shelfChevronBack"
                x: 2
                visible: (row.chevronMask & 1) !== 0
                glyph: "\u2039"
                tip: HoverScrollRules.pageTooltip(-1, L10n.languageCode)
                onTapped: row.page(-1)
            }
            Chevron {
                objectName: "shelfChevronForward"
                x: parent.width - width - 2
                visible: (row.chevronMask & 2) !== 0
                glyph: "\u203A"
                tip: HoverScrollRules.pageTooltip(1, L10n.languageCode)
                onTapped: row.page(1)
            }
        }
    }
}
