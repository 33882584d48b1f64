import QtQuick
import Zelv.Ui

// A box shadow behind a box of the same size as this item's parent (or of `box`).
BoxShadowPainter {
    id: shadow
    property Item box: parent
    property real offsetX: 0
    property real offsetY: 0
    x: (box === parent ? 0 : box.x) + offsetX - extent
    y: (box === parent ? 0 : box.y) + offsetY - extent
    width: Math.max(0, box.width + 2 * extent)
    height: Math.max(0, box.height + 2 * extent)
    z: -1
}
