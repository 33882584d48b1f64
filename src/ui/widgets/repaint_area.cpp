/*
 * Creates, resizes or drops one transparent rectangle node to match the item's size and the
 * renderer in use.
 */
#include "ui/widgets/repaint_area.h"

#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QSGRendererInterface>

namespace zelv {

RepaintArea::RepaintArea(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag the scene graph never asks the item for a node.
    setFlag(ItemHasContents);
}

QSGNode* RepaintArea::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGRectangleNode*>(old);
    const bool software =
        window() && window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (!software || width() <= 0 || height() <= 0) {
        // Returning null does not free the old node, so it is deleted here.
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createRectangleNode();
        // A transparent fill: the painter skips it, the renderer still counts its rectangle.
        node->setColor(Qt::transparent);
    }
    node->setRect(boundingRect());
    return node;
}

} // namespace zelv
