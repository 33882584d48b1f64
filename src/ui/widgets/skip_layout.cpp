/*
 * Stretches each child over the whole item and takes its own implicit size from the first child.
 * While skip is set both steps return at once, so the children and the implicit size stay as they
 * were, and clearing it runs both to catch up.
 */
#include "ui/widgets/skip_layout.h"

namespace zelv {

SkipLayout::SkipLayout(QQuickItem* parent) : QQuickItem(parent) {}

void SkipLayout::setSkip(bool skip) {
    if (m_skip == skip) return;
    m_skip = skip;
    // Hidden: not painted, not hit, out of the accessibility tree's visible part, no focus.
    setVisible(!skip);
    if (!skip) {
        // The flag is already cleared here; with it still set both calls would do nothing.
        layoutChildren();
        followImplicitSize();
    }
    Q_EMIT skipChanged();
}

void SkipLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move needs no layout, as child positions are relative to this item.
    if (newGeometry.size() != oldGeometry.size()) layoutChildren();
}

void SkipLayout::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange && value.item) {
        connect(value.item, &QQuickItem::implicitWidthChanged, this, &SkipLayout::followImplicitSize);
        connect(value.item, &QQuickItem::implicitHeightChanged, this, &SkipLayout::followImplicitSize);
        layoutChildren();
        followImplicitSize();
    } else if (change == ItemChildRemovedChange && value.item) {
        // A child that has moved elsewhere must no longer drive this item's implicit size.
        disconnect(value.item, nullptr, this, nullptr);
    }
}

void SkipLayout::componentComplete() {
    QQuickItem::componentComplete();
    layoutChildren();
    followImplicitSize();
}

void SkipLayout::layoutChildren() {
    if (m_skip) return;
    for (QQuickItem* child : childItems()) {
        child->setPosition({0, 0});
        child->setSize(size());
    }
}

void SkipLayout::followImplicitSize() {
    if (m_skip) return;
    const QList<QQuickItem*> children = childItems();
    // With no children left, the last implicit size is kept.
    if (children.isEmpty()) return;
    setImplicitSize(children.first()->implicitWidth(), children.first()->implicitHeight());
}

} // namespace zelv
