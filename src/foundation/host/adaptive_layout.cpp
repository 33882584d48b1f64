/*
 * Turns a view's size and the interface mode into widths, heights and column counts. useRail is
 * the base decision: it sets the tile sizes and whether contentWidth gives up room for the rail,
 * and the column counts follow from that remaining width. Nothing is stored, so results follow the
 * metrics and the current mode.
 */
#include "foundation/host/adaptive_layout.h"

#include "foundation/host/desktop_ui.h"
#include "foundation/host/tv_platform.h"

#include <algorithm>

namespace zelv {

bool AdaptiveLayout::useRail(const ViewMetrics& view) {
    if (DesktopUi::enabled()) return true;
    return !TvPlatform::isTvShell() && std::min(view.width, view.height) >= 600;
}

double AdaptiveLayout::railWidth(const ViewMetrics& view) {
    return view.width >= 1180 ? 209 : 77;
}

double AdaptiveLayout::contentWidth(const ViewMetrics& view) {
    if (!useRail(view)) return view.width;
    // A view narrower than its rail gives 0, not a negative width. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp requires.
    return std::clamp(view.width - railWidth(view), 0.0, std::max(view.width, 0.0));
}

double AdaptiveLayout::compactTileWidth(const ViewMetrics& view, bool portrait) {
    const bool rail = useRail(view);
    if (portrait) return rail ? 148 : 118;
    return rail ? 280 : 220;
}

double AdaptiveLayout::compactShelfHeight(const ViewMetrics& view, bool portrait, bool withProgress) {
    const double aspect = portrait ? 2.0 / 3.0 : 16.0 / 9.0;
    const double caption = (withProgress ? 48.0 : 34.0) * view.textScale;
    // Picture height, gap, caption and a small remainder. With a rail, portrait, no progress and
    // text scale 1: 148 / (2/3) = 222, plus 6 + 34 + 2 gives 264.
    return compactTileWidth(view, portrait) / aspect + 6 + caption + 2;
}

double AdaptiveLayout::liveCategoryAspectRatio(const ViewMetrics& view) {
    if (TvPlatform::isTvShell()) return 4.8;
    return useRail(view) ? 4.4 : 2.8;
}

int AdaptiveLayout::liveCategoryColumns(const ViewMetrics& view) {
    // The wider rail can cost a column: a railed view of 1179 leaves 1102 and gets 4, while 1180
    // leaves 971 and gets 3.
    const double w = contentWidth(view);
    if (w >= 1400) return 5;
    if (w >= 1100) return 4;
    if (w >= 820) return 3;
    return 2;
}

int AdaptiveLayout::liveChannelColumns(const ViewMetrics& view) {
    // Decided before the width: a 900 by 500 touch view without a rail stays at one column, though
    // its width alone would give two.
    if (!TvPlatform::isTvShell() && !useRail(view)) return 1;
    const double w = contentWidth(view);
    if (w >= 1500) return 4;
    if (w >= 1100) return 3;
    if (w >= 700) return 2;
    return 1;
}

GridSpec AdaptiveLayout::liveChannelGridDelegate(const ViewMetrics& view) {
    const bool tv = TvPlatform::isTvShell();
    return GridSpec{.columns = liveChannelColumns(view),
                    .rowHeight = 72,
                    .rowSpacing = tv ? 6.0 : 2.0,
                    .columnSpacing = tv ? 8.0 : 6.0};
}

} // namespace zelv
