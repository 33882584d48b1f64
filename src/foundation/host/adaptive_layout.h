#pragma once

// Size-dependent metrics of the shell and the live screens. Widths are logical pixels.

#include "foundation/host/view_metrics.h"

namespace zelv {

struct GridSpec {
    int columns = 1;
    double rowHeight = 0;
    double rowSpacing = 0;
    double columnSpacing = 0;
};

class AdaptiveLayout {
public:
    // Always in the desktop interface; otherwise only outside the television shell on a
    // screen whose shorter side is at least 600.
    static bool useRail(const ViewMetrics& view);
    // 209 from a width of 1180, else 77.
    static double railWidth(const ViewMetrics& view);
    static double contentWidth(const ViewMetrics& view);
    static double compactTileWidth(const ViewMetrics& view, bool portrait);
    static double compactShelfHeight(const ViewMetrics& view, bool portrait, bool withProgress = false);
    static double liveCategoryAspectRatio(const ViewMetrics& view);
    static int liveCategoryColumns(const ViewMetrics& view);
    static int liveChannelColumns(const ViewMetrics& view);
    static GridSpec liveChannelGridDelegate(const ViewMetrics& view);
};

} // namespace zelv
