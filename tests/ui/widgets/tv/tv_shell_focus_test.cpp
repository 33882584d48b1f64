#include "ui/widgets/tv/tv_shell_focus.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

TEST(TvShellFocus, HeaderActionAcceptsFocusFrom) {
    struct Case {
        const char* name;
        QRectF focus, header;
        bool below, right, accepts;
    } const cases[] = {
        {"same row", QRectF(0, 100, 200, 40), QRectF(900, 110, 80, 30), false, false, true},
        {"the tile under the header", QRectF(960, 60, 160, 240), QRectF(1000, 10, 80, 30), true, true, true},
        {"far on its row with content right and below", QRectF(0, 100, 160, 40), QRectF(1000, 110, 80, 30),
         true, true, false},
        {"far on its row, content right, none below, header below", QRectF(0, 100, 160, 40),
         QRectF(1000, 130, 80, 30), false, true, true},
        {"too far below the header", QRectF(0, 700, 160, 240), QRectF(40, 10, 80, 30), true, false, false},
        {"header below the focus, nothing below", QRectF(0, 10, 160, 40), QRectF(40, 400, 80, 30), false,
         false, true},
        {"header below the focus, content below", QRectF(0, 10, 160, 40), QRectF(40, 400, 80, 30), true,
         false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvHeaderActionAcceptsFocusFrom(c.focus, c.header, c.below, c.right), c.accepts) << c.name;
}

TEST(TvShellFocus, HeaderNeighbours) {
    const QRectF focus(100, 100, 100, 100);
    struct Case {
        QList<QRectF> targets;
        bool below, right;
    } const cases[] = {
        {{}, false, false},
        {{QRectF(100, 192, 100, 100)}, true, false}, // top at bottom − 8
        {{QRectF(196, 150, 100, 100)}, false, true}, // left at right − 4, centres 50 apart
        {{QRectF(300, 240, 100, 100)}, true, false}, // right but 140 lower: below only
        {{QRectF(300, 100, 50, 50), QRectF(0, 400, 10, 10)}, true, true},
    };
    for (const Case& c : cases) {
        const HeaderNeighbours n = tvHeaderNeighbours(focus, c.targets);
        EXPECT_EQ(n.below, c.below);
        EXPECT_EQ(n.right, c.right);
    }
}

TEST(TvShellFocus, NearestInDirection) {
    // A 3×3 grid of 100×100 tiles with 20 between them; the focus on the middle one.
    QList<QRectF> grid;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            grid.append(QRectF(col * 120, row * 120, 100, 100));
    const QRectF middle = grid[4];
    grid.removeAt(4); // indices 0..7: 0 1 2 / 3 . 4 / 5 6 7
    using D = FocusDirection;
    struct Case {
        QRectF from;
        D direction;
        int expected;
    } const cases[] = {
        {middle, D::Right, 4},
        {middle, D::Left, 3},
        {middle, D::Up, 1},
        {middle, D::Down, 6},
        {grid[0], D::Up, -1},
        {grid[7], D::Right, -1},
        // From a wide header above the grid, down lands on the nearest tile of the band.
        {QRectF(200, -80, 200, 40), D::Down, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvNearestInDirection(c.from, c.direction, grid), c.expected) << int(c.direction);
}

} // namespace
} // namespace zelv
