/*
 * Computes the menu's rectangle, taking the horizontal place from the pointer's x and the vertical
 * one from its share of the window's height.
 */
#include "ui/widgets/desktop/anchored_menu_surface.h"

#include <algorithm>

namespace zelv {

QRectF AnchoredMenuSurface::frameFor(QPointF anchor, double w, double h, double contentHeight, double width) {
    const double widthHigh = w - 2 * kMargin;
    const double surfaceWidth = widthHigh < kMinWidth ? std::max(0.0, std::min(width, widthHigh))
                                                      : std::clamp(width, kMinWidth, widthHigh);
    double left = anchor.x();
    if (left + surfaceWidth + kMargin > w) left = anchor.x() - surfaceWidth;
    const double leftHigh = w - surfaceWidth - kMargin;
    // std::clamp needs its bounds in order, so a window too narrow for both margins skips it.
    if (leftHigh >= kMargin) left = std::clamp(left, kMargin, leftHigh);

    const double band = std::max(0.0, h - 2 * kMargin);
    const double height = std::clamp(contentHeight, 0.0, band);
    // Maps the pointer to -1 (top) through 1 (bottom). With h 624 and content 200 the band is 600;
    // a pointer at 468 gives 0.5, so top is 12 + 400 * 0.75 = 312.
    const double align = h > 0 ? std::clamp(anchor.y() / h * 2 - 1, -1.0, 1.0) : -1.0;
    const double top = kMargin + (band - height) * (align + 1) / 2;
    return {left, top, surfaceWidth, height};
}

} // namespace zelv
