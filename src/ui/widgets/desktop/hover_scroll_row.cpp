#include "ui/widgets/desktop/hover_scroll_row.h"

#include <algorithm>
#include <cmath>

namespace zelv {

int HoverScrollRow::chevronMaskFor(bool hovered, double offset, double maxExtent) {
    if (!hovered) return 0;
    const bool back = offset > kEndSlop;
    const bool forward = offset < maxExtent - kEndSlop;
    return (back ? 1 : 0) + (forward ? 2 : 0);
}

double HoverScrollRow::pageTargetFor(double offset, double viewport, double maxExtent, int direction,
                                     double fraction) {
    return std::clamp(offset + viewport * fraction * direction, 0.0, std::max(0.0, maxExtent));
}

std::optional<double> HoverScrollRow::wheelTargetFor(double dx, double dy, bool shift, double offset,
                                                     double maxExtent) {
    double amount = 0;
    if (std::abs(dx) > kWheelDeadZone && std::abs(dx) >= std::abs(dy))
        amount = dx;
    else if (shift && std::abs(dy) > kWheelDeadZone)
        amount = dy;
    else
        return std::nullopt;
    const double target = std::clamp(offset + amount, 0.0, std::max(0.0, maxExtent));
    if (target == offset) return std::nullopt;
    return target;
}

} // namespace zelv
