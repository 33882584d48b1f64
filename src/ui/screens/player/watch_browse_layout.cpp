/*
 * Works out the picture and panel sizes from the page size alone, without state.
 */
#include "ui/screens/player/watch_browse_layout.h"

#include <algorithm>

namespace zelv {

WatchBrowseGeometry watchBrowseGeometry(double width, double height, bool desktopUi, bool useRail,
                                        bool panelHidden) {
    WatchBrowseGeometry g;
    width = std::max(0.0, width);
    height = std::max(0.0, height);
    g.side = width > height || useRail;
    if (g.side) {
        // With the rail, a width of 1000 gives 300, raised to 320.
        g.panelExtent = desktopUi || useRail ? std::clamp(width * 0.3, 320.0, 420.0) : width * 0.42;
        g.videoWidth = std::max(0.0, width - (panelHidden ? 0.0 : g.panelExtent));
        g.videoHeight = height;
        return g;
    }
    const double video = std::clamp(width * 9.0 / 16.0, 0.0, height);
    // A page of 900 by 1600 leaves 1600 - 506.25 = 1093.75.
    g.panelExtent = std::clamp(height - width * 9.0 / 16.0, 0.0, height);
    g.videoWidth = width;
    g.videoHeight = panelHidden ? height : video;
    return g;
}

} // namespace zelv
