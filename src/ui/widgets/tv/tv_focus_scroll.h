#pragma once

// Bringing a focused element into sight. In a horizontal row the row scrolls one element
// further than the element itself (its width plus 10, at most 35 % of the row), so the next
// neighbour on the side of the move shows too; vertical lists reveal just the element.

#include <QObject>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelv {

enum class RevealPolicy { Explicit, KeepVisibleAtEnd, KeepVisibleAtStart };
enum class AxisDirection { Up, Right, Down, Left };

inline bool isReversed(AxisDirection d) {
    return d == AxisDirection::Left || d == AxisDirection::Up;
}

// min(extent + 10, 0.35 × viewport) when both are above 0, else 0.
double tvPeekFor(double objectExtent, double viewportExtent);
// The rectangle widened by the peek on the side the reveal moves towards.
QRectF tvPeekRevealRect(const QRectF& rect, RevealPolicy policy, AxisDirection direction, double alignment,
                        double peek);

// The scroll offset that reveals [start, end) (along the axis, in content coordinates) in a
// viewport of the given extent; clamped to [minOffset, maxOffset]. Keep-visible-at-end only
// scrolls on, keep-visible-at-start only back. On a reversed axis the two swap.
double tvRevealOffset(double start, double end, double viewportExtent, double current, double minOffset,
                      double maxOffset, RevealPolicy policy, AxisDirection direction, double alignment = 1.0);

// Reveals the item in every Flickable that encloses it, innermost first; horizontal ones with
// the peek. Jumps (no animation).
void tvEnsureVisibleWithPeek(QQuickItem* item, RevealPolicy policy, double alignment = 1.0);

// Puts a Flickable back at its top now and again after each of the next two frames (delegates
// laid out meanwhile can move the top).
void tvRevealScrollTop(QQuickItem* flickable);

class FocusScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static FocusScroll* create(QQmlEngine*, QJSEngine*) { return new FocusScroll(); }
    // policy: 0 explicit, 1 keep visible at end, 2 keep visible at start.
    Q_INVOKABLE void ensureVisible(QQuickItem* item, int policy = 1, double alignment = 1.0) {
        tvEnsureVisibleWithPeek(item, RevealPolicy(policy), alignment);
    }
    Q_INVOKABLE void revealScrollTop(QQuickItem* flickable) { tvRevealScrollTop(flickable); }
};

} // namespace zelv
