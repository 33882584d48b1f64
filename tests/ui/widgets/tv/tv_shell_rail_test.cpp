/*
 * Checks two things that decide where the focus sits on a television page. The rule functions work
 * on plain rectangles and flags: they score the nodes for an entry point, fall back to reading
 * order, and tell whether Left finds a neighbour. The pin tests run on a fake clock and a
 * recording frame scheduler, so frames and milliseconds pass only when the test asks.
 */
#include "foundation/async/recording_frame_scheduler.h"
#include "ui/support/ui_test_env.h"
#include "ui/widgets/tv/tv_shell_rail.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {
// Spans x 144 to 1144 and y 24 to 624; the limits tested below are worked out from these edges.
const QRectF kContent(144, 24, 1000, 600);

// Flags not set here keep their defaults. With the default height the centre lies 60 below y.
TvContentNode node(double x, double y, double w = 200, double h = 120) {
    return TvContentNode{.rect = QRectF(x, y, w, h)};
}
} // namespace

TEST(TvShellRules, EntryPointAndUsableNodes) {
    // The left offset counts three times the vertical one, and offsets beyond 400 count as 400.
    const QList<TvContentNode> nodes = {
        node(144 + 40, 400), // 3×40 + |460−100| = 480
        node(144 + 100, 80), // 3×100 + |140−100| = 340
        node(144 + 600, 40), // 3×400 + 0 = 1200
    };
    // The lowest score wins: 340 beats 480 and 1200, so index 1.
    EXPECT_EQ(TvShellRules::bestEntryPoint(nodes, kContent, 100.0), 1);
    // Without a rail centre the distance is the node's top from the content's top.
    EXPECT_EQ(TvShellRules::bestEntryPoint(nodes, kContent, std::nullopt), 1);
    // On equal scores the node visited first stays.
    EXPECT_EQ(TvShellRules::bestEntryPoint({node(144, 40), node(144, 40)}, kContent, 100.0), 0);

    struct Case {
        const char* what;
        TvContentNode n;
        bool usable;
    };
    // These three share the rectangle of the usable tile, so only the flag can turn them down.
    TvContentNode hidden = node(144, 24);
    hidden.onVisibleBranch = false;
    TvContentNode scope = node(144, 24);
    scope.isScope = true;
    TvContentNode skipped = node(144, 24);
    skipped.skipTraversal = true;
    // A page block needs both limits at once: 850 of 1000 wide and 300 of 600 high. One pixel less
    // either way and the node is usable again.
    const Case cases[] = {
        {"a tile", node(144, 24), true},
        {"85 % × 50 %: a page block", node(144, 24, 850, 300), false},
        {"84.9 % wide", node(144, 24, 849, 300), true},
        {"just under half the height", node(144, 24, 850, 299), true},
        {"23 px inside the area", node(144 + 1000 - 23, 24), false},
        {"24 px inside the area", node(144 + 1000 - 24, 24), true},
        {"no size", node(144, 24, 0, 0), false},
        {"on a hidden branch", hidden, false},
        {"a scope", scope, false},
        {"skipped by traversal", skipped, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TvShellRules::usable(c.n, kContent), c.usable) << c.what;

    // Hidden branches, page blocks and the corner mini player are never the entry point.
    TvContentNode mini = node(144, 80);
    mini.inMiniPlayer = true;
    // The last node scores 3×400 + |360−100| = 1460 and still wins, because the others are no
    // candidates at all.
    EXPECT_EQ(TvShellRules::bestEntryPoint({hidden, node(144, 24, 1000, 600), mini, node(700, 300)}, kContent,
                                           100.0),
              3);
    EXPECT_EQ(TvShellRules::bestEntryPoint({hidden, mini}, kContent, 100.0), -1);
}

// A page with stops but none usable is still entered: at its first stop in reading order.
TEST(TvShellRules, WithoutAUsableEntryTheFirstStopInReadingOrder) {
    // All five sit at the content's top left corner, ahead of every other stop, so a missed
    // exclusion would show as a wrong index.
    TvContentNode hidden = node(144, 24);
    hidden.onVisibleBranch = false;
    TvContentNode mini = node(144, 24);
    mini.inMiniPlayer = true;
    TvContentNode scope = node(144, 24);
    scope.isScope = true;
    TvContentNode skipped = node(144, 24);
    skipped.skipTraversal = true;
    TvContentNode disabled = node(144, 24);
    disabled.canFocus = false;
    const TvContentNode block = node(144, 40, 1000, 600);
    // Only 10 or 20 px reach into the area, under the 24 needed to be usable, yet these remain
    // stops.
    const TvContentNode edgeLow = node(144 + 1000 - 10, 300);
    const TvContentNode edgeHigh = node(144 + 1000 - 10, 100);
    const TvContentNode edgeHighLeft = node(144 + 1000 - 20, 100);
    struct Case {
        const char* what;
        QList<TvContentNode> nodes;
        int expected;
    };
    const Case cases[] = {
        {"a page block alone", {block}, 0},
        {"the highest, then the leftmost", {edgeLow, edgeHigh, edgeHighLeft}, 2},
        {"never hidden, scopes, skipped, disabled or the mini player",
         {hidden, mini, scope, skipped, disabled, edgeLow},
         5},
        {"nothing to take it", {hidden, mini, node(144, 24, 0, 0)}, -1},
    };
    for (const Case& c : cases) {
        // The fallback matters only when the normal choice finds nothing, so that is checked
        // first.
        EXPECT_EQ(TvShellRules::bestEntryPoint(c.nodes, kContent, 100.0), -1) << c.what;
        // The result is an index into the list as passed, skipped nodes included, hence 5 for the
        // last case.
        EXPECT_EQ(TvShellRules::fallbackEntryPoint(c.nodes), c.expected) << c.what;
    }
}

TEST(TvShellRules, LeftMovesWithinThePageOrToTheRail) {
    const QRectF focused(500, 200, 200, 120); // centre y 260
    struct Case {
        const char* what;
        TvContentNode other;
        bool within;
    };
    // The focused left edge is 500: a node at x 304 ends at 504, 4 px past it. A node at y 272 has
    // its centre at 332, 72 from 260.
    const Case cases[] = {
        {"right edge 4 px past the left edge", node(304, 200), true},
        {"right edge 5 px past", node(305, 200), false},
        {"centres 72 px apart", node(200, 272), true},
        {"centres 73 px apart", node(200, 273), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TvShellRules::canMoveLeftWithin(focused, {c.other}, kContent), c.within) << c.what;
    // Without a focused rectangle there is no move within the page, even with a node present.
    EXPECT_FALSE(TvShellRules::canMoveLeftWithin(QRectF(), {node(200, 200)}, kContent));
}

TEST(TvRailPin, ThreeFramesThenSixtyFourMilliseconds) {
    test::FakeUiClock clock;
    RecordingFrameScheduler frames;
    ScopedFrameScheduler installed(frames);
    int reasserts = 0;
    // The callback holds a reference to the counter, which is declared first and so outlives the
    // pin.
    TvRailPin pin([&] { ++reasserts; });
    pin.pin();
    // A page grabbing the focus while it builds is sent back at once.
    pin.onFocusChanged();
    EXPECT_EQ(reasserts, 1);
    for (int frame = 1; frame <= 3; ++frame) {
        frames.presentFrame();
        EXPECT_EQ(reasserts, 1 + frame);
    }
    // The pin outlasts the third frame by 64 ms; the last reassert, 1 + 3 + 1 = 5, also releases
    // it.
    EXPECT_TRUE(pin.pinned());
    clock.advance(63);
    EXPECT_EQ(reasserts, 4);
    clock.advance(1);
    EXPECT_EQ(reasserts, 5);
    EXPECT_FALSE(pin.pinned());
    // Afterwards the page may take the focus.
    pin.onFocusChanged();
    frames.presentFrame();
    clock.advance(100);
    EXPECT_EQ(reasserts, 5);

    // Entering the content drops the pin at once.
    pin.pin();
    // Dropping cancels the pending frames and the timed reassert alike. The count staying at 5
    // also shows that pin() itself does not reassert.
    pin.drop();
    frames.presentFrame();
    clock.advance(100);
    EXPECT_EQ(reasserts, 5);
}
