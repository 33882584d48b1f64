/*
 * Computes scroll offsets that bring an item into sight and writes them to the scroll views around
 * it. The public entry climbs the parent chain; for each scroll view it finds the axis, widens the
 * item's rectangle by the peek if that axis is horizontal, and limits the result to the range the
 * view can scroll. Scroll views are reached through class and property names, so ListView,
 * GridView and plain Flickable share one path.
 */
#include "ui/widgets/tv/tv_focus_scroll.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace zelv {

namespace {
RevealPolicy swapped(RevealPolicy policy) {
    switch (policy) {
    case RevealPolicy::KeepVisibleAtEnd:
        return RevealPolicy::KeepVisibleAtStart;
    case RevealPolicy::KeepVisibleAtStart:
        return RevealPolicy::KeepVisibleAtEnd;
    case RevealPolicy::Explicit:
        break;
    }
    return policy;
}

bool isFlickable(QQuickItem* item) {
    // ListView and GridView derive from QQuickFlickable, so this test covers them too.
    return item->inherits("QQuickFlickable");
}

// Item views state their direction themselves. A plain Flickable counts as horizontal only when
// its content is wider than the view and no higher: 3000 × 200 content in a 1000 × 300 view is
// horizontal, 3000 × 400 is vertical.
bool isHorizontal(QQuickItem* flick) {
    const QVariant orientation = flick->property("orientation"); // ListView
    if (orientation.isValid() && flick->inherits("QQuickListView"))
        return orientation.toInt() == Qt::Horizontal;
    const QVariant flow = flick->property("flow"); // GridView: TopToBottom flows sideways
    if (flow.isValid() && flick->inherits("QQuickGridView")) return flow.toInt() == 1;
    const double cw = flick->property("contentWidth").toDouble();
    const double ch = flick->property("contentHeight").toDouble();
    return cw > flick->width() && ch <= flick->height();
}

void revealIn(QQuickItem* flick, QQuickItem* target, RevealPolicy policy, double alignment) {
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    if (!content) return;
    // Content coordinates do not depend on the present scroll position, so the result can be
    // compared directly with contentX or contentY.
    const QRectF r = content->mapRectFromItem(target, QRectF(0, 0, target->width(), target->height()));
    const bool horizontal = isHorizontal(flick);
    const char* offsetName = horizontal ? "contentX" : "contentY";
    const double viewport = horizontal ? flick->width() : flick->height();
    // An item view's content need not begin at 0, so the valid offsets start at the origin.
    const double origin = flick->property(horizontal ? "originX" : "originY").toDouble();
    const double extent = flick->property(horizontal ? "contentWidth" : "contentHeight").toDouble();
    const double current = flick->property(offsetName).toDouble();
    // With origin 0, an extent of 3000 and a viewport of 1000 the last offset is 2000. Content
    // shorter than the viewport leaves the origin as the only offset.
    const double maxOffset = std::max(origin, origin + extent - viewport);
    double start = horizontal ? r.left() : r.top();
    double end = horizontal ? r.right() : r.bottom();
    const AxisDirection axis = horizontal ? AxisDirection::Right : AxisDirection::Down;
    if (horizontal) {
        const QRectF peeked = tvPeekRevealRect(r, policy, axis, alignment, tvPeekFor(r.width(), viewport));
        start = peeked.left();
        end = peeked.right();
    }
    const double target_ =
        tvRevealOffset(start, end, viewport, current, origin, maxOffset, policy, axis, alignment);
    if (target_ != current) flick->setProperty(offsetName, target_);
}
} // namespace

double tvPeekFor(double objectExtent, double viewportExtent) {
    // In a row 1000 wide, an item of 200 gives a peek of 210, while one of 400 would give 410 and
    // is held at 350.
    if (objectExtent <= 0 || viewportExtent <= 0) return 0;
    return std::min(objectExtent + 10, 0.35 * viewportExtent);
}

QRectF tvPeekRevealRect(const QRectF& rect, RevealPolicy policy, AxisDirection direction, double alignment,
                        double peek) {
    if (peek <= 0) return rect;
    const bool reversed = isReversed(direction);
    if (reversed) policy = swapped(policy);
    const bool after =
        policy == RevealPolicy::KeepVisibleAtEnd || (policy == RevealPolicy::Explicit && alignment >= 0.5);
    QRectF out = rect;
    if (after == reversed)
        out.setLeft(rect.left() - peek);
    else
        out.setRight(rect.right() + peek);
    return out;
}

double tvRevealOffset(double start, double end, double viewportExtent, double current, double minOffset,
                      double maxOffset, RevealPolicy policy, AxisDirection direction, double alignment) {
    if (isReversed(direction)) policy = swapped(policy);
    const double atStart = start;
    // The offset at which the item's end meets the viewport's end. An item at 900 to 1100, widened
    // by 210 to 1310, in a viewport of 1000 gives 310; from offset 0 the row scrolls to 310, from
    // 400 it stays.
    const double atEnd = end - viewportExtent;
    double target = current;
    switch (policy) {
    case RevealPolicy::KeepVisibleAtStart:
        target = std::min(atStart, current);
        break;
    case RevealPolicy::KeepVisibleAtEnd:
        target = std::max(atEnd, current);
        break;
    case RevealPolicy::Explicit:
        // Alignment 0 puts the item at the viewport's start, 1 at its end and 0.5 in the middle:
        // 900 to 1100 in a viewport of 1000 gives 900 - 0.5 × 800 = 500.
        target = start - alignment * (viewportExtent - (end - start));
        break;
    }
    // The inner max keeps the bounds in order, which std::clamp requires.
    return std::clamp(target, minOffset, std::max(minOffset, maxOffset));
}

void tvEnsureVisibleWithPeek(QQuickItem* item, RevealPolicy policy, double alignment) {
    QQuickItem* target = item;
    // A null item ends the loop before it starts.
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (!isFlickable(p)) continue;
        revealIn(p, target, policy, alignment);
        target = p; // the next scroll view out reveals this one
    }
}

void tvRevealScrollTop(QQuickItem* flickable) {
    if (!flickable || !isFlickable(flickable)) return;
    // The top is originY rather than 0, and it is read anew on each jump because it can shift as
    // delegates are laid out.
    auto jump = [](QQuickItem* f) { f->setProperty("contentY", f->property("originY")); };
    jump(flickable);
    QQuickWindow* window = flickable->window();
    if (!window) return;
    QPointer<QQuickItem> guard(flickable);
    // The callback outlives this function, so the frame count and its own connection are shared
    // pointers it holds copies of. The first frame takes the count from 2 to 1 and asks for
    // another; the second takes it to 0 and disconnects.
    auto frames = std::make_shared<int>(2);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::afterAnimating, flickable, [=] {
        if (!guard) {
            QObject::disconnect(*connection);
            return;
        }
        jump(guard);
        if (--*frames == 0)
            QObject::disconnect(*connection);
        else
            guard->window()->update();
    });
    window->update();
}

} // namespace zelv
