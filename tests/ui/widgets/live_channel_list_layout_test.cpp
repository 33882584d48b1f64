// The live channel list's columns: a single list on a phone-width window, a grid of columns by
// the content width beside the rail.

#include "ui/widgets/live_channel_list_layout.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

TEST(LiveChannelListLayout, ColumnsByTheContentWidth) {
    struct Case {
        double width, height;
        int columns;
    } cases[] = {
        {420, 860, 1},   // a phone: no rail, one list
        {1409, 900, 3},  // 1200 px of content beside the 209 px rail
        {1709, 1000, 4}, // 1500 px of content
        {986, 800, 2},   // 909 px beside the 77 px rail
        {700, 700, 1},   // 623 px beside the rail: under 700
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveChannelListLayout::columns(c.width, c.height), c.columns) << c.width;
    EXPECT_DOUBLE_EQ(LiveChannelListLayout::rowHeight(), 72);
}

} // namespace
} // namespace zelv::test
