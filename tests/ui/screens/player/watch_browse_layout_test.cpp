// How the player page divides between the picture and the browse panel.

#include "ui/screens/player/watch_browse_layout.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

// Each row gives the page size and flags, then the expected side and sizes. A side panel shares
// the width with the picture, as in 1200 = 360 + 840; a stacked one shares the height.
TEST(WatchBrowseLayoutTest, PanelBesideOrUnderThePicture) {
    struct Case {
        const char* name;
        double width, height;
        bool desktopUi, rail, hidden;
        bool side;
        double panel, videoWidth, videoHeight;
    };
    // The desktop rows fit 30 percent of the width held between 320 and 420: 1000 gives 300,
    // raised to 320; 1200 gives 360; 1600 gives 480, cut to 420. In the collapsed rows the panel
    // keeps its extent while the picture takes the whole page.
    const Case cases[] = {
        {"desktop 1000", 1000, 700, true, true, false, true, 320, 680, 700},
        {"desktop 1200", 1200, 800, true, true, false, true, 360, 840, 800},
        {"desktop 1600", 1600, 900, true, true, false, true, 420, 1180, 900},
        {"desktop collapsed", 1600, 900, true, true, true, true, 420, 1600, 900},
        {"tv shell landscape", 1920, 1080, false, false, false, true, 806.4, 1113.6, 1080},
        {"tv shell portrait", 1080, 1920, false, false, false, false, 1312.5, 1080, 607.5},
        {"tv shell portrait collapsed", 1080, 1920, false, false, true, false, 1312.5, 1080, 1920},
        {"tv layout with the rail", 1080, 1920, false, true, false, true, 324, 756, 1920},
        {"phone portrait", 420, 860, true, false, false, false, 623.75, 420, 236.25},
        {"phone landscape", 860, 420, true, false, false, true, 320, 540, 420},
    };
    for (const Case& c : cases) {
        const WatchBrowseGeometry g = watchBrowseGeometry(c.width, c.height, c.desktopUi, c.rail, c.hidden);
        EXPECT_EQ(g.side, c.side) << c.name;
        EXPECT_DOUBLE_EQ(g.panelExtent, c.panel) << c.name;
        EXPECT_DOUBLE_EQ(g.videoWidth, c.videoWidth) << c.name;
        EXPECT_DOUBLE_EQ(g.videoHeight, c.videoHeight) << c.name;
    }
    // A square screen without the rail is stacked; an unlaid page has no panel.
    const WatchBrowseGeometry square = watchBrowseGeometry(400, 400, false, false, false);
    EXPECT_FALSE(square.side);
    // Stacked, the picture is 16:9 across the full width: 400 * 9 / 16 = 225, which leaves 400 -
    // 225 = 175 for the panel.
    EXPECT_DOUBLE_EQ(square.videoHeight, 225);
    EXPECT_DOUBLE_EQ(square.panelExtent, 175);
    EXPECT_LE(watchBrowseGeometry(0, 0, false, false, false).panelExtent, 0);
}

} // namespace
} // namespace zelv::test
