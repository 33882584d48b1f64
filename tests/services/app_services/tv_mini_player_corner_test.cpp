// Where the corner mini player goes for a focus rectangle.

#include "services/app_services/tv_mini_player_corner.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using C = TvMiniPlayerCorner;

// The expected corners follow the order bottom right, bottom left, top right, taking the first one
// clear of the focus. With a margin of 8 the bottom right player starts at (1512, 812), so a tile
// reaching from (1500, 800) to (1800, 1000) sends it left. In the four-corner case the player is
// 1060 high: at the bottom it shares y 12 to 30 with the frame, at the top 8 to 30, so the bottom
// overlaps less.
TEST(TvMiniPlayerCorner, TheCornerForAFocus) {
    const QSizeF host(1920, 1080);
    const QSizeF player(400, 260);
    struct Case {
        const char* name;
        QRectF focus;
        QSizeF player;
        C expected;
    } cases[] = {
        {"a tile top left", {100, 100, 300, 200}, player, C::bottomRight},
        {"a tile near the bottom right", {1500, 800, 300, 200}, player, C::bottomLeft},
        {"a wide row along the bottom", {0, 800, 1920, 200}, player, C::topRight},
        {"over 40 % of the area", {0, 0, 1920, 500}, player, C::bottomRight},
        {"an empty mini player", {1500, 800, 300, 200}, {0, 0}, C::bottomRight},
        {"an empty focus", {1500, 800, 0, 0}, player, C::bottomRight},
        // Every corner overlaps: the least overlap, the earlier on a tie.
        {"a frame over all four corners", {0, 0, 1920, 30}, {400, 1060}, C::bottomRight},
        {"a tall column on the right", {1480, 0, 440, 1080}, player, C::bottomLeft},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvMiniPlayerCornerForFocus(c.focus, c.player, host, 8), c.expected) << c.name;
}

TEST(TvMiniPlayerCorner, RectanglesSitAtTheMargin) {
    const QSizeF host(1000, 600);
    const QSizeF player(200, 100);
    // The right and bottom edges give up the player's size and the margin: 1000 - 200 - 8 = 792
    // and 600 - 100 - 8 = 492.
    EXPECT_EQ(tvMiniPlayerRectAt(C::bottomRight, player, host, 8), QRectF(792, 492, 200, 100));
    EXPECT_EQ(tvMiniPlayerRectAt(C::topLeft, player, host, 24), QRectF(24, 24, 200, 100));
    EXPECT_EQ(tvMiniPlayerRectAt(C::bottomLeft, player, host, 8), QRectF(8, 492, 200, 100));
    EXPECT_EQ(tvMiniPlayerRectAt(C::topRight, player, host, 8), QRectF(792, 8, 200, 100));
}

} // namespace
} // namespace zelv::test
