#pragma once

// Where a context menu opened at a pointer sits: 320 px wide beside the pointer (to its left
// when it would pass the right edge), within 12 px of the window's edges, and placed in the
// vertical band by how far down the pointer is (hanging from the top near the top, centred in
// the middle, resting on the bottom near the bottom).

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class AnchoredMenuSurface : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double kWidth = 320;
    static constexpr double kMinWidth = 240;
    static constexpr double kMargin = 12;

    static AnchoredMenuSurface* create(QQmlEngine*, QJSEngine*) { return new AnchoredMenuSurface(); }

    // The surface for content of that height (it scrolls inside when taller than the band).
    // Narrower than 264 px, where the width bounds cross, the width is min(320, W − 24).
    static QRectF frameFor(QPointF anchor, double screenWidth, double screenHeight, double contentHeight,
                           double width = kWidth);
    Q_INVOKABLE QRectF frame(QPointF anchor, double screenWidth, double screenHeight,
                             double contentHeight) const {
        return frameFor(anchor, screenWidth, screenHeight, contentHeight);
    }
};

} // namespace zelv
