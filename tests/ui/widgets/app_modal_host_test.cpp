#include "ui/support/ui_test_env.h"
#include "ui/widgets/app_modal_host.h"
#include "ui/widgets/ui_environment.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using Frame = AppModalHost::Frame;

TEST(AppModalHost, FrameByHost) {
    EXPECT_EQ(AppModalHost::frameFor(true, false), Frame::Dialog); // desktop and phones
    EXPECT_EQ(AppModalHost::frameFor(false, true), Frame::Sheet);  // television
    EXPECT_EQ(AppModalHost::frameFor(true, true), Frame::Sheet);
    EXPECT_FALSE(AppModalHost::handleShowsBar(true, false));
    EXPECT_TRUE(AppModalHost::handleShowsBar(false, true));
}

TEST(AppModalHost, Limits) {
    const double inf = AppModalHost::kUnbounded;
    // On a 1000-high screen content grows to 900 and no higher.
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxHeight(inf, 1000), 900);
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxHeight(1200, 1000), 900);
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxHeight(500, 1000), 500);
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxHeight(-5, 1000), 0);
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxWidth(Frame::Dialog, 1200), 560);
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxWidth(Frame::Sheet, 1200), 1200);

    struct Case {
        double content, screen, width;
    } const dialogs[] = {{100, 1280, 280}, {400, 1280, 400}, {900, 1280, 560}, {900, 400, 352}};
    for (const Case& c : dialogs)
        EXPECT_DOUBLE_EQ(AppModalHost::dialogWidth(c.content, c.screen), c.width)
            << c.content << " " << c.screen;
    EXPECT_DOUBLE_EQ(AppModalHost::sheetWidthFor(1920), 640);
    EXPECT_DOUBLE_EQ(AppModalHost::sheetWidthFor(500), 500);
}

TEST(AppModalHost, SheetHeightLimit) {
    // Not scroll-controlled, the toolkit's 9/16 cap comes first.
    struct Case {
        double screen;
        bool scrollControlled;
        double limit;
    } const cases[] = {{1000, true, 900}, {1000, false, 562.5}, {0, false, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AppModalHost::sheetHeightLimitFor(c.screen, c.scrollControlled), c.limit)
            << c.screen << " " << c.scrollControlled;
}

TEST(SheetDrag, DismissRule) {
    struct Case {
        double offset, height, velocity;
        bool dismisses;
    } const cases[] = {
        {0, 400, 0, false},      // a tap
        {200, 400, 0, false},    // exactly half stays
        {201, 400, 0, true},     // past half goes
        {40, 400, 701, true},    // a fling down goes however short
        {300, 400, -701, false}, // a fling back up keeps it
        {300, 400, 700, true},   // not a fling: the distance decides
        {10, 0, 0, false},       // a sheet not laid out yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(SheetDrag::dismisses(c.offset, c.height, c.velocity), c.dismisses)
            << c.offset << " " << c.height << " " << c.velocity;
}

TEST(SheetDrag, FollowsThePointerDownAndReadsSpeedOnTheClock) {
    test::FakeUiClock clock;
    SheetDrag drag;
    drag.begin(500);
    drag.move(450); // above the resting place: stays put
    EXPECT_DOUBLE_EQ(drag.offset(), 0);
    drag.move(540);
    EXPECT_DOUBLE_EQ(drag.offset(), 40);
    EXPECT_DOUBLE_EQ(drag.velocity(), 0); // the clock stood still
    clock.advance(20);
    drag.move(580);
    EXPECT_DOUBLE_EQ(drag.velocity(), 4000); // 80 px since the press, in 20 ms
    EXPECT_TRUE(drag.end(400));              // a fast short flick
    EXPECT_DOUBLE_EQ(drag.offset(), 0);
    EXPECT_FALSE(drag.dragging());

    // Slow and short: back in place.
    drag.begin(500);
    clock.advance(200);
    drag.move(540);
    clock.advance(200);
    drag.move(580);
    EXPECT_LT(drag.velocity(), SheetDrag::kFlingVelocity);
    EXPECT_FALSE(drag.end(400));

    // Fast, then resting before letting go: no fling left.
    drag.begin(500);
    clock.advance(10);
    drag.move(560);
    clock.advance(500);
    EXPECT_DOUBLE_EQ(drag.velocity(), 0);
    EXPECT_FALSE(drag.end(400));
    EXPECT_FALSE(drag.end(400)); // nothing to end
}

TEST(AppModalHost, FollowsTheEnvironment) {
    auto& env = UiEnvironment::instance();
    env.reset();
    AppModalHost host;
    EXPECT_EQ(host.frame(), Frame::Dialog);
    env.setLayout(UiEnvironment::Layout::Tv);
    env.setScreenHeight(1000);
    env.setScreenWidth(1920);
    EXPECT_EQ(host.frame(), Frame::Sheet);
    EXPECT_DOUBLE_EQ(host.heightLimit(), 900);
    EXPECT_DOUBLE_EQ(host.sheetWidth(), 640);
    env.reset();
}

} // namespace
} // namespace zelv
